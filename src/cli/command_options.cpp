// The shared pieces of the commands' registrations.
#include "cli/command_options.h"

namespace trackette::cli {

const char* const kDriveHelp =
    "DRIVE is a drive number (0-9), a letter (E or E:) or a device in the drive table (see "
    "'trackette-cli drives'); IMAGE is a card image file.";

CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& description,
                     const std::string& example) {
  CLI::App* command = parent.add_subcommand(name, description);
  command->footer("Example:\n  " + std::string(kProgramName) + " " + example);
  return command;
}

namespace {

CLI::App* GroupCommand(CLI::App& program, const std::string& name, const std::string& description,
                       const std::string& example) {
  const auto existing = program.get_subcommands([&](CLI::App* c) { return c->get_name() == name; });
  if (!existing.empty()) return existing.front();
  CLI::App* group = AddCommand(program, name, description, example);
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
  command->add_option("-o,--out", *out, what)->type_name("PATH");
}

void AddDriveArgument(CLI::App* command, std::string* drive) {
  command->add_option("DRIVE", *drive, "the card drive or card image")->type_name("DRIVE|IMAGE");
}

}  // namespace trackette::cli
