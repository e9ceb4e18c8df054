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

#include "cli/command_line.h"
#include "cli/commands.h"

namespace {

// The full program's file name; it lies in the front's own folder.
constexpr const char* kFullProgram = "trackette-cli-full";

struct FrontCommand {
  const char* name;
  const char* sub;  // null: any; else the first argument must be this subcommand
  trackette::cli::CommandRegistration registration;
};

// The full program registers the same commands through the same functions, so both answer
// alike, --help included.
constexpr FrontCommand kFrontCommands[] = {
    {"info", nullptr, &trackette::cli::RegisterInfoCommand},
    {"export", nullptr, &trackette::cli::RegisterExportCommand},
    {"drives", nullptr, &trackette::cli::RegisterDrivesCommand},
    {"card", "list", &trackette::cli::RegisterCardListingCommands},
    {"card", "gpslog", &trackette::cli::RegisterCardListingCommands},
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
  if (const FrontCommand* c = FindFrontCommand(argc, argv)) {
    const trackette::cli::CommandRegistration registration[] = {c->registration};
    return trackette::cli::RunCommandLine(argc, argv, registration);
  }
  const std::filesystem::path full = FullProgramPath();
  if (!full.empty()) ::execv(full.c_str(), argv);
  std::fprintf(stderr, "trackette-cli: %s cannot be started: %s\n",
               full.empty() ? kFullProgram : full.c_str(), std::strerror(errno));
  return 127;
}
