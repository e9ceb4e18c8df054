// The background jobs on the command line: card repair, delete and unlock, and the KML exports.
// Each runs the job through the flat interface and follows its messages to the end.
#pragma once

#include <cstdint>
#include <string>

namespace trackette::cli {

// A card subcommand that runs a job on chosen groups of the card's list.
struct CardJobCommand {
  const char* name;  // "repair"
  int32_t kind;      // job kind
  bool confirm;      // asks before it changes the card, unless --yes
  const char* help;
};

// The card jobs; a new one is one more row here.
const CardJobCommand* FindCardJobCommand(const std::string& sub);
const char* CardJobUsage();
int RunCardJob(const CardJobCommand& command, int argc, char** argv);

}  // namespace trackette::cli
