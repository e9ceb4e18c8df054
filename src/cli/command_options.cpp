// The shared pieces of the commands' registrations.
#include "cli/command_options.h"

#include <cstdio>
#include <optional>

#include "engine/event_settings.h"
#include "platform/profile_file.h"

namespace trackette::cli {

const char* const kDriveHelp =
    "DRIVE is a drive number (0-9), a letter (E or E:) or a device in the drive table (see "
    "'trackette-cli drives'); IMAGE is a card image file.";

CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& description,
                     const std::string& example) {
  CLI::App* command = parent.add_subcommand(name, description);
  // The footer prints after the rest of the command's help, and the program name is put before the
  // example, so "card list E" shows as "trackette-cli card list E".
  command->footer("Example:\n  " + std::string(kProgramName) + " " + example);
  return command;
}

namespace {

// Looks for a subcommand of that name first, so several registration functions adding to "card"
// share one group instead of making duplicates; only the first call's description and example are
// kept.
CLI::App* GroupCommand(CLI::App& program, const std::string& name, const std::string& description,
                       const std::string& example) {
  const auto existing = program.get_subcommands([&](CLI::App* c) { return c->get_name() == name; });
  if (!existing.empty()) return existing.front();
  CLI::App* group = AddCommand(program, name, description, example);
  // A group alone does nothing: the line must name exactly one of its subcommands.
  group->require_subcommand(1);
  return group;
}

}  // namespace

CLI::App* CardCommand(CLI::App& program) {
  return GroupCommand(program, "card",
                      "Recordings, GPS log, format, password, settings, firmware, speed test, "
                      "backup, group repair, delete and unlock of a card",
                      "card list E");
}

CLI::App* SimulateCommand(CLI::App& program) {
  return GroupCommand(program, "simulate",
                      "Write a recording, or fill a card image, as the recorder does",
                      "simulate card --groups 2,1 card.img");
}

void AddJsonOption(CLI::App* command, bool* json) {
  command->add_flag("--json", *json, "print the result as JSON");
}

void AddYesOption(CLI::App* command, bool* yes, const std::string& what) {
  command->add_flag("--yes", *yes, "go ahead without asking before " + what);
}

void AddForceOption(CLI::App* command, bool* force) {
  command->add_flag("--force", *force, "overwrite a drive that holds another file system");
}

void AddCardImagesOption(CLI::App* command, std::vector<std::filesystem::path>* cards) {
  // With extra args refused, each --card takes one FILE, so several images need the option
  // repeated and a following positional is not taken into the list.
  command->add_option("--card", *cards, "add a card image file to the drive table (repeatable)")
      ->type_name("FILE")
      ->allow_extra_args(false);
}

void AddCardOption(CLI::App* command, std::string* card) {
  command->add_option("--card", *card, "read the recordings of this card drive or card image")
      ->type_name("DRIVE|IMAGE");
}

void AddPasswordOption(CLI::App* command, std::string* password) {
  command->add_option("--password", *password, "the card's password, when it has one")
      ->type_name("P");
}

void AddOutOption(CLI::App* command, std::string* out, const std::string& what) {
  // -o and --out are one option bound to the same string.
  command->add_option("-o,--out", *out, what)->type_name("PATH");
}

void AddDriveArgument(CLI::App* command, std::string* drive) {
  command->add_option("DRIVE", *drive, "the card drive or card image")->type_name("DRIVE|IMAGE");
}

namespace {

// A threshold of the command line and of the settings file.
struct EventLimit {
  const char* option;
  const char* key;  // in the settings file's [Events] section
  // The member of EventThresholds that this row's option and settings key both set; the option
  // callbacks and ResolveEventLimits identify a limit by it.
  double EventThresholds::*field;
  // The value's type name in the help, G or KMH.
  const char* type;
  const char* help;
};

// One row per threshold; AddEventLimitOptions and ResolveEventLimits both walk this table, so a
// new threshold needs one more row here.
constexpr EventLimit kEventLimits[] = {
    {"--braking", kBrakingKey, &EventThresholds::braking_g, "G",
     "hard braking past this deceleration (default 0.4 g; 0: off)"},
    {"--acceleration", kAccelerationKey, &EventThresholds::acceleration_g, "G",
     "hard acceleration past this (default 0.35 g; 0: off)"},
    {"--cornering", kCorneringKey, &EventThresholds::cornering_g, "G",
     "hard cornering past this sideways acceleration (default 0.4 g; 0: off)"},
    {"--impact", kImpactKey, &EventThresholds::impact_g, "G",
     "an impact past this on any axis (default 1.5 g; 0: off)"},
    {"--overspeed", kOverspeedKey, &EventThresholds::overspeed_kmh, "KMH",
     "a speed limit that counts when exceeded for at least 3 s (default off)"},
};

}  // namespace

void AddEventLimitOptions(CLI::App* command, EventLimitArgs* limits) {
  for (const EventLimit& limit : kEventLimits) {
    // The value must be a number, 0 or more (0 switches the kind off).
    AddParsedOption(command, limit.option, limit.option, limit.type, limit.help,
                    [limits, field = limit.field](const std::string& value) {
                      // A refused value returns false, which AddParsedOption turns into "bad
                      // --braking 'x'"; each accepted value is appended, so a repeated option
                      // leaves one pair per use.
                      const std::optional<double> v = ParseThreshold(value);
                      if (v) limits->given.emplace_back(field, *v);
                      return v.has_value();
                    });
  }
  // A named file must exist (the usual one may be absent: then the defaults hold).
  CLI::Validator existing = CLI::ExistingFile;
  // An empty description keeps the validator's own text out of the option's help.
  existing.description("");
  command
      ->add_option("--settings", limits->settings,
                   "read the thresholds from this file's [Events] section instead of "
                   "$XDG_CONFIG_HOME/trackette/Default_Folder.ini (the desktop program's "
                   "settings; a value there that is not a number keeps its default, with a "
                   "warning); the options above override it")
      ->type_name("FILE")
      ->check(existing);
}

EventThresholds ResolveEventLimits(const EventLimitArgs& limits, const char* command) {
  // SettingsFilePath picks the file from limits.settings; an empty value stands for the desktop
  // program's file.
  const ProfileFile settings(SettingsFilePath(limits.settings));
  std::vector<std::string> unreadable;
  EventThresholds thresholds = ReadEventThresholds(settings, &unreadable);
  // Each key whose value was refused gets one warning, matched back to its table row to name the
  // option's field and default.
  for (const std::string& key : unreadable) {
    for (const EventLimit& limit : kEventLimits) {
      if (key != limit.key) continue;
      bool overridden = false;
      for (const auto& [field, value] : limits.given)
        overridden = overridden || field == limit.field;
      // No warning when the command line also gave that threshold, because the option replaces the
      // file's value anyway.
      if (overridden) continue;
      std::fprintf(stderr,
                   "%s: warning: %s: [%s] %s='%s' is not a number of 0 or more; the default %g "
                   "is used\n",
                   command, settings.Path().c_str(), kEventsSection, limit.key,
                   settings.Read(kEventsSection, limit.key, "").c_str(),
                   EventThresholds{}.*limit.field);
    }
  }
  // Applied after the file and in the line's order, so options win over the file and the last
  // repeat wins: --braking 0.3 --braking 0.5 gives 0.5.
  for (const auto& [field, value] : limits.given)
    thresholds.*field = value;
  return thresholds;
}

}  // namespace trackette::cli
