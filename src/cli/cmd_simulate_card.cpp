// trackette-cli simulate card: a card image filled the way the recorder fills a card.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "sim/sim_card.h"

namespace trackette::cli {
namespace {

// Uses base 0, so "0x10" reads as 16 and a leading 0 means octal ("010" is 8). Signs are refused
// up front because strtoull accepts and negates a '-'; errno, trailing characters or a value over
// max also fail.
bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long* value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v > max) return false;
  *value = v;
  return true;
}

// Adds each comma-separated slot number (0..255) to the set. Duplicates collapse, and an empty
// item such as the middle of "1,,2" fails. The set is not cleared first, so repeated options
// accumulate. Returns false when the set ends up empty, as for an empty text.
bool ParseSlots(const char* text, std::set<uint32_t>* slots) {
  if (text == nullptr) return false;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    unsigned long long n = 0;
    if (!ParseNumber(item, 255, &n)) return false;
    slots->insert(static_cast<uint32_t>(n));
  }
  return !slots->empty();
}

// Each item is SLOT or SLOT:FLAGS, with FLAGS defaulting to 0x02, so "1,3:8" yields {1: 2, 3: 8}.
// A slot named twice keeps its last flags. FLAGS is only bounded to 0..255.
bool ParseLocks(const char* text, std::map<uint32_t, uint8_t>* locks) {
  if (text == nullptr) return false;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    const auto colon = item.find(':');
    unsigned long long slot = 0, flags = 0x02;
    if (!ParseNumber(item.substr(0, colon), 255, &slot)) return false;
    if (colon != std::string::npos && !ParseNumber(item.substr(colon + 1), 255, &flags))
      return false;
    (*locks)[static_cast<uint32_t>(slot)] = static_cast<uint8_t>(flags);
  }
  return !locks->empty();
}

// A trailing G or M is removed and multiplies the number by 2^30 or 2^20, so "4G" is 4294967296
// bytes and "512" is 512 bytes. Dividing the 2^46 cap by the unit bounds the number itself, so n *
// unit never exceeds 2^46 and cannot overflow.
bool ParseSize(const char* text, uint64_t* bytes) {
  if (text == nullptr || *text == '\0') return false;
  std::string t = text;
  uint64_t unit = 1;
  const char last = t.back();
  if (last == 'G' || last == 'g') unit = 1ull << 30;
  if (last == 'M' || last == 'm') unit = 1ull << 20;
  if (unit != 1) t.pop_back();
  unsigned long long n = 0;
  if (!ParseNumber(t, (1ull << 46) / unit, &n)) return false;
  *bytes = n * unit;
  return true;
}

// Uses the same format and ranges as the simulate file parser, and also refuses a null text.
bool ParseStart(const char* text, DateTimeStamp* stamp) {
  int y, mo, d, h, mi, s;
  char tail;
  if (text == nullptr ||
      std::sscanf(text, "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
    return false;
  if (y < 2000 || y > 2255 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59)
    return false;
  *stamp = {static_cast<uint8_t>(y - 2000), static_cast<uint8_t>(mo), static_cast<uint8_t>(d),
            static_cast<uint8_t>(h),        static_cast<uint8_t>(mi), static_cast<uint8_t>(s)};
  return true;
}

struct SimulateCardArgs {
  sim::SimCardScenario scenario;
  sim::SimCardOptions options;
  std::string out;
  // Sets each card recording to 2 seconds, overriding whatever default base carries.
  SimulateCardArgs() { scenario.base.seconds = 2; }
};

void AddSimulateCardOptions(CLI::App* command, SimulateCardArgs* args) {
  sim::SimCardScenario* scenario = &args->scenario;
  sim::SimCardOptions* options = &args->options;
  // Works like the number helper of simulate file, but over unsigned long long and ParseNumber, so
  // these options also take hex and octal.
  auto number = [](unsigned long long max, auto* field) {
    return [max, field](const std::string& text) {
      unsigned long long n = 0;
      if (!ParseNumber(text, max, &n)) return false;
      *field = static_cast<std::remove_pointer_t<decltype(field)>>(n);
      return true;
    };
  };
  // Builds a callback that feeds ParseSlots into the given set. It is shared by --free,
  // --power-cut, --two-camera and --half-height.
  auto slots = [](std::set<uint32_t>* field) {
    return [field](const std::string& text) { return ParseSlots(text.c_str(), field); };
  };
  AddParsedOption(
      command, "--card-size", "card size", "N[M|G]",
      "size of the card image (sparse); default 4G, more than 2G",
      [options](const std::string& text) { return ParseSize(text.c_str(), &options->card_bytes); });
  AddParsedOption(command, "--picture", "picture size", "WxH",
                  "picture size of the recordings; default 1280x720",
                  [scenario](const std::string& text) {
                    unsigned w = 0, h = 0;
                    char tail;
                    if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &tail) != 2) return false;
                    scenario->base.width = w;
                    scenario->base.height = h;
                    return true;
                  });
  AddParsedOption(command, "--fps", "frame rate", "N", "frames per second; default 30",
                  number(60, &scenario->base.fps));
  AddParsedOption(command, "--seconds", "length", "N", "length of each recording; default 2",
                  number(600, &scenario->base.seconds));
  AddParsedOption(command, "--start", "start time", "'YYYY-MM-DD HH:MM:SS'",
                  "start of the first recording; default 2024-05-17 08:15:00",
                  [scenario](const std::string& text) {
                    return ParseStart(text.c_str(), &scenario->base.start);
                  });
  // The cap 2^63 - 1 is the largest value of a signed 64-bit integer.
  AddParsedOption(command, "--seed", "seed", "N", "seed of the drives, sound and scenes; default 1",
                  number(~0ull >> 1, &scenario->base.seed));
  AddParsedOption(command, "--quantiser", "quantiser", "N", "JPEG quantiser 1..31; default 4",
                  number(31, &scenario->base.quantiser));
  AddParsedOption(command, "--groups", "groups", "N,N,...",
                  "recordings per group (back to back, one group key each); default 3,2",
                  [scenario](const std::string& text) {
                    // Clears the groups first, so a given list replaces whatever groups were there
                    // instead of extending them, unlike the slot options. "3,2" means two groups,
                    // of 3 and 2 recordings.
                    scenario->groups.clear();
                    std::stringstream in(text);
                    std::string item;
                    while (std::getline(in, item, ',')) {
                      unsigned long long n = 0;
                      if (!ParseNumber(item, 255, &n)) return false;
                      scenario->groups.push_back(static_cast<uint32_t>(n));
                    }
                    return !scenario->groups.empty();
                  });
  // The cap is ten 365-day years: 10 * 365 * 86400 = 315360000 seconds.
  AddParsedOption(command, "--gap", "gap", "SECONDS",
                  "time between the end of one group and the next; default 600",
                  number(10ull * 365 * 86400, &scenario->gap_seconds));
  AddParsedOption(command, "--free", "free slots", "SLOT,...",
                  "directory slots (0-based) left without a recording",
                  slots(&scenario->free_slots));
  AddParsedOption(
      command, "--lock", "locks", "SLOT[:FLAGS],...", "lock recordings; FLAGS 2 or 8 (default 2)",
      [scenario](const std::string& text) { return ParseLocks(text.c_str(), &scenario->locks); });
  AddParsedOption(command, "--power-cut", "power-cut slots", "SLOT,...",
                  "recordings cut by a power loss (no frame count, no index)",
                  slots(&scenario->power_cut));
  AddParsedOption(command, "--two-camera", "two-camera slots", "SLOT,...",
                  "recordings with two cameras side by side (1280x480)",
                  slots(&scenario->two_camera));
  AddParsedOption(command, "--half-height", "half-height slots", "SLOT,...",
                  "half-height recordings (720x240; with --two-camera 1440x240)",
                  slots(&scenario->half_height));
  command->add_option("--password", options->password, "give the card this password")
      ->type_name("P");
  command->add_flag_callback(
      "--no-gps-log", [options] { options->gps_log = false; },
      "leave the card's last file empty instead of the GPS log");
}

