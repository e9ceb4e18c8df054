#include "ui/command_availability.h"

#include "ui/skin/button_table.h"

namespace trackette {

bool CommandBuilt(int32_t command) {
  switch (command) {
    // Buttons.
    case kIdOpen:
    case kIdPlayPause:
    case kIdStop:
    case kIdFast:
    case kIdSlow:
    case kIdExit:
    case kIdMinimise:
    case kIdRotation:
    case kIdRepeat:
    case kIdLarge:
    case kIdMedium:
    case kIdSmall:
    case kIdMph:
    case kIdKmh:
    // Menu items.
    case kMenuPause:
    case kMenuStop:
    case kMenuOpen:
    case kMenuFast:
    case kMenuSlow:
    case kMenuRatio:
    case kMenuChannel1:
    case kMenuChannel2:
    case kMenuChannelBoth:
    case kMenuNextEvent:
    case kMenuPreviousEvent:
      return true;
    // Snapshot, Save, ToolBox, the group commands (Delete, Unlock, Repair, KML), the map and the
    // G-sensor chart with their docking come with their windows.
    default:
      return false;
  }
}

}  // namespace trackette
