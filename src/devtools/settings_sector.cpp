/*
 * Converts the recorder's device settings to and from their bytes in the 512-byte settings sector,
 * checks the G-sensor levels, formats a stored time-zone byte as the tool box's line, and reads
 * the PC's own UTC offset. StoreDeviceSettings and LoadDeviceSettings map the same fields in
 * opposite directions, and the microphone byte is inverted in both.
 */
#include "devtools/settings_sector.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace trackette {

bool DeviceSettings::Valid() const {
  // Only the three G-sensor levels are checked, each against 1..20 inclusive.
  for (int level : gsensor) {
    if (level < kMinGSensorLevel || level > kMaxGSensorLevel) return false;
  }
  return true;
}

void StoreDeviceSettings(const DeviceSettings& settings, SettingsSector* sector) {
  std::memset(sector->cleared, 0, sizeof sector->cleared);
  sector->tv_out = settings.tv_pal ? 1 : 0;
  sector->resolution = settings.hd_720p ? 1 : 0;
  sector->frame_rate = settings.fps_30 ? 1 : 0;
  // Inverted on the card: 0 means on, so mic_on true writes 0.
  sector->microphone = settings.mic_on ? 0 : 1;
  // Each level is narrowed to one byte, so a level within 1..20 keeps its value.
  sector->gsensor_x = static_cast<uint8_t>(settings.gsensor[0]);
  sector->gsensor_y = static_cast<uint8_t>(settings.gsensor[1]);
  sector->gsensor_z = static_cast<uint8_t>(settings.gsensor[2]);
  sector->settings_mark = kSettingsWrittenMark;
}

DeviceSettings LoadDeviceSettings(const SettingsSector& sector) {
  DeviceSettings s;
  // Any byte other than 1 reads as false, so an unexpected value falls back to NTSC, VGA and 15
  // fps; the microphone reads as on only for 0.
  s.tv_pal = sector.tv_out == 1;
  s.hd_720p = sector.resolution == 1;
  s.fps_30 = sector.frame_rate == 1;
  s.mic_on = sector.microphone == 0;
  s.gsensor[0] = sector.gsensor_x;
  s.gsensor[1] = sector.gsensor_y;
  s.gsensor[2] = sector.gsensor_z;
  return s;
}

std::string TimeZoneLine(int stored) {
  static constexpr const char* kCurrent = "The current time zone is";
  char line[64] = "";
  // 1..14 are eastern offsets printed with a plus; 15..255 are two's-complement negatives, e.g.
  // stored 251 gives 251 - 256 = -5, printed "GMT -5"; 0 and negative input leave the line empty.
  if (stored >= 1 && stored <= 14) {
    std::snprintf(line, sizeof line, "%s GMT +%d", kCurrent, stored);
  } else if (stored >= 15) {
    std::snprintf(line, sizeof line, "%s GMT %d", kCurrent, stored - 256);
  }
  return line;
}

int LocalUtcOffsetHours() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is seconds east of UTC, and integer division truncates toward zero: +5:30 (19800 s)
  // gives 5, -3:30 gives -3.
  return static_cast<int>(local.tm_gmtoff / 3600);
}

}  // namespace trackette
