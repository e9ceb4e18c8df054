// trackette-cli card password, check-password, timezone, settings, firmware and speedtest: the
// tool box's card services on the command line. Passwords are taken from options or read from the
// terminal without echo, and never printed.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/card_cli.h"
#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/drive_args.h"
#include "cli/json_output.h"
#include "devtools/card_tools.h"
#include "devtools/password_digest.h"
#include "platform/drive_table.h"

namespace trackette::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Printed after each argument error in these commands, so the accepted command lines appear next
// to the message.
constexpr const char* kToolUsage =
    "usage: trackette-cli card password DRIVE [--old X] [--new Y] [--json]\n"
    "       trackette-cli card check-password DRIVE [PASSWORD] [--json]\n"
    "       trackette-cli card timezone DRIVE [HOURS] [--json]\n"
    "       trackette-cli card settings DRIVE [--resolution 720p|vga] [--frame-rate 30|15]\n"
    "             [--tv-out ntsc|pal] [--mic on|off] [--gsensor X,Y,Z] [--json]\n"
    "       trackette-cli card firmware DRIVE FILE [--slot auto|120|125] [--yes] [--json]\n"
    "       trackette-cli card speedtest DRIVE [--json]\n"
    "DRIVE is a drive number (0-9), a letter (E or E:), a card image file or a device in the "
    "drive\n"
    "table; --card FILE adds card images to the table. Passwords not given are asked for.\n";

// Holds all that a tool command reads. positional holds DRIVE and then the optional second
// argument, in that order.
struct ToolArgs {
  bool json = false;
  bool yes = false;
  std::vector<fs::path> cards;
  std::vector<std::string> positional;
  // An empty optional means the option was not given and the command may ask or probe. An engaged
  // empty string is a real empty password, for example --old ''.
  std::optional<std::string> old_password, new_password;
  // Each of these stays empty unless its option is given; Settings counts any engaged one as a
  // request to change.
  std::optional<std::string> resolution, frame_rate, tv_out, mic, gsensor, slot;
};

// Overwrites the text of a password when the holder goes out of scope.
struct Secret {
  std::string text;
  Secret() = default;
  explicit Secret(std::string t) : text(std::move(t)) {}
  // Wipes text.size() bytes of the current buffer before the string releases it.
  ~Secret() { WipeSecret(text.data(), text.size()); }
  // With copying deleted, a password is never duplicated into a second holder that would also need
  // wiping.
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
};

// Builds the drive table and finds DRIVE (the first positional) in it.
const DriveEntry* ChooseToolDrive(ToolArgs& args) {
  // Without DRIVE nothing can be looked up, so the usage is printed and the caller returns 2.
  if (args.positional.empty()) {
    std::fprintf(stderr, "card: name the drive\n%s", kToolUsage);
    return nullptr;
  }
  const std::string drive = args.positional.front();
  DriveScanOptions options;
  // The named entries are the card images from the environment, then those given with --card, then
  // DRIVE itself when it names a path. This lets a card image file be given directly as DRIVE.
  options.named = CardImagesFromEnvironment();
  options.named.insert(options.named.end(), args.cards.begin(), args.cards.end());
  if (NamesAPath(drive)) options.named.emplace_back(drive);
  auto table = std::make_shared<const DriveTable>(DriveTable::Scan(options));
  // The table is published as the current one. The entries the scan refused are reported with
  // their reasons even when DRIVE itself is found.
  SetCurrentDriveTable(table);
  for (const auto& [path, reason] : table->Refused())
    std::fprintf(stderr, "card: %s refused: %s\n", path.c_str(), reason.c_str());
  // Find gives null when DRIVE matches no entry; callers then return 2.
  const DriveEntry* entry = table->Find(drive);
  if (entry == nullptr)
    std::fprintf(stderr, "card: %s is not in the drive table (see 'trackette-cli drives')\n",
                 drive.c_str());
  return entry;
}

