// The recorder's settings sector: 512 bytes at D + 9216 on the card that carry the password
// digest, the time zone and the device settings the recorder starts with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace trackette {

// Marks bytes 40 and 48 once the time zone and the device settings have been written.
constexpr uint8_t kSettingsWrittenMark = 'U';

#pragma pack(push, 1)
struct SettingsSector {
  uint8_t password_digest[32];  // hex text of the digest, or 32 zeros: no password
  uint8_t cleared[7];           // zeroed whenever the device settings are written
  uint8_t tv_out;               // 0 NTSC, 1 PAL
  uint8_t timezone_mark;        // 'U' once the time zone has been written
  uint8_t timezone;             // signed hours from UTC, two's complement
  uint8_t resolution;           // 1 720P, 0 VGA
  uint8_t frame_rate;           // 1 30 fps, 0 15 fps
  uint8_t microphone;           // 0 on, 1 off
  uint8_t gsensor_x;            // levels 1..20
  uint8_t gsensor_y;
  uint8_t gsensor_z;
  uint8_t settings_mark;  // 'U' once the device settings have been written
  uint8_t unused[463];    // not ours; kept as the card has them
};
#pragma pack(pop)

static_assert(sizeof(SettingsSector) == 512);
static_assert(offsetof(SettingsSector, cleared) == 32);
static_assert(offsetof(SettingsSector, tv_out) == 39);
static_assert(offsetof(SettingsSector, timezone_mark) == 40);
static_assert(offsetof(SettingsSector, timezone) == 41);
static_assert(offsetof(SettingsSector, resolution) == 42);
static_assert(offsetof(SettingsSector, frame_rate) == 43);
static_assert(offsetof(SettingsSector, microphone) == 44);
static_assert(offsetof(SettingsSector, gsensor_x) == 45);
static_assert(offsetof(SettingsSector, gsensor_z) == 47);
static_assert(offsetof(SettingsSector, settings_mark) == 48);
static_assert(offsetof(SettingsSector, unused) == 49);

// The recorder's device settings as the tool box offers them.
struct DeviceSettings {
  bool hd_720p = true;            // 720P, else VGA
  bool fps_30 = true;             // 30 fps, else 15
  bool tv_pal = false;            // PAL, else NTSC
  bool mic_on = true;             // microphone recording
  int gsensor[3] = {10, 10, 10};  // X, Y, Z sensitivity levels 1..20

  bool Valid() const;
  friend bool operator==(const DeviceSettings&, const DeviceSettings&) = default;
};

constexpr int kMinGSensorLevel = 1;
constexpr int kMaxGSensorLevel = 20;

// Sets bytes 39 and 42..48 from the settings and clears bytes 32..38.
void StoreDeviceSettings(const DeviceSettings& settings, SettingsSector* sector);
// The device settings as stored (meaningful when the settings mark is set).
DeviceSettings LoadDeviceSettings(const SettingsSector& sector);

// The tool box's line for a time-zone value as stored (0..255): empty for 0, "%s GMT +%d" for
// 1..14, "%s GMT %d" with the signed hours for 15 and above.
std::string TimeZoneLine(int stored);

// The PC's offset of local time from UTC in whole hours (east positive, truncated toward zero).
int LocalUtcOffsetHours();

}  // namespace trackette
