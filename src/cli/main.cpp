// trackette-cli: the headless twin of the desktop program.
#include <cstdio>
#include <cstring>

#include "cli/commands.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int, char**);
  const char* help;
};

constexpr Command kCommands[] = {
    {"info", &trackette::cli::RunInfo,
     "info [--json] FILE...   container, stream and recorder facts"},
    {"export", &trackette::cli::RunExport,
     "export gpx|kml|csv|iq FILE... [-o OUT]   GPS track, G-sensor or image-quality data"},
    {"drives", &trackette::cli::RunDrives,
     "drives [--json] [--card FILE]...   the card drives: removable devices and card images"},
    {"card", &trackette::cli::RunCard,
     "card list|gpslog|format|unformat|password|check-password|timezone|settings|firmware|"
     "speedtest|repair|delete|unlock ...   recordings, GPS log, format, password, settings, "
     "firmware, speed test, group repair, delete and unlock"},
    {"simulate", &trackette::cli::RunSimulate,
     "simulate file|card [options] OUT   write a recording, or fill a card image, as the recorder "
     "does"},
    {"kml", &trackette::cli::RunKml,
     "kml SOURCE...|--card DRIVE|IMAGE [--password P] --out DIR [--groups 1,3|--all] [--gpslog] "
     "[--json]   KML files of the GPS tracks, one per group (or per day of the card's GPS log)"},
    {"trips", &trackette::cli::RunTrips,
     "trips SOURCE...|--card DRIVE|IMAGE [--json] [--braking G] [--acceleration G] [--cornering G] "
     "[--impact G] [--overspeed KMH]   trips (groups) with distance, speeds and driving events"},
    {"events", &trackette::cli::RunEvents,
     "events SOURCE...|--card DRIVE|IMAGE [--json] [limits as trips]   the driving events alone"},
    {"clip", &trackette::cli::RunClip,
     "clip SOURCE...|--card DRIVE|IMAGE --from TIME --to TIME [--camera 1|2|both] [--hud] "
     "-o OUT.mp4   a span of the list as an MP4 clip (H.264 + AAC)"},
    {"play", &trackette::cli::RunPlay,
     "play SOURCE...|--card DRIVE|IMAGE [--speed 0..8] [--display 0|1|2] [--seconds N] "
     "[--dump-frames DIR] [--messages|--json]"
     "   play headlessly: a line per second of media (or the engine messages), then a summary"},
};

void Usage(std::FILE* out) {
  std::fprintf(out, "usage: trackette-cli COMMAND [ARGS]\n\ncommands:\n");
  for (const Command& c : kCommands)
    std::fprintf(out, "  %s\n", c.help);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    Usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "trackette-cli: unknown command '%s'\n", argv[1]);
  Usage(stderr);
  return 2;
}