// Reads one line from the terminal with echo off. False without a terminal.
bool ReadSecret(const char* prompt, Secret* secret) {
  // Without a terminal it returns false before showing any prompt, so piped input is never taken
  // as a secret.
  if (!::isatty(STDIN_FILENO)) return false;
  std::fprintf(stderr, "%s", prompt);
  std::fflush(stderr);
  termios old_mode{};
  // If the terminal mode cannot be read, the line is still read with echo on, and no restore is
  // attempted.
  const bool have_mode = ::tcgetattr(STDIN_FILENO, &old_mode) == 0;
  if (have_mode) {
    termios quiet = old_mode;
    // Only ECHO is cleared, so the answer still ends at Enter. TCSAFLUSH drops input typed before
    // the switch, so that input is not taken as the password.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  // The line goes straight into the Secret so that it is wiped later. At end of input the text is
  // left empty, and true is still returned.
  std::getline(std::cin, secret->text);
  if (have_mode) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old_mode);
  // Stands in for the newline of Enter, which was not echoed.
  std::fprintf(stderr, "\n");
  return true;
}

std::string DiskText(char letter) {
  return std::string("Please make sure your disk is ") + letter + ":\\ .";
}

// The tool box's texts for the card services' results.
std::string PasswordResultText(int code, char letter) {
  // Any code not named here falls back to the text that asks the user to check the disk.
  switch (code) {
    case card_result::kOk:
      return "Password setting finished !!";
    case card_result::kWriteFailed:
      return "Please make sure your SD Card is UNLocked !!";
    case card_result::kWrongOldPassword:
      return "The old password is not correct !!";
    case card_result::kNoOldPassword:
      return "Please enter the old password!!";
    default:
      return DiskText(letter);
  }
}

// Settings also uses these texts when reading the card's settings fails.
std::string CheckResultText(int code, char letter) {
  switch (code) {
    case card_result::kOk:
      return "Password accepted.";
    case card_result::kAccessDenied:
      return "No Privilege, Request Administrator Privilege!!!";
    case card_result::kCardTooSmall:
      return "The card capacity can't be less than 2G !!";
    case card_result::kWrongPassword:
      return "Wrong password !!\"";
    default:
      return DiskText(letter);
  }
}

// Maps the codes of UploadFirmware, and the kInvalid that Firmware reports itself for a failed
// checksum.
std::string FirmwareResultText(int code, char letter) {
  switch (code) {
    case card_result::kOk:
      return "Firmware upload finished !!";
    case card_result::kNotRecorderFormat:
      return "Disk not formatted !!";
    case card_result::kOutOfMemory:
      return "Memory alloc failed !!";
    case card_result::kInvalid:
      return "This is not a valid file !!";
    default:
      return DiskText(letter);
  }
}

// Prints a result: the text on standard output on success, on standard error otherwise; with
// --json one object with the code and the text (plus `extra`).
int Report(const ToolArgs& args, const DriveEntry& drive, int code, std::string text,
           json extra = json::object()) {
  // A write the card write guard refused: say why in its words.
  if (code == card_result::kTargetRefused || code == card_result::kInUse) {
    // For the two refusal codes the text passed in is replaced by the write guard's reason. force
    // is false because these commands take no --force. If the guard gives no reason now, a general
    // in-use text is used.
    const std::string refusal = WriteRefusal(drive, false);
    text = "refused: " + (refusal.empty() ? "the card was in use" : refusal);
  }
  // With --json exactly one object is printed whatever the code. path, letter (as "E:"), code and
  // text are added to extra and overwrite any keys of the same name.
  if (args.json) {
    extra["path"] = drive.path.string();
    extra["letter"] = std::string(1, drive.letter) + ":";
    extra["code"] = code;
    extra["text"] = text;
    PrintJson(extra, 2);
  } else if (code >= 0) {
    std::printf("%s\n", text.c_str());
  } else {
    std::fprintf(stderr, "card: %s (%d)\n", text.c_str(), code);
  }
  // The exit status shows only success or failure. Any code of 0 or more counts as success, and
  // the code itself appears only in the message or the JSON.
  return code >= 0 ? 0 : 1;
}

