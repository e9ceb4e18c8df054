// trackette-cli: the headless twin of the desktop program (the full program, with every
// command; the light front in front/ hands it the commands it does not run itself).
#include "cli/command_line.h"
#include "cli/commands.h"

namespace {

// Every command, in the order the help lists them. A new command is one more registration here.
constexpr trackette::cli::CommandRegistration kCommands[] = {
    &trackette::cli::RegisterInfoCommand,         &trackette::cli::RegisterExportCommand,
    &trackette::cli::RegisterDrivesCommand,       &trackette::cli::RegisterCardListingCommands,
    &trackette::cli::RegisterCardFormatCommands,  &trackette::cli::RegisterCardToolCommands,
    &trackette::cli::RegisterCardJobCommands,     &trackette::cli::RegisterSimulateFileCommand,
    &trackette::cli::RegisterSimulateCardCommand, &trackette::cli::RegisterKmlCommand,
    &trackette::cli::RegisterTripCommands,        &trackette::cli::RegisterClipCommand,
    &trackette::cli::RegisterPlayCommand,
};

}  // namespace

int main(int argc, char** argv) {
  return trackette::cli::RunCommandLine(argc, argv, kCommands);
}
