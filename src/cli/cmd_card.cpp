// trackette-cli card: the subcommands that change a card or run a job on it (format, unformat,
// the tool box services, repair, delete, unlock, backup); the listings are handed on.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "card/card_write_guard.h"
#include "cli/card_cli.h"
#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "devtools/card_format.h"
#include "platform/drive_table.h"

namespace trackette::cli {
namespace {

// Asks on standard error and reads one line; without a terminal it declines at once instead of
// waiting on piped input. Only "y", "Y" or "yes" count as yes, so an empty line or anything else
// declines.
bool Confirm(const std::string& question) {
  std::fprintf(stderr, "%s [y/N] ", question.c_str());
  if (!::isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "\ncard: not confirmed (no terminal); add --yes to go ahead\n");
    return false;
  }
  std::string answer;
  std::getline(std::cin, answer);
  return answer == "y" || answer == "Y" || answer == "yes";
}

// Serves both format and unformat: it picks the drive, checks the write guard, asks, then runs the
// job with progress. It returns 2 when no drive is chosen, 1 on refusal, on a declined question or
// on failure, and 0 on success.
int Format(const CardArgs& args, bool unformat) {
  const auto table = BuildCardTable(args);
  const DriveEntry* drive = ChooseCardDrive(*table, args);
  if (drive == nullptr) return 2;
  if (const std::string refusal = WriteRefusal(*drive, args.force); !refusal.empty()) {
    std::fprintf(stderr, "card: refused: %s\n", refusal.c_str());
    // Asking again with force set tells whether --force would lift this refusal. The hint is
    // printed only then, so a refusal that force cannot override gets no such advice.
    if (!args.force && WriteRefusal(*drive, true).empty())
      std::fprintf(stderr, "card: add --force to overwrite it\n");
    return 1;
  }
  const std::string what = drive->DisplayLine();
  const std::string question =
      unformat ? "Remove all the data on " + what + " and restore the PC card format?"
               : "Do you want to format " + what + " for the recorder? All data on it is lost.";
  // With --yes the question is skipped; otherwise a declined or unanswerable question stops the
  // command before anything is written.
  if (!args.yes && !Confirm(question)) return 1;
  // Starting at -1 lets the first report print, even 0%.
  int last = -1;
  auto progress = [&](int percent) {
    // Repeated percents are dropped, so the carriage-return line is redrawn only when the number
    // changes.
    if (percent == last) return;
    last = percent;
    std::fprintf(stderr, "\r%s: %3d%%", unformat ? "unformat" : "format", percent);
    if (percent >= 100) std::fprintf(stderr, "\n");
  };
  // Another process may have taken the card since the check above.
  auto refused = [&](int error) {
    // Only the in-use and target-refused codes are put down to the write guard; any other code
    // falls through to the failure messages below.
    if (error != kCardInUse && error != kCardTargetRefused) return false;
    std::fprintf(stderr, "card: refused: %s\n", WriteRefusal(*drive, args.force).c_str());
    return true;
  };
  if (unformat) {
    int error = 0;
    if (!RemoveCardFormat(drive->letter, progress, args.force, &error)) {
      if (refused(error)) return 1;
      std::fprintf(stderr, "\ncard: Remove format failed.\n");
      return 1;
    }
    std::printf("Remove format finished. Please remove the SD card, and then re-plug it in.\n");
    return 0;
  }
  int error = 0;
  if (!FormatCard(drive->letter, BuildPcVolumeImage(), progress, &error, args.force)) {
    if (refused(error)) return 1;
    // There is no else here, so a card that is too small gets this line and then the general
    // failure line as well.
    if (error == kCardTooSmall)
      std::fprintf(stderr, "\ncard: The card capacity can't be less than 2G !!\n");
    std::fprintf(stderr, "\ncard: Format failed. Please make sure your SD Card is UNLocked !!\n");
    return 1;
  }
  std::printf("Format finished. Please remove the SD card, and then re-plug it in.\n");
  return 0;
}

}  // namespace

void RegisterCardFormatCommands(CLI::App& program, CommandAction* action) {
  CLI::App* card = CardCommand(program);
  // Each pass registers one of the two commands with its own CardArgs, so their options never
  // write into the same fields.
  for (const bool unformat : {false, true}) {
    auto args = std::make_shared<CardArgs>();
    CLI::App* command =
        unformat
            ? AddCommand(*card, "unformat",
                         "Remove the recorder's format and restore the PC card format",
                         "card unformat E")
            : AddCommand(*card, "format", "Format a card for the recorder; all data on it is lost",
                         "card format --yes card.img");
    // The drive help and the rule about what is written come first, ahead of whatever footer the
    // command already had.
    command->footer(std::string(kDriveHelp) +
                    " Nothing is written to a drive that is mounted, or that holds another file "
                    "system than FAT or exFAT unless --force is given.\n\n" +
                    command->get_footer());
    AddCardArguments(command, args.get());
    AddYesOption(command, &args->yes, "the card is overwritten");
    AddForceOption(command, &args->force);
    // unformat is captured by value, so each action keeps the flag of the command it was
    // registered with.
    SetAction(command, action, args, [unformat](const CardArgs& a) { return Format(a, unformat); });
  }
}

}  // namespace trackette::cli
