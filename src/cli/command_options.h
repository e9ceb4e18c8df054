// The pieces every command's registration uses: the subcommand with its example, and the options
// that several commands share, so that each is spelled and explained the same way everywhere.
// Only the command files include this header (it brings in the parser's headers).
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "engine/driving_events.h"

namespace trackette::cli {

// A command under `parent`, its help ending with one example ("card list E").
CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& description,
                     const std::string& example);

// The `card` command that groups the card subcommands; made on first use, so that the light
// front and the full program each register only the card subcommands they run.
CLI::App* CardCommand(CLI::App& program);

// The `simulate` command that groups `simulate file` and `simulate card`.
CLI::App* SimulateCommand(CLI::App& program);

// Once the line has been parsed and names `command`, *action runs `run` on the parsed `args`.
template <typename Args, typename Run>
void SetAction(CLI::App* command, CommandAction* action, std::shared_ptr<Args> args, Run run) {
  command->callback([action, args, run] { *action = [args, run] { return run(*args); }; });
}

// The options shared by several commands.
void AddJsonOption(CLI::App* command, bool* json);
void AddYesOption(CLI::App* command, bool* yes, const std::string& what);
void AddForceOption(CLI::App* command, bool* force);
// --card FILE, repeatable: card images that join the drive table.
void AddCardImagesOption(CLI::App* command, std::vector<std::filesystem::path>* cards);
// --card DRIVE|IMAGE: the one card a command reads.
void AddCardOption(CLI::App* command, std::string* card);
void AddPasswordOption(CLI::App* command, std::string* password);
// -o, --out PATH.
void AddOutOption(CLI::App* command, std::string* out, const std::string& what);
// The positional DRIVE|IMAGE of the card commands.
void AddDriveArgument(CLI::App* command, std::string* drive);

// The driving-event thresholds of a command line: --settings and the limit options (--braking,
// --acceleration, --cornering, --impact, --overspeed) as given.
struct EventLimitArgs {
  std::string settings;  // empty: the settings file of the desktop program
  std::vector<std::pair<double EventThresholds::*, double>> given;  // in the line's order
};
void AddEventLimitOptions(CLI::App* command, EventLimitArgs* limits);
// The thresholds a command uses: the defaults, over them the [Events] section of the settings
// file, over that the options. A value of the file that is not a number of 0 or more keeps its
// default, with a warning on stderr that names `command` (the desktop program reads the file
// alike).
EventThresholds ResolveEventLimits(const EventLimitArgs& limits, const char* command);

// The explanation of DRIVE shared by the card commands' help.
extern const char* const kDriveHelp;

}  // namespace trackette::cli

namespace trackette::cli {

// An option whose value `parse` reads (bool parse(const std::string&)); a value it refuses stops
// the line with "bad WHAT 'VALUE'".
template <typename Parse>
void AddParsedOption(CLI::App* command, const std::string& name, const std::string& what,
                     const std::string& type, const std::string& help, Parse parse) {
  command
      ->add_option_function<std::string>(
          name,
          [what, parse](const std::string& value) {
            if (!parse(value))
              throw CLI::ValidationError(
                  std::string("bad ").append(what).append(" '").append(value + "'"));
          },
          help)
      ->type_name(type);
}

}  // namespace trackette::cli
