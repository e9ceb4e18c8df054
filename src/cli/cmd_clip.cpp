// trackette-cli clip: a span of the list as an MP4 file (H.264 and AAC), optionally with the
// head-up display burnt in.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/list_session.h"
#include "engine/clip_export.h"
#include "engine/clip_span.h"
#include "engine/media_play_ctrl.h"
#include "format/recording_groups.h"

namespace trackette::cli {
namespace {

constexpr const char* kClipUsage =
    "usage: trackette-cli clip SOURCE...|--card DRIVE|IMAGE [--password P] --from TIME --to TIME\n"
    "                          [--camera 1|2|both] [--hud] [--threads N] [--json] -o OUT.mp4\n"
    "TIME: 'YYYY-MM-DD HH:MM:SS[.fff]' (local time), 'HH:MM:SS[.fff]' on the list's first day,\n"
    "or seconds from the start of the list. The span may cross recordings; it is cut at the\n"
    "frames. --hud burns in date and time, speed and a G-force dot.\n";

struct ClipArgs {
  std::string drive;
  std::string password;
  std::vector<std::string> sources;
  std::string from;
  std::string to;
  std::string out;
  ClipCamera camera = ClipCamera::kBoth;
  bool hud = false;
  bool json = false;
  int threads = 2;
};

// The command's options, all read here.
bool ParseClipArgs(int argc, char** argv, ClipArgs* a) {
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--hud") {
      a->hud = true;
    } else if (arg == "--json") {
      a->json = true;
    } else if (arg == "--card" && has_value) {
      a->drive = argv[++i];
    } else if (arg == "--password" && has_value) {
      a->password = argv[++i];
    } else if (arg == "--from" && has_value) {
      a->from = argv[++i];
    } else if (arg == "--to" && has_value) {
      a->to = argv[++i];
    } else if ((arg == "-o" || arg == "--out") && has_value) {
      a->out = argv[++i];
    } else if (arg == "--threads" && has_value) {
      a->threads = std::atoi(argv[++i]);
      if (a->threads < 1 || a->threads > 16) {
        std::fprintf(stderr, "bad --threads: 1..16\n");
        return false;
      }
    } else if (arg == "--camera" && has_value) {
      const std::string v = argv[++i];
      if (v == "1") {
        a->camera = ClipCamera::kFirst;
      } else if (v == "2") {
        a->camera = ClipCamera::kSecond;
      } else if (v == "both") {
        a->camera = ClipCamera::kBoth;
      } else {
        std::fprintf(stderr, "bad --camera '%s': 1, 2 or both\n", v.c_str());
        return false;
      }
    } else if (arg.rfind("-", 0) != 0) {
      a->sources.push_back(arg);
    } else {
      std::fprintf(stderr, "unexpected argument '%s'\n%s", arg.c_str(), kClipUsage);
      return false;
    }
  }
  if (a->drive.empty() == a->sources.empty() || a->from.empty() || a->to.empty() ||
      a->out.empty()) {
    std::fputs(kClipUsage, stderr);
    return false;
  }
  return true;
}

}  // namespace

int RunClip(int argc, char** argv) {
  ClipArgs a;
  if (!ParseClipArgs(argc, argv, &a)) return 2;
  ListSession session;
  if (!a.drive.empty() ? !session.OpenCard(a.drive, a.password) : !session.OpenFiles(a.sources)) {
    std::fprintf(stderr, "clip: no recordings found\n");
    return 1;
  }
  const double list_start = static_cast<double>(TimesOf(session.Player().Entries().front()).start);
  const std::optional<double> from = ParseClipTime(a.from, list_start);
  const std::optional<double> to = ParseClipTime(a.to, list_start);
  if (!from || !to) {
    std::fprintf(stderr, "clip: bad time '%s'\n%s", (!from ? a.from : a.to).c_str(), kClipUsage);
    return 2;
  }
  ClipRequest request;
  request.from = *from;
  request.to = *to;
  request.camera = a.camera;
  request.hud = a.hud;
  request.out = a.out;
  request.threads = a.threads;
  // The codec libraries' own chatter stays out of the command's output; their errors remain.
  av_log_set_level(AV_LOG_ERROR);
  ClipResult result;
  const bool interactive = !a.json && isatty(fileno(stderr));
  const ClipProgress progress = [&](uint32_t done, uint32_t total) {
    if (interactive && (done % 15 == 0 || done == total)) {
      std::fprintf(stderr, "\rclip: %u/%u frames", done, total);
      if (done == total) std::fputc('\n', stderr);
    }
    return true;
  };
  if (!ExportClip(session.Player(), request, progress, &result)) {
    std::fprintf(stderr, "clip: %s\n", result.error.c_str());
    return 1;
  }
  if (a.json) {
    PrintJson({{"out", a.out},
               {"frames", result.frames},
               {"repeated", result.repeated},
               {"width", result.width},
               {"height", result.height},
               {"fps", result.fps},
               {"sample_rate", result.sample_rate}});
  } else {
    std::printf("%s: %u frames, %dx%d at %d fps%s\n", a.out.c_str(), result.frames, result.width,
                result.height, result.fps, result.sample_rate > 0 ? ", AAC sound" : "");
  }
  return 0;
}

}  // namespace trackette::cli
