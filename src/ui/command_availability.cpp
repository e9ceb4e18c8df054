/*
 * Decides which commands do something: every listed button control id and menu command falls
 * through to a single true. Any other value gives false, including a command that appears on the
 * window but is not listed here.
 */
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
    case kIdSave:
    case kIdSnapshot:
    case kIdDelete:
    case kIdUnlock:
    case kIdRepair:
    case kIdKml:
    case kIdToolBox:
    case kIdGSensor:
    case kIdDockChart:
    case kIdMap:
    case kIdDockMap:
    // Menu items.
    case kMenuPause:
    case kMenuStop:
    case kMenuOpen:
    case kMenuToolBox:
    case kMenuFast:
    case kMenuSlow:
    case kMenuSnapshot:
    case kMenuRatio:
    case kMenuChannel1:
    case kMenuChannel2:
    case kMenuChannelBoth:
    case kMenuGSensor:
    case kMenuMap:
    case kMenuNextEvent:
    case kMenuPreviousEvent:
    case kMenuMarkIn:
    case kMenuMarkOut:
    case kMenuExportClip:
      return true;
    default:
      // Ids that are new or unknown stay disabled until a case is added for them.
      return false;
  }
}

}  // namespace trackette
