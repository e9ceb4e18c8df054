// trackette-cli as people call it: a light front that runs the commands which never decode or play
// (info, export, drives, card list, card gpslog) itself, and hands every other command line, as
// it is, to trackette-cli-full beside it. The front does not link the decoders, the sound library
// or the font libraries, so the quick commands start without loading them.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/card_cli.h"
#include "cli/commands.h"

namespace {

// The full program's file name; it lies in the front's own folder.
constexpr const char* kFullProgram = "trackette-cli-full";

int RunCardFront(int argc, char** argv) {
  return trackette::cli::RunCardListing(argv[0], argc - 1, argv + 1);
}

struct FrontCommand {
  const char* name;
  const char* sub;  // null: any; else the first argument must be this subcommand
  int (*run)(int, char**);
};

constexpr FrontCommand kFrontCommands[] = {
    {"info", nullptr, &trackette::cli::RunInfo},
    {"export", nullptr, &trackette::cli::RunExport},
    {"drives", nullptr, &trackette::cli::RunDrives},
    {"card", "list", &RunCardFront},
    {"card", "gpslog", &RunCardFront},
};

const FrontCommand* FindFrontCommand(int argc, char** argv) {
  if (argc < 2) return nullptr;
  for (const FrontCommand& c : kFrontCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    if (c.sub == nullptr) return &c;
    if (argc >= 3 && std::strcmp(argv[2], c.sub) == 0) return &c;
  }
  return nullptr;
}

std::filesystem::path FullProgramPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self.parent_path() / kFullProgram;
}

}  // namespace

int main(int argc, char** argv) {
  if (const FrontCommand* c = FindFrontCommand(argc, argv)) return c->run(argc - 2, argv + 2);
  const std::filesystem::path full = FullProgramPath();
  if (!full.empty()) ::execv(full.c_str(), argv);
  std::fprintf(stderr, "trackette-cli: %s cannot be started: %s\n",
               full.empty() ? kFullProgram : full.c_str(), std::strerror(errno));
  return 127;
}
