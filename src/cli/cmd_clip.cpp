// trackette-cli clip: a span of the list as an MP4 file (H.264 and AAC), optionally with the
// head-up display burnt in.
#include <unistd.h>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/list_session.h"
#include "engine/clip_export.h"
#include "engine/clip_span.h"
#include "engine/media_play_ctrl.h"
#include "format/recording_groups.h"

namespace trackette::cli {
namespace {

// The accepted time forms are stated once here and used twice: in the help of --from and in the
// message for a time that does not parse.
constexpr const char* kTimeHelp =
    "TIME is 'YYYY-MM-DD HH:MM:SS[.fff]' (local time), 'HH:MM:SS[.fff]' on the list's first day, "
    "or seconds from the start of the list";

// CLI11 fills these fields while it parses the options added by AddClipOptions, and RunClip reads
// them. RegisterClipCommand holds them in a shared_ptr, which keeps them alive until the action
// runs. The defaults are both cameras, no HUD, text output and two encoder threads.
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

// Only the exact strings "1", "2" and "both" are accepted. Any other value returns false and
// leaves *camera unchanged, for example "0", "Both" or an empty string.
bool ParseCamera(const std::string& value, ClipCamera* camera) {
  if (value == "1") {
    *camera = ClipCamera::kFirst;
  } else if (value == "2") {
    *camera = ClipCamera::kSecond;
  } else if (value == "both") {
    *camera = ClipCamera::kBoth;
  } else {
    return false;
  }
  return true;
}

void AddClipOptions(CLI::App* command, ClipArgs* a) {
  command->add_option("SOURCE", a->sources, "recordings or folders of recordings");
  AddCardOption(command, &a->drive);
  AddPasswordOption(command, &a->password);
  // Both ends are kept as raw text at parse time. They can be turned into seconds only in RunClip,
  // after the list is open, because two of the forms count from the list's start.
  command->add_option("--from", a->from, std::string("where the clip starts; ") + kTimeHelp)
      ->type_name("TIME")
      ->required();
  command->add_option("--to", a->to, "where the clip ends (TIME as for --from)")
      ->type_name("TIME")
      ->required();
  // The camera is checked while the options are parsed. A bad value therefore fails the parse, and
  // RunClip always sees one of the three enum values.
  AddParsedOption(command, "--camera", "--camera", "1|2|both",
                  "the camera of a two-camera recording, or both side by side (default both)",
                  [a](const std::string& value) { return ParseCamera(value, &a->camera); });
  command->add_flag("--hud", a->hud, "burn in date and time, speed and a G-force dot");
  // CLI::Range(1, 16) rejects any other count while the options are parsed, so the request never
  // carries zero or a negative number of threads.
  command->add_option("--threads", a->threads, "encoder threads (default 2)")
      ->type_name("N")
      ->check(CLI::Range(1, 16));
  AddJsonOption(command, &a->json);
  AddOutOption(command, &a->out, "the MP4 file to write");
  // AddOutOption leaves the option optional, and the export command uses it that way. A clip
  // cannot be written to standard output, so --out is made required here.
  command->get_option("--out")->required();
}

int RunClip(const ClipArgs& a) {
  // The two emptiness tests are equal when both a card and recordings were named, or when neither
  // was. Both cases are usage errors with exit status 2.
  if (a.drive.empty() == a.sources.empty()) {
    std::fprintf(stderr,
                 "clip: name recordings or a card with --card, not both (see 'trackette-cli clip "
                 "--help')\n");
    return 2;
  }
  ListSession session;
  // On failure the list has no entries. This check must come first because the next line reads
  // Entries().front().
  if (!session.OpenList(a.drive, a.password, a.sources)) {
    std::fprintf(stderr, "clip: no recordings found\n");
    return 1;
  }
  // The start time of the first entry in the list is the base for the relative forms. For example,
  // "--from 90" ends up 90 seconds after this value, and "HH:MM:SS" is placed on the day that
  // holds it.
  const double list_start = static_cast<double>(TimesOf(session.Player().Entries().front()).start);
  const std::optional<double> from = ParseClipTime(a.from, list_start);
  const std::optional<double> to = ParseClipTime(a.to, list_start);
  if (!from || !to) {
    // When both times are bad, only --from is named, because the test picks the first bad value.
    std::fprintf(stderr, "clip: bad time '%s': %s\n", (!from ? a.from : a.to).c_str(), kTimeHelp);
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
  // The carriage-return progress line is drawn only when stderr is a terminal and JSON was not
  // asked for. Piped logs and JSON readers never see partial lines.
  const bool interactive = !a.json && isatty(fileno(stderr));
  const ClipProgress progress = [&](uint32_t done, uint32_t total) {
    // The line is redrawn on every 15th frame and on the last one. For 100 frames it shows 15, 30,
    // …, 90 and then 100/100, followed by the closing newline.
    if (interactive && (done % 15 == 0 || done == total)) {
      std::fprintf(stderr, "\rclip: %u/%u frames", done, total);
      if (done == total) std::fputc('\n', stderr);
    }
    // The callback returns true for every frame, whatever was printed.
    return true;
  };
  // On failure, result.error holds the text to print, and the exit status is 1.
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
    // The AAC note appears only when the result has a sample rate above zero.
    std::printf("%s: %u frames, %dx%d at %d fps%s\n", a.out.c_str(), result.frames, result.width,
                result.height, result.fps, result.sample_rate > 0 ? ", AAC sound" : "");
  }
  return 0;
}

}  // namespace

void RegisterClipCommand(CLI::App& program, CommandAction* action) {
  auto args = std::make_shared<ClipArgs>();
  CLI::App* command =
      AddCommand(program, "clip",
                 "A span of the list, across recordings and cut at the frames, as an MP4 clip "
                 "(H.264 and AAC), optionally with a head-up display",
                 "clip ~/Videos/recorder --from 08:15:00 --to 08:16:30 --hud -o crossing.mp4");
  AddClipOptions(command, args.get());
  SetAction(command, action, args, &RunClip);
}

}  // namespace trackette::cli