// Without a terminal it declines rather than block on input; only "y", "Y" or "yes" go ahead.
bool Confirm(const std::string& question) {
  std::fprintf(stderr, "%s [y/N] ", question.c_str());
  if (!::isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "\ncard: not confirmed (no terminal); add --yes to go ahead\n");
    return false;
  }
  std::string answer;
  std::getline(std::cin, answer);
  return answer == "y" || answer == "Y" || answer == "yes";
}

int Password(ToolArgs& args) {
  // Passwords come only from --old and --new, so anything after DRIVE is rejected with status 2.
  if (args.positional.size() > 1) {
    std::fprintf(stderr, "card: give passwords with --old and --new\n%s", kToolUsage);
    return 2;
  }
  const DriveEntry* drive = ChooseToolDrive(args);
  if (drive == nullptr) return 2;
  CardTools tools;
  // Without --old the card is first checked against the empty password. The old password is asked
  // for only when that check answers kWrongPassword; otherwise the empty text is sent.
  Secret old_password(args.old_password.value_or(""));
  if (!args.old_password &&
      tools.CheckCardPassword(drive->letter, "") == card_result::kWrongPassword)
    ReadSecret("Old password: ", &old_password);  // without a terminal it stays empty
  Secret new_password(args.new_password.value_or(""));
  // Without --new the new password is asked for twice. Both reads need a terminal, and without one
  // the command returns 2 before anything is written.
  if (!args.new_password) {
    Secret confirm;
    if (!ReadSecret("New password: ", &new_password) ||
        !ReadSecret("Confirm new password: ", &confirm)) {
      std::fprintf(stderr, "card: no terminal to ask for the new password; give --new\n");
      return 2;
    }
    // A mismatch returns 1 without touching the card.
    if (confirm.text != new_password.text) {
      std::fprintf(stderr, "card: The new password and the confirm password are different !!\n");
      return 1;
    }
  }
  const int code = tools.SetCardPassword(drive->letter, old_password.text, new_password.text);
  return Report(args, *drive, code, PasswordResultText(code, drive->letter));
}

int CheckPassword(ToolArgs& args) {
  if (args.positional.size() > 2) {
    std::fprintf(stderr, "card: too many arguments\n%s", kToolUsage);
    return 2;
  }
  const DriveEntry* drive = ChooseToolDrive(args);
  if (drive == nullptr) return 2;
  Secret password;
  if (args.positional.size() == 2) {
    // A password given as an argument is used as it stands. Otherwise it is asked for without
    // echo, and without a terminal the command returns 2.
    password.text = args.positional[1];
  } else if (!ReadSecret("Password: ", &password)) {
    std::fprintf(stderr, "card: no terminal to ask for the password; give PASSWORD\n");
    return 2;
  }
  const int code = CardTools().CheckCardPassword(drive->letter, password.text);
  // The JSON field accepted is true only for kOk.
  return Report(args, *drive, code, CheckResultText(code, drive->letter),
                {{"accepted", code == card_result::kOk}});
}

// Parses the whole string in base 10. It gives false, leaving *value unchanged, for empty text,
// trailing characters ("5h"), overflow, or a value outside -1000..1000. strtol skips leading
// blanks, so " 5" gives 5.
bool ParseInt(const std::string& text, int* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The ±1000 bound also keeps the cast from long to int in range.
  if (text.empty() || *end != '\0' || errno != 0 || v < -1000 || v > 1000) return false;
  *value = static_cast<int>(v);
  return true;
}

