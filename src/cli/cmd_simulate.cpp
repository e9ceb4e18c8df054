#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "sim/sim_recording.h"

namespace trackette::cli {
namespace {

constexpr const char* kUsage =
    "usage: trackette-cli simulate file [options] OUT.avi\n"
    "  --size WxH            picture size (1280x720, 1920x1080, 640x480, 720x240; two cameras:\n"
    "                        1280x480, 1440x240); default 1280x720\n"
    "  --fps N               frames per second (30 or 15); default 30\n"
    "  --seconds N           length; default 3\n"
    "  --sample-rate N       IMA ADPCM samples per second (16160 or 8080); default 16160\n"
    "  --start 'YYYY-MM-DD HH:MM:SS'   start time; default 2024-05-17 08:15:00\n"
    "  --group-key N         group key; default 1\n"
    "  --gsensor-levels X,Y,Z   G-sensor levels; default 2,2,2\n"
    "  --gps-status A|B|C|V  GPS fix status of every record; default A\n"
    "  --seed N              seed of the drive, sound and scene; default 1\n"
    "  --quantiser N         JPEG quantiser 1..31; default 4\n"
    "  --user-data SEC[:LEN] user data block after the audio chunk of second SEC (repeatable)\n"
    "  --no-index            no idx1\n"
    "  --zero-frames         headers declare 0 total frames (unfinished recording)\n"
    "  --no-header           no kvh1 chunk\n"
    "  --header-size N       kvh1 payload size (below 36: old short header)\n"
    "  --resolution-code N   resolution code written to kvh1\n"
    "  --size-mib N          size in MiB written to kvh1\n";

bool ParseUnsigned(const char* text, unsigned long max, unsigned long* value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0' || v > max || text[0] == '-') return false;
  *value = v;
  return true;
}

bool ParseStart(const char* text, DateTimeStamp* stamp) {
  int y, mo, d, h, mi, s;
  char tail;
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
  if (y < 2000 || y > 2255 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59)
    return false;
  *stamp = {static_cast<uint8_t>(y - 2000), static_cast<uint8_t>(mo), static_cast<uint8_t>(d),
            static_cast<uint8_t>(h),        static_cast<uint8_t>(mi), static_cast<uint8_t>(s)};
  return true;
}

int Bad(const char* what, const char* value) {
  std::fprintf(stderr, "simulate: bad %s '%s'\n%s", what, value ? value : "", kUsage);
  return 2;
}

int SimulateFile(int argc, char** argv) {
  sim::SimOptions o;
  const char* out = nullptr;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long n = 0;
    auto take = [&]() { ++i; };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--size") {
      unsigned w = 0, h = 0;
      char tail;
      if (value == nullptr || std::sscanf(value, "%ux%u%c", &w, &h, &tail) != 2)
        return Bad("size", value);
      o.width = w;
      o.height = h;
      take();
    } else if (arg == "--fps") {
      if (!ParseUnsigned(value, 60, &n)) return Bad("frame rate", value);
      o.fps = static_cast<uint32_t>(n);
      take();
    } else if (arg == "--seconds") {
      if (!ParseUnsigned(value, 3600, &n)) return Bad("length", value);
      o.seconds = static_cast<uint32_t>(n);
      take();
    } else if (arg == "--sample-rate") {
      if (!ParseUnsigned(value, 48000, &n)) return Bad("sample rate", value);
      o.sample_rate = static_cast<uint32_t>(n);
      take();
    } else if (arg == "--start") {
      if (value == nullptr || !ParseStart(value, &o.start)) return Bad("start time", value);
      take();
    } else if (arg == "--group-key") {
      if (!ParseUnsigned(value, 255, &n)) return Bad("group key", value);
      o.group_key = static_cast<uint8_t>(n);
      take();
    } else if (arg == "--gsensor-levels") {
      unsigned x = 0, y = 0, z = 0;
      char tail;
      if (value == nullptr || std::sscanf(value, "%u,%u,%u%c", &x, &y, &z, &tail) != 3 || x > 255 ||
          y > 255 || z > 255)
        return Bad("G-sensor levels", value);
      o.gsensor_levels = {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                          static_cast<uint8_t>(z)};
      take();
    } else if (arg == "--gps-status") {
      if (value == nullptr || std::strlen(value) != 1) return Bad("GPS status", value);
      o.gps_status = value[0];
      take();
    } else if (arg == "--seed") {
      char* end = nullptr;
      if (value == nullptr || *value == '\0' || value[0] == '-') return Bad("seed", value);
      o.seed = std::strtoull(value, &end, 10);
      if (*end != '\0') return Bad("seed", value);
      take();
    } else if (arg == "--quantiser") {
      if (!ParseUnsigned(value, 31, &n)) return Bad("quantiser", value);
      o.quantiser = static_cast<int>(n);
      take();
    } else if (arg == "--user-data") {
      unsigned sec = 0, len = 32;
      char tail;
      if (value == nullptr) return Bad("user data", value);
      const int got = std::sscanf(value, "%u:%u%c", &sec, &len, &tail);
      if ((got != 1 && got != 2) || len > 65535) return Bad("user data", value);
      o.user_data.push_back({sec, static_cast<uint16_t>(len)});
      take();
    } else if (arg == "--no-index") {
      o.write_index = false;
    } else if (arg == "--zero-frames") {
      o.zero_total_frames = true;
    } else if (arg == "--no-header") {
      o.write_header_chunk = false;
    } else if (arg == "--header-size") {
      if (!ParseUnsigned(value, 4096, &n)) return Bad("header size", value);
      o.header_chunk_size = static_cast<uint32_t>(n);
      take();
    } else if (arg == "--resolution-code") {
      if (!ParseUnsigned(value, 255, &n)) return Bad("resolution code", value);
      o.resolution_code = static_cast<int>(n);
      take();
    } else if (arg == "--size-mib") {
      if (!ParseUnsigned(value, 65535, &n)) return Bad("size", value);
      o.size_mib = static_cast<int>(n);
      take();
    } else if (!arg.empty() && arg[0] == '-') {
      return Bad("option", argv[i]);
    } else if (out == nullptr) {
      out = argv[i];
    } else {
      return Bad("extra argument", argv[i]);
    }
  }
  if (out == nullptr) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  sim::SimRecording rec;
  std::string error;
  if (!sim::WriteSimRecording(o, out, &rec, &error)) {
    std::fprintf(stderr, "simulate: %s: %s\n", out, error.c_str());
    return 1;
  }
  std::printf("%s: %ux%u, %u fps, %u s, %u frames, %u Hz IMA ADPCM, %llu bytes\n", out, o.width,
              o.height, o.fps, o.seconds, rec.frames, o.sample_rate,
              static_cast<unsigned long long>(rec.file_size));
  return 0;
}

}  // namespace

int RunSimulate(int argc, char** argv) {
  if (argc >= 1 && std::strcmp(argv[0], "file") == 0) return SimulateFile(argc - 1, argv + 1);
  if (argc >= 1 && std::strcmp(argv[0], "card") == 0) return RunSimulateCard(argc - 1, argv + 1);
  std::fputs(kUsage, argc >= 1 && std::strcmp(argv[0], "--help") == 0 ? stdout : stderr);
  return argc >= 1 && std::strcmp(argv[0], "--help") == 0 ? 0 : 2;
}

}  // namespace trackette::cli
