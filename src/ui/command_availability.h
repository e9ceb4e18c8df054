// Which commands of the main window are built. A button or menu item whose command is not listed
// here stays disabled whatever the UI state says, so that nothing on the window looks usable and
// does nothing; a command becomes usable by adding it here.
#pragma once

#include <cstdint>

namespace trackette {

// Commands of the display pane's menu (the buttons use their control ids).
enum MenuCommand : int32_t {
  kMenuPause = 32860,
  kMenuStop = 32861,
  kMenuOpen = 32862,
  kMenuSnapshot = 32863,
  kMenuFast = 32864,
  kMenuSlow = 32865,
  kMenuToolBox = 32866,
  kMenuGSensor = 32867,
  kMenuMap = 32815,
  kMenuRatio = 32822,
  kMenuChannel1 = 40001,
  kMenuChannel2 = 40002,
  kMenuChannelBoth = 40003,
  kMenuNextEvent = 32900,
  kMenuPreviousEvent = 32901,
  kMenuMarkIn = 32902,
  kMenuMarkOut = 32903,
  kMenuExportClip = 32904,
};

// True when the control's or menu item's command does something yet.
bool CommandBuilt(int32_t command);

}  // namespace trackette