int TimeZone(ToolArgs& args) {
  if (args.positional.size() > 2) {
    std::fprintf(stderr, "card: too many arguments\n%s", kToolUsage);
    return 2;
  }
  // Without HOURS, the local offset from UTC in whole hours is written.
  int hours = LocalUtcOffsetHours();
  // HOURS is checked before the drive is looked up, so a bad value fails with 2 even for an
  // unknown drive. For example, "15" and "-5.5" are both rejected.
  if (args.positional.size() == 2 &&
      (!ParseInt(args.positional[1], &hours) || hours < -12 || hours > 14)) {
    std::fprintf(stderr, "card: HOURS must be a whole number from -12 to 14\n");
    return 2;
  }
  const DriveEntry* drive = ChooseToolDrive(args);
  if (drive == nullptr) return 2;
  const int stored = CardTools().SetTimeZone(drive->letter, hours);
  // A negative result is a failure code; otherwise the result is the value the card now holds.
  if (stored < 0) return Report(args, *drive, stored, DiskText(drive->letter));
  std::string line = TimeZoneLine(stored);
  // When TimeZoneLine gives no text for the stored value, the GMT 0 line is shown.
  if (line.empty()) line = "The current time zone is GMT 0";
  return Report(args, *drive, 0, line,
                {{"timezone", stored}, {"hours", static_cast<int8_t>(stored)}});
}

json SettingsJson(const CardSettingsState& s) {
  json out = {{"has_password", s.has_password},
              {"timezone_written", s.timezone_written},
              {"timezone", s.timezone},
              {"hours", static_cast<int8_t>(s.timezone)},
              {"device_settings_written", s.device_settings_written}};
  // The device fields appear only when the card has written settings, so readers must check
  // device_settings_written before expecting them.
  if (s.device_settings_written) {
    out["resolution"] = s.device.hd_720p ? "720p" : "vga";
    out["frame_rate"] = s.device.fps_30 ? 30 : 15;
    out["tv_out"] = s.device.tv_pal ? "pal" : "ntsc";
    out["mic"] = s.device.mic_on ? "on" : "off";
    out["gsensor"] = {s.device.gsensor[0], s.device.gsensor[1], s.device.gsensor[2]};
  }
  return out;
}

