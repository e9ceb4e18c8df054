// The tool box's card services on the card's settings sector and raw space: time zone, password,
// device settings, firmware upload and the speed test. They act only on drives of the drive table,
// by letter, and only on cards in the recorder's layout where they write the settings sector.
//
// Results are 0 or a negative code (below). Passwords and digests are never traced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card/card_write_guard.h"
#include "card/sto_reader.h"
#include "devtools/settings_sector.h"

namespace trackette {

namespace card_result {
constexpr int kOk = 0;
constexpr int kFailed = -1;            // the card cannot be opened, read or written
constexpr int kNoOldPassword = -2;     // the card has a password and none was given
constexpr int kWrongOldPassword = -3;  // the old password is wrong
constexpr int kWrongPassword = -4;     // CheckCardPassword: the password is wrong
constexpr int kInvalid = -5;           // not a valid firmware image (or settings) for the card
constexpr int kOutOfMemory = -6;
constexpr int kNotRecorderFormat = -7;              // the card is not in the recorder's format
constexpr int kCardTooSmall = -8;                   // 2 GiB or less
constexpr int kWriteFailed = -12;                   // writing the settings sector failed
constexpr int kAccessDenied = -13;                  // no permission to open the drive
constexpr int kTargetRefused = kCardTargetRefused;  // not removable, mounted, another file system
constexpr int kInUse = kCardInUse;                  // another process holds the card's lock
}  // namespace card_result

// What ReadDeviceSettings found in a card's settings sector (the digest itself is not given out).
struct CardSettingsState {
  bool has_password = false;
  bool timezone_written = false;
  int timezone = 0;  // the stored byte, 0..255
  bool device_settings_written = false;
  DeviceSettings device;
};

// Result of a speed test.
struct SpeedTestResult {
  uint64_t read_kb_per_s = 0;
  uint64_t write_kb_per_s = 0;
  uint64_t read_us = 0;   // measured time of the read test
  uint64_t write_us = 0;  // and of the write test
  // "Read speed :%d kB/sec  Write speed :%d kB/sec"
  std::string Text() const;
};

class CardTools {
 public:
  // Opens physical drive `number` of the drive table for reading (and writing); on failure returns
  // null with the errno value in *error. Tests put devices that fail at chosen sectors in place.
  using DeviceOpener =
      std::function<std::unique_ptr<CStoReader>(int number, bool write, int* error)>;
  // A monotonic clock in microseconds for the speed test.
  using Clock = std::function<uint64_t()>;
  // Percentage 1..100 of the running speed test.
  using Progress = std::function<void(int percent)>;

  CardTools();
  explicit CardTools(DeviceOpener opener, Clock clock = {});

  // Writes the time zone (hours −12..+14) unless the card already holds it. Returns the hours
  // byte as stored (0..255), or −1.
  int SetTimeZone(char letter, int hours);
  // Read only. 0 accepted (or the card has no password), −4 wrong password, −8 card of 2 GiB or
  // less, −13 no permission to open the drive, −1 any other failure.
  int CheckCardPassword(char letter, const std::string& password);
  // 0 done, −2 the card has a password and no old one was given, −3 wrong old password, −12 the
  // write failed, −1 the card cannot be opened or read.
  int SetCardPassword(char letter, const std::string& old_password,
                      const std::string& new_password);
  // The recorder-card test: true exactly when CheckCardPassword gives 0.
  bool IsRecorderCard(char letter, const std::string& password);

  // Writes the device settings (bytes 32..48). 0, −5 invalid settings, −12 the write failed,
  // −1 the card cannot be opened or read.
  int WriteDeviceSettings(char letter, const DeviceSettings& settings);
  // Read only: what the settings sector holds. 0 or CheckCardPassword's failure codes.
  int ReadDeviceSettings(char letter, CardSettingsState* state);

  // Places a firmware image (the file's bytes) in a slot: target 0 chooses the slot, 120 and 125
  // name one. 0 done, −1 the card cannot be opened or written, −5 invalid image (or one that would
  // reach into the recorder volume), −6 out of memory, −7 the card is not in the recorder format.
  int UploadFirmware(char letter, const std::vector<uint8_t>& image, int target);

  // Measures read and write speed on the card's last 128 MiB without changing any byte.
  // 0 done (the result in *result), −1 a read, write or open failed.
  int SpeedTest(char letter, const Progress& progress, SpeedTestResult* result);

 private:
  DeviceOpener m_opener;
  Clock m_clock;
};

// What a card service returns when the card could not be opened for writing: the card write
// guard's refusal (kTargetRefused, kInUse) as it is, any other failure as kFailed.
int WriteOpenFailure(int opened);

// Firmware image checks.
constexpr uint32_t kMinFirmwareSize = 655360;
constexpr uint32_t kMaxFirmwareSize = 8388096;
constexpr uint32_t kFirmwareBlockSize = 102400;

// Sum of the bytes as 16-bit little-endian words (one zero byte pads an odd length), wrapping.
uint32_t FirmwareChecksum(const uint8_t* data, size_t size);
// The checksum of the 651264 bytes at offset 4096; 0 for an image outside the size range.
uint32_t FirmwarePartialChecksum(const std::vector<uint8_t>& image);
// Size within range and either the word at 4092 equals the partial checksum or "KVBOOT" leads.
bool IsValidFirmwareImage(const std::vector<uint8_t>& image);
// Byte address of the slot for a target (0 automatic, 120, 125); 0 for any other target.
uint64_t FirmwareSlotAddress(const std::vector<uint8_t>& image, int target);

}  // namespace trackette
