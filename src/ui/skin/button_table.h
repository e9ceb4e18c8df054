// The skin buttons of the main window: control ids, their built-in pictures and the files in the
// folder "UI" that replace them.
#pragma once

#include <cstdint>

#include "platform/pixel_rect.h"

namespace trackette {

enum ControlId : int32_t {
  kIdStop = 1001,
  kIdPlayPause = 1002,
  kIdSave = 1003,
  kIdSnapshot = 1004,
  kIdExit = 1011,
  kIdToolBox = 1014,
  kIdMinimise = 1015,
  kIdDisplayPane = 1078,
  kIdSecondPane = 1079,
  kIdPositionSlider = 1088,
  kIdVolumeSlider = 1090,
  kIdSlow = 1095,
  kIdFast = 1096,
  kIdDelete = 1112,
  kIdUnlock = 1113,
  kIdGSensor = 1114,
  kIdMap = 1115,
  kIdLarge = 1116,
  kIdMedium = 1117,
  kIdSmall = 1118,
  kIdMph = 1119,
  kIdKmh = 1120,
  kIdRepair = 1121,
  kIdDockMap = 1122,
  kIdDockChart = 1123,
  kIdKml = 1124,
  kIdRotation = 1125,
  kIdRepeat = 1126,
  kIdOpen = 32786,
};

// Bitmap ids of the pictures that are not buttons.
enum BitmapId : int32_t {
  kBmpPlaying = 152,  // the Play/Pause button while playing (shows "pause")
  kBmpPaused = 153,
  kBmpRepeatOff = 257,
  kBmpRepeatOn = 258,
  kBmpBackground = 148,
  kBmpTitle = 199,
  kBmpFix = 200,
  kBmpNoFix = 201,
  kBmpHeadingFirst = 247,  // 247 at creation, 248..255 the eight directions
  kBmpSliderChannel640 = 341,
  kBmpSliderChannel848 = 342,
  kBmpSliderChannel1280 = 343,
  kBmpSliderActive640 = 344,
  kBmpSliderActive848 = 345,
  kBmpSliderActive1280 = 346,
  kBmpSliderThumb = 347,
  kBmpSliderThumbActive = 348,
  kBmpVolumeChannel = 190,
  kBmpVolumeActive = 191,
  kBmpVolumeThumb = 192,
  kBmpVolumeThumbActive = 194,
  kBmpSpeaker = 193,
};

struct ButtonBitmap {
  int32_t control;
  int32_t bitmap;
  const char* file;  // under "UI/", null when the picture cannot be replaced
  PixelSize size;    // of the whole bitmap: four states side by side
};

// The table row of a control (the Play/Pause button's row is its paused picture); null for
// controls without a row.
const ButtonBitmap* FindButtonBitmap(int32_t control);
// The row of a bitmap id (both pictures of Play/Pause and Repeat have rows).
const ButtonBitmap* FindBitmapRow(int32_t bitmap);

}  // namespace trackette