// Applies the options given to the settings; false (with a message) for a value not understood.
bool ApplySettingOptions(const ToolArgs& args, DeviceSettings* s) {
  auto choose = [](const std::optional<std::string>& value, const char* yes, const char* no,
                   const char* name, bool* field) {
    // An option that is absent leaves the value read from the card.
    if (!value) return true;
    // A given option must match one of the two words exactly, case included. The first word sets
    // the flag true; for example, --frame-rate 15 sets fps_30 false.
    if (*value == yes || *value == no) {
      *field = *value == yes;
      return true;
    }
    std::fprintf(stderr, "card: %s must be %s or %s\n", name, yes, no);
    return false;
  };
  // The first bad option stops the check with its message. Fields set before it are already
  // changed in *s, but Settings then returns 2 without writing.
  if (!choose(args.resolution, "720p", "vga", "--resolution", &s->hd_720p) ||
      !choose(args.frame_rate, "30", "15", "--frame-rate", &s->fps_30) ||
      !choose(args.tv_out, "pal", "ntsc", "--tv-out", &s->tv_pal) ||
      !choose(args.mic, "on", "off", "--mic", &s->mic_on))
    return false;
  if (args.gsensor) {
    int levels[3];
    std::string rest = *args.gsensor;
    for (int i = 0; i < 3; ++i) {
      const auto comma = rest.find(',');
      // Each of the first two pieces must be followed by a comma, and the third must have none;
      // this test catches both cases. "1,2" fails on the second piece, "1,2,3,4" on the third, and
      // "5,10,20" passes if each level is within kMinGSensorLevel..kMaxGSensorLevel.
      if ((i < 2) == (comma == std::string::npos) || !ParseInt(rest.substr(0, comma), &levels[i]) ||
          levels[i] < kMinGSensorLevel || levels[i] > kMaxGSensorLevel) {
        std::fprintf(stderr, "card: --gsensor takes three levels X,Y,Z from 1 to 20\n");
        return false;
      }
      // For the last piece, substr(0, npos) has already taken the whole rest, so rest only has to
      // be emptied.
      rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
    // The levels are copied only after all three pass, so a bad one leaves the sensor levels as
    // they were read.
    std::copy(levels, levels + 3, s->gsensor);
  }
  return true;
}

int Settings(ToolArgs& args) {
  if (args.positional.size() > 1) {
    std::fprintf(stderr, "card: too many arguments\n%s", kToolUsage);
    return 2;
  }
  const DriveEntry* drive = ChooseToolDrive(args);
  if (drive == nullptr) return 2;
  CardTools tools;
  CardSettingsState state;
  // The card's settings are read first, even for a change, so options that are not given keep
  // their current values.
  int code = tools.ReadDeviceSettings(drive->letter, &state);
  if (code != card_result::kOk)
    return Report(args, *drive, code, CheckResultText(code, drive->letter));
  const bool change = args.resolution || args.frame_rate || args.tv_out || args.mic || args.gsensor;
  // Without any setting option the command only shows the settings, either as JSON or as text.
  if (!change) {
    if (args.json) {
      json out = SettingsJson(state);
      out["path"] = drive->path.string();
      PrintJson(out, 2);
      return 0;
    }
    // The text form reuses SettingsJson for the signed-hour reading of the time zone.
    const json s = SettingsJson(state);
    std::printf("password: %s\n", state.has_password ? "set" : "none");
    std::printf("time zone: %s\n", state.timezone_written
                                       ? ("GMT " + std::to_string(s["hours"].get<int>())).c_str()
                                       : "not set");
    if (!state.device_settings_written) {
      std::printf("device settings: not set\n");
    } else {
      std::printf("resolution: %s\nframe rate: %d\ntv out: %s\nmic: %s\ng-sensor: %d,%d,%d\n",
                  state.device.hd_720p ? "720p" : "vga", state.device.fps_30 ? 30 : 15,
                  state.device.tv_pal ? "pal" : "ntsc", state.device.mic_on ? "on" : "off",
                  state.device.gsensor[0], state.device.gsensor[1], state.device.gsensor[2]);
    }
    return 0;
  }
  const bool all = args.resolution && args.frame_rate && args.tv_out && args.mic && args.gsensor;
  // A card that never had device settings has nothing to fill unset fields from, so all five
  // options are then required; otherwise the command returns 2.
  if (!state.device_settings_written && !all) {
    std::fprintf(stderr,
                 "card: the card holds no device settings yet; give all of --resolution, "
                 "--frame-rate, --tv-out, --mic and --gsensor\n");
    return 2;
  }
  DeviceSettings settings = state.device;
  if (!ApplySettingOptions(args, &settings)) return 2;
  code = tools.WriteDeviceSettings(drive->letter, settings);
  std::string text = "Device settings written.";
  // These known failure codes each replace the success text; Report then adds the write guard's
  // reason for refusals.
  if (code == card_result::kWriteFailed) text = "Please make sure your SD Card is UNLocked !!";
  if (code == card_result::kFailed) text = DiskText(drive->letter);
  if (code == card_result::kInvalid) text = "invalid device settings";
  return Report(args, *drive, code, text);
}

int Firmware(ToolArgs& args) {
  // Checks run in this order: arguments and --slot, then the file's size and contents, then the
  // drive, the checksum and the question. All of them come before anything is written.
  if (args.positional.size() != 2) {
    std::fprintf(stderr, "card: name the drive and the firmware file\n%s", kToolUsage);
    return 2;
  }
  int target = 0;
  // Both "auto" and no --slot leave target at 0.
  if (args.slot && *args.slot != "auto") {
    if (*args.slot == "120") {
      target = 120;
    } else if (*args.slot == "125") {
      target = 125;
    } else {
      std::fprintf(stderr, "card: --slot must be auto, 120 or 125\n");
      return 2;
    }
  }
  const fs::path file = args.positional[1];
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  if (ec) {
    std::fprintf(stderr, "card: %s: %s\n", file.c_str(), ec.message().c_str());
    return 2;
  }
  // A size outside the firmware bounds returns 1 before the file is opened, so an oversized file
  // is never loaded.
  if (size < kMinFirmwareSize || size > kMaxFirmwareSize) {
    std::fprintf(stderr, "card: %s is not a firmware image (%ju bytes; %u to %u expected)\n",
                 file.c_str(), size, kMinFirmwareSize, kMaxFirmwareSize);
    return 1;
  }
  std::vector<uint8_t> image(static_cast<size_t>(size));
  std::ifstream in(file, std::ios::binary);
  // The read fails if fewer than size bytes arrive.
  if (!in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(size))) {
    std::fprintf(stderr, "card: %s cannot be read\n", file.c_str());
    return 1;
  }
  const DriveEntry* drive = ChooseToolDrive(args);
  if (drive == nullptr) return 2;
  // A partial checksum of 0 is reported as kInvalid, and nothing is written.
  if (FirmwarePartialChecksum(image) == 0) {
    return Report(args, *drive, card_result::kInvalid,
                  FirmwareResultText(card_result::kInvalid, drive->letter));
  }
  if (!args.yes && !Confirm("Are you sure you want to upload the firmware to the SD card " +
                            drive->DisplayLine() + "?"))
    return 1;
  const int code = CardTools().UploadFirmware(drive->letter, image, target);
  json extra = json::object();
  // Only on success does the JSON also carry the slot address that FirmwareSlotAddress gives for
  // this image and target.
  if (code == card_result::kOk) extra["slot"] = FirmwareSlotAddress(image, target);
  return Report(args, *drive, code, FirmwareResultText(code, drive->letter), extra);
}

