// The commands of trackette-cli. Each lives in its own file and adds itself to the parser through
// its registration function (see command_line.h); main.cpp lists them in the order the help shows.
#pragma once

#include "cli/command_line.h"

namespace trackette::cli {

// Run by the light front as well as the full program.
void RegisterInfoCommand(CLI::App& program, CommandAction* action);
void RegisterExportCommand(CLI::App& program, CommandAction* action);
// The drive table: removable devices and named card images.
void RegisterDrivesCommand(CLI::App& program, CommandAction* action);
// card list, card gpslog.
void RegisterCardListingCommands(CLI::App& program, CommandAction* action);

// Only in the full program.
// card format, card unformat.
void RegisterCardFormatCommands(CLI::App& program, CommandAction* action);
// The tool box's card services: password, check-password, timezone, settings, firmware,
// speedtest.
void RegisterCardToolCommands(CLI::App& program, CommandAction* action);
// The card jobs: backup, repair, delete, unlock.
void RegisterCardJobCommands(CLI::App& program, CommandAction* action);
void RegisterSimulateFileCommand(CLI::App& program, CommandAction* action);
// simulate card: a card image filled as the recorder fills a card.
void RegisterSimulateCardCommand(CLI::App& program, CommandAction* action);
// KML files of the recordings' GPS tracks, or of the card's GPS log.
void RegisterKmlCommand(CLI::App& program, CommandAction* action);
// The trips of the list (one per group) with their figures and driving events, and the events
// alone.
void RegisterTripCommands(CLI::App& program, CommandAction* action);
// A span of the list as an MP4 clip (H.264 and AAC), optionally with a head-up display.
void RegisterClipCommand(CLI::App& program, CommandAction* action);
void RegisterPlayCommand(CLI::App& program, CommandAction* action);

}  // namespace trackette::cli
