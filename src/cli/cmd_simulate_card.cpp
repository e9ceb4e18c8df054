// trackette-cli simulate card: a card image filled the way the recorder fills a card.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "cli/commands.h"
#include "sim/sim_card.h"

namespace trackette::cli {
namespace {

constexpr const char* kUsage =
    "usage: trackette-cli simulate card [options] OUT.img\n"
    "  --card-size N[M|G]     size of the card image (sparse); default 4G, more than 2G\n"
    "  --picture WxH          picture size of the recordings; default 1280x720\n"
    "  --fps N                frames per second; default 30\n"
    "  --seconds N            length of each recording; default 2\n"
    "  --start 'YYYY-MM-DD HH:MM:SS'   start of the first recording; default 2024-05-17 08:15:00\n"
    "  --seed N               seed of the drives, sound and scenes; default 1\n"
    "  --quantiser N          JPEG quantiser 1..31; default 4\n"
    "  --groups N,N,...       recordings per group (back to back, one group key each); "
    "default 3,2\n"
    "  --gap SECONDS          time between the end of one group and the next; default 600\n"
    "  --free SLOT,...        directory slots (0-based) left without a recording\n"
    "  --lock SLOT[:FLAGS],...  lock recordings; FLAGS 2 or 8 (default 2)\n"
    "  --power-cut SLOT,...   recordings cut by a power loss (no frame count, no index)\n"
    "  --two-camera SLOT,...  recordings with two cameras side by side (1280x480)\n"
    "  --half-height SLOT,... half-height recordings (720x240; with --two-camera 1440x240)\n"
    "  --password TEXT        card password\n"
    "  --no-gps-log           leave the card's last file empty instead of the GPS log\n";

int Bad(const char* what, const char* value) {
  std::fprintf(stderr, "simulate card: bad %s '%s'\n%s", what, value ? value : "", kUsage);
  return 2;
}

bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long* value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v > max) return false;
  *value = v;
  return true;
}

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

}  // namespace

int RunSimulateCard(int argc, char** argv) {
  sim::SimCardScenario scenario;
  scenario.base.seconds = 2;
  sim::SimCardOptions options;
  const char* out = nullptr;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long long n = 0;
    bool takes_value = true;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--card-size") {
      if (!ParseSize(value, &options.card_bytes)) return Bad("card size", value);
    } else if (arg == "--picture") {
      unsigned w = 0, h = 0;
      char tail;
      if (value == nullptr || std::sscanf(value, "%ux%u%c", &w, &h, &tail) != 2)
        return Bad("picture size", value);
      scenario.base.width = w;
      scenario.base.height = h;
    } else if (arg == "--fps") {
      if (value == nullptr || !ParseNumber(value, 60, &n)) return Bad("frame rate", value);
      scenario.base.fps = static_cast<uint32_t>(n);
    } else if (arg == "--seconds") {
      if (value == nullptr || !ParseNumber(value, 600, &n)) return Bad("length", value);
      scenario.base.seconds = static_cast<uint32_t>(n);
    } else if (arg == "--start") {
      if (!ParseStart(value, &scenario.base.start)) return Bad("start time", value);
    } else if (arg == "--seed") {
      if (value == nullptr || !ParseNumber(value, ~0ull >> 1, &n)) return Bad("seed", value);
      scenario.base.seed = n;
    } else if (arg == "--quantiser") {
      if (value == nullptr || !ParseNumber(value, 31, &n)) return Bad("quantiser", value);
      scenario.base.quantiser = static_cast<int>(n);
    } else if (arg == "--groups") {
      scenario.groups.clear();
      std::stringstream in(value == nullptr ? "" : value);
      std::string item;
      while (std::getline(in, item, ',')) {
        if (!ParseNumber(item, 255, &n)) return Bad("groups", value);
        scenario.groups.push_back(static_cast<uint32_t>(n));
      }
      if (scenario.groups.empty()) return Bad("groups", value);
    } else if (arg == "--gap") {
      if (value == nullptr || !ParseNumber(value, 10u * 365 * 86400, &n)) return Bad("gap", value);
      scenario.gap_seconds = static_cast<uint32_t>(n);
    } else if (arg == "--free") {
      if (!ParseSlots(value, &scenario.free_slots)) return Bad("free slots", value);
    } else if (arg == "--lock") {
      if (!ParseLocks(value, &scenario.locks)) return Bad("locks", value);
    } else if (arg == "--power-cut") {
      if (!ParseSlots(value, &scenario.power_cut)) return Bad("power-cut slots", value);
    } else if (arg == "--two-camera") {
      if (!ParseSlots(value, &scenario.two_camera)) return Bad("two-camera slots", value);
    } else if (arg == "--half-height") {
      if (!ParseSlots(value, &scenario.half_height)) return Bad("half-height slots", value);
    } else if (arg == "--password") {
      if (value == nullptr) return Bad("password", "");
      options.password = value;
    } else if (arg == "--no-gps-log") {
      options.gps_log = false;
      takes_value = false;
    } else if (!arg.empty() && arg[0] == '-') {
      return Bad("option", argv[i]);
    } else if (out == nullptr) {
      out = argv[i];
      takes_value = false;
    } else {
      return Bad("extra argument", argv[i]);
    }
    if (takes_value) ++i;
  }
  if (out == nullptr) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string error;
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
  std::printf("%s: %.1f GiB card, %u files, %zu recordings in slots %s", out,
              static_cast<double>(options.card_bytes) / (1ull << 30), result.files,
              result.slots.size(), slots.empty() ? "-" : slots.c_str());
  if (result.gps_log_slot >= 0) std::printf(", GPS log in slot %d", result.gps_log_slot);
  std::printf("%s\n", options.password.empty() ? "" : ", password set");
  return 0;
}

}  // namespace trackette::cli