int SpeedTest(ToolArgs& args) {
  if (args.positional.size() > 1) {
    std::fprintf(stderr, "card: too many arguments\n%s", kToolUsage);
    return 2;
  }
  const DriveEntry* drive = ChooseToolDrive(args);
  if (drive == nullptr) return 2;
  // Starts at -1 so the first report prints; repeated percents are skipped.
  int last = -1;
  auto progress = [&](int percent) {
    if (percent == last) return;
    last = percent;
    std::fprintf(stderr, "\rspeed test: %3d%%", percent);
    if (percent >= 100) std::fprintf(stderr, "\n");
  };
  SpeedTestResult result;
  const int code = CardTools().SpeedTest(drive->letter, progress, &result);
  // The measured rates and times are reported only on kOk; any other code gets the disk text
  // alone.
  if (code != card_result::kOk) return Report(args, *drive, code, DiskText(drive->letter));
  return Report(args, *drive, code, result.Text(),
                {{"read_kb_per_s", result.read_kb_per_s},
                 {"write_kb_per_s", result.write_kb_per_s},
                 {"read_us", result.read_us},
                 {"write_us", result.write_us}});
}

}  // namespace

namespace {

// One card tool command: its name, what it does, its example and the options it takes beyond
// DRIVE, --card and --json.
struct ToolCommand {
  const char* name;
  const char* description;
  const char* example;
  const char* second;  // the name of a second argument after DRIVE, or null
  const char* second_help;
  // Called with positional already filled from DRIVE and the second argument.
  int (*run)(ToolArgs&);
  // Adds the options specific to the command, bound into its ToolArgs; NoOptions is used where
  // there are none.
  void (*add_options)(CLI::App*, ToolArgs*);
};

// The value is stored through a callback, so the optional is engaged only when the option appears,
// even with an empty value. type_name sets the placeholder shown in help.
void AddTextOption(CLI::App* command, const std::string& name, std::optional<std::string>* field,
                   const std::string& help, const std::string& type) {
  command
      ->add_option_function<std::string>(
          name, [field](const std::string& value) { *field = value; }, help)
      ->type_name(type);
}

void NoOptions(CLI::App*, ToolArgs*) {}

void PasswordOptions(CLI::App* command, ToolArgs* args) {
  AddTextOption(command, "--old", &args->old_password, "the password the card has ('' for none)",
                "X");
  AddTextOption(command, "--new", &args->new_password, "the new password ('' removes it)", "Y");
}

void SettingsOptions(CLI::App* command, ToolArgs* args) {
  AddTextOption(command, "--resolution", &args->resolution, "picture size", "720p|vga");
  AddTextOption(command, "--frame-rate", &args->frame_rate, "frames per second", "30|15");
  AddTextOption(command, "--tv-out", &args->tv_out, "TV output standard", "ntsc|pal");
  AddTextOption(command, "--mic", &args->mic, "sound recording", "on|off");
  AddTextOption(command, "--gsensor", &args->gsensor, "G-sensor levels from 1 to 20", "X,Y,Z");
}

void FirmwareOptions(CLI::App* command, ToolArgs* args) {
  AddTextOption(command, "--slot", &args->slot, "the firmware slot", "auto|120|125");
  // --yes is added only here because, of these commands, only firmware asks before writing.
  AddYesOption(command, &args->yes, "the firmware is written to the card");
}

// Each entry becomes one subcommand under card, registered in this order.
constexpr ToolCommand kToolCommands[] = {
    {"password", "Set, change or remove the card's password; passwords not given are asked for",
     "card password E --old 1234 --new 5678", nullptr, nullptr, &Password, &PasswordOptions},
    {"check-password", "Check a password against the card's", "card check-password E 1234",
     "PASSWORD", "the password to check (asked for when not given)", &CheckPassword, &NoOptions},
    {"timezone", "Show the card's time zone, or set it", "card timezone E -5", "HOURS",
     "the time zone to set, from -12 to 14", &TimeZone, &NoOptions},
    {"settings", "Show the recorder's device settings on the card, or change them",
     "card settings E --resolution 720p --mic off", nullptr, nullptr, &Settings, &SettingsOptions},
    {"firmware", "Write a firmware file to the card for the recorder to load",
     "card firmware E FW.BIN --slot auto", "FILE", "the firmware file", &Firmware,
     &FirmwareOptions},
    {"speedtest", "Measure the card's write and read speed", "card speedtest E", nullptr, nullptr,
     &SpeedTest, &NoOptions},
};

// The parsed line of a tool command: its arguments in order, as the commands read them.
struct ToolLine {
  ToolArgs args;
  // These receive DRIVE and the second argument when the command line is parsed.
  std::string drive;
  std::string second;
  // After parsing, the options' counts tell whether each argument was given. second_option stays
  // null for commands without a second argument.
  const CLI::Option* drive_option = nullptr;
  const CLI::Option* second_option = nullptr;
};

}  // namespace

