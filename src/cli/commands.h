// The subcommands of trackette-cli. Each takes the arguments after its own name and returns the
// process exit status.
#pragma once

#include <string>

namespace trackette::cli {

int RunInfo(int argc, char** argv);
int RunExport(int argc, char** argv);
int RunCard(int argc, char** argv);
// The drive table: removable devices and named card images.
int RunDrives(int argc, char** argv);
// The card services of the tool box (password, check-password, timezone, settings, firmware,
// speedtest), reached through `card`.
bool IsCardToolCommand(const std::string& sub);
int RunCardTool(const std::string& sub, int argc, char** argv);
int RunSimulate(int argc, char** argv);
// simulate card: a card image filled as the recorder fills a card.
int RunSimulateCard(int argc, char** argv);
int RunPlay(int argc, char** argv);
// KML files of the recordings' GPS tracks, or of the card's GPS log.
int RunKml(int argc, char** argv);
// The trips of the list (one per group) with their figures and driving events, or the events.
int RunTrips(int argc, char** argv);
int RunEvents(int argc, char** argv);
// A span of the list as an MP4 clip (H.264 and AAC), optionally with a head-up display.
int RunClip(int argc, char** argv);

}  // namespace trackette::cli
