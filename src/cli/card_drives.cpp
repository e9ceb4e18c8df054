// trackette-cli drives and the card listings (card list, card gpslog), with the drive table and
// the argument handling every card subcommand shares. Nothing here decodes or plays, so the
// light front of the command line (front/front_main.cpp) carries it without the media libraries.
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "card/card_write_guard.h"
#include "cli/card_cli.h"
#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/drive_args.h"
#include "cli/json_output.h"
#include "platform/drive_table.h"

namespace trackette::cli {
namespace {

// Any kind other than kDevice is reported as an image.
const char* KindName(DriveKind kind) {
  return kind == DriveKind::kDevice ? "device" : "image";
}

}  // namespace

void AddCardArguments(CLI::App* command, CardArgs* args) {
  AddDriveArgument(command, &args->drive);
  AddCardImagesOption(command, &args->cards);
}

// Named paths are gathered in this order: TRACKETTE_CARDS, then the --card images, then a DRIVE
// that NamesAPath accepts. Any other DRIVE is only looked up in the table later. The table becomes
// the current one, so RawDevice's drive and volume opens resolve against it.
std::shared_ptr<const DriveTable> BuildCardTable(const CardArgs& args) {
  DriveScanOptions options;
  options.named = CardImagesFromEnvironment();
  options.named.insert(options.named.end(), args.cards.begin(), args.cards.end());
  if (!args.drive.empty() && NamesAPath(args.drive)) options.named.emplace_back(args.drive);
  auto table = std::make_shared<const DriveTable>(DriveTable::Scan(options));
  SetCurrentDriveTable(table);
  return table;
}

// Refused paths are reported on every call, even a successful one. DRIVE wins over --card, and
// without DRIVE exactly one --card is needed, so two images and no DRIVE print the usage hint and
// return null.
const DriveEntry* ChooseCardDrive(const DriveTable& table, const CardArgs& args) {
  for (const auto& [path, reason] : table.Refused())
    std::fprintf(stderr, "card: %s refused: %s\n", path.c_str(), reason.c_str());
  if (args.drive.empty() && args.cards.size() != 1) {
    std::fprintf(stderr, "card: name one drive or card image (see 'trackette-cli card --help')\n");
    return nullptr;
  }
  const DriveEntry* entry =
      !args.drive.empty() ? table.Find(args.drive) : table.ByPath(args.cards.front());
  if (entry == nullptr) {
    std::fprintf(stderr, "card: %s is not in the drive table (see 'trackette-cli drives')\n",
                 !args.drive.empty() ? args.drive.c_str() : args.cards.front().c_str());
  }
  return entry;
}

// The guard lives only for this call, so the drive is free again when the text is returned.
std::string WriteRefusal(const DriveEntry& drive, bool force) {
  CardWriteGuard guard;
  if (guard.ForWrite(drive, force) == 0) return {};
  return guard.Refusal();
}

namespace {

// Builds its own table and prints the refusals to stderr. It then prints the entries either as
// JSON, with the letter followed by a colon (E gives "E:"), or as numbered text lines.
int Drives(const CardArgs& args) {
  const auto table = BuildCardTable(args);
  for (const auto& [path, reason] : table->Refused())
    std::fprintf(stderr, "drives: %s refused: %s\n", path.c_str(), reason.c_str());
  if (args.json) {
    nlohmann::json out = nlohmann::json::array();
    for (const DriveEntry& e : table->Entries()) {
      out.push_back({{"number", e.number},
                     {"letter", std::string(1, e.letter) + ":"},
                     {"path", e.path.string()},
                     {"size", e.size},
                     {"description", e.description},
                     {"kind", KindName(e.kind)}});
    }
    PrintJson(out, 2);
    return 0;
  }
  if (table->Entries().empty()) std::printf("no card drives\n");
  for (const DriveEntry& e : table->Entries())
    std::printf("%d  %s\n", e.number, e.DisplayLine().c_str());
  return 0;
}

}  // namespace

void RegisterDrivesCommand(CLI::App& program, CommandAction* action) {
  // The arguments sit in a shared_ptr handed to SetAction, so they outlive this registration and
  // are filled in when the command line is parsed.
  auto args = std::make_shared<CardArgs>();
  CLI::App* command =
      AddCommand(program, "drives",
                 "The card drives: removable devices, and card images named with --card or in "
                 "TRACKETTE_CARDS",
                 "drives --json --card card.img");
  AddJsonOption(command, &args->json);
  AddCardImagesOption(command, &args->cards);
  SetAction(command, action, args, &Drives);
}

void RegisterCardListingCommands(CLI::App& program, CommandAction* action) {
  CLI::App* card = CardCommand(program);
  auto list = std::make_shared<CardArgs>();
  CLI::App* command = AddCommand(*card, "list", "The recordings on a card, numbered by group",
                                 "card list --json E");
  // The drive help goes ahead of the footer that AddCommand set.
  command->footer(std::string(kDriveHelp) + "\n\n" + command->get_footer());
  AddCardArguments(command, list.get());
  AddJsonOption(command, &list->json);
  SetAction(command, action, list, &ListCardRecordings);

  // gpslog gets its own CardArgs, so its options do not mix with those of list.
  auto gpslog = std::make_shared<CardArgs>();
  command = AddCommand(*card, "gpslog", "The fixes of the card's GPS log", "card gpslog card.img");
  command->footer(std::string(kDriveHelp) + "\n\n" + command->get_footer());
  AddCardArguments(command, gpslog.get());
  AddJsonOption(command, &gpslog->json);
  SetAction(command, action, gpslog, &ListCardGpsLog);
}

}  // namespace trackette::cli