void RegisterCardToolCommands(CLI::App& program, CommandAction* action) {
  CLI::App* card = CardCommand(program);
  for (const ToolCommand& tool : kToolCommands) {
    // Each command gets its own ToolLine, so the parsed values of one command never mix with
    // another's.
    auto line = std::make_shared<ToolLine>();
    CLI::App* command = AddCommand(*card, tool.name, tool.description, tool.example);
    command->footer(std::string(kDriveHelp) + "\n\n" + command->get_footer());
    // DRIVE is added as an optional positional; when it is missing, ChooseToolDrive reports that
    // and the command returns 2.
    line->drive_option = command->add_option("DRIVE", line->drive, "the card drive or card image");
    if (tool.second != nullptr)
      line->second_option = command->add_option(tool.second, line->second, tool.second_help);
    AddCardImagesOption(command, &line->args.cards);
    AddJsonOption(command, &line->args.json);
    tool.add_options(command, &line->args);
    SetAction(command, action, line, [run = tool.run](ToolLine& l) {
      // Arguments are pushed only when given, so the size of positional tells the command what
      // appeared: DRIVE first, then the second argument.
      if (l.drive_option->count() > 0) l.args.positional.push_back(l.drive);
      if (l.second_option != nullptr && l.second_option->count() > 0)
        l.args.positional.push_back(l.second);
      return run(l.args);
    });
  }
}

}  // namespace trackette::cli