// Returns 2 for a missing image name or a scenario that BuildSimCardRecordings rejects, 1 when
// writing the image fails, and 0 otherwise.
int SimulateCard(SimulateCardArgs& args) {
  sim::SimCardScenario& scenario = args.scenario;
  sim::SimCardOptions& options = args.options;
  if (args.out.empty()) {
    std::fprintf(stderr,
                 "simulate card: name the card image (see 'trackette-cli simulate card "
                 "--help')\n");
    return 2;
  }
  const char* out = args.out.c_str();
  std::string error;
  // The scenario must be turned into options.recordings before WriteSimCard runs, because
  // WriteSimCard is given only options.
  if (!sim::BuildSimCardRecordings(scenario, &options.recordings, &error)) {
    std::fprintf(stderr, "simulate card: %s\n", error.c_str());
    return 2;
  }
  sim::SimCardResult result;
  if (!sim::WriteSimCard(options, out, &result, &error)) {
    std::fprintf(stderr, "simulate card: %s: %s\n", out, error.c_str());
    return 1;
  }
  // Slots as runs: "0-2,4-6".
  std::string slots;
  // j advances while the next slot is one more than the current one, and then the run is written
  // as "first-last" or as a single number. For example, 1,2,3,7 gives "1-3,7". Only neighbours are
  // compared, so the text follows the order of result.slots.
  for (size_t i = 0; i < result.slots.size();) {
    size_t j = i;
    while (j + 1 < result.slots.size() && result.slots[j + 1].slot == result.slots[j].slot + 1)
      ++j;
    if (!slots.empty()) slots += ',';
    slots += std::to_string(result.slots[i].slot);
    if (j > i) {
      slots += '-';
      slots += std::to_string(result.slots[j].slot);
    }
    i = j + 1;
  }
  // card_bytes is shown in GiB with one decimal, so 4G prints 4.0. A "-" is printed when no
  // recording was placed.
  std::printf("%s: %.1f GiB card, %u files, %zu recordings in slots %s", out,
              static_cast<double>(options.card_bytes) / (1ull << 30), result.files,
              result.slots.size(), slots.empty() ? "-" : slots.c_str());
  // A negative slot means the card holds no GPS log.
  if (result.gps_log_slot >= 0) std::printf(", GPS log in slot %d", result.gps_log_slot);
  std::printf("%s\n", options.password.empty() ? "" : ", password set");
  return 0;
}

}  // namespace

void RegisterSimulateCardCommand(CLI::App& program, CommandAction* action) {
  // The option callbacks keep pointers into *args, so it is shared and handed to SetAction rather
  // than living in this frame.
  auto args = std::make_shared<SimulateCardArgs>();
  CLI::App* command = AddCommand(*SimulateCommand(program), "card",
                                 "Fill a card image as the recorder fills a card",
                                 "simulate card --groups 3,2 --lock 1 card.img");
  command->add_option("OUT", args->out, "the card image to write");
  AddSimulateCardOptions(command, args.get());
  SetAction(command, action, args, &SimulateCard);
}

}  // namespace trackette::cli
