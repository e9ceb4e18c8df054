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
#include "cli/commands.h"
#include "cli/drive_args.h"
#include "cli/json_output.h"
#include "platform/drive_table.h"

namespace trackette::cli {
namespace {

constexpr const char* kUsage =
    "usage: trackette-cli card list [--json] DRIVE|IMAGE\n"
    "       trackette-cli card gpslog [--json] DRIVE|IMAGE\n"
    "       trackette-cli card format [--yes] [--force] DRIVE|IMAGE\n"
    "       trackette-cli card unformat [--yes] [--force] DRIVE|IMAGE\n"
    "       trackette-cli card password|check-password|timezone|settings|firmware|speedtest ...\n"
    "             (see 'trackette-cli card password --help')\n"
    "       trackette-cli card repair|delete|unlock DRIVE|IMAGE [--groups 1,3|--all] ...\n"
    "DRIVE is a drive number (0-9), a letter (E or E:) or a device in the drive table (see\n"
    "'trackette-cli drives'); IMAGE is a card image file. --card FILE adds card images to the\n"
    "table. Nothing is written to a drive that is mounted, or that holds another file system\n"
    "than FAT or exFAT unless --force is given.\n";

constexpr const char* kDrivesUsage = "usage: trackette-cli drives [--json] [--card FILE]...\n";

const char* KindName(DriveKind kind) {
  return kind == DriveKind::kDevice ? "device" : "image";
}

}  // namespace

const char* CardUsage() {
  return kUsage;
}

bool ParseCardArgs(int argc, char** argv, CardArgs* args, const char* usage) {
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--json") {
      args->json = true;
    } else if (a == "--yes") {
      args->yes = true;
    } else if (a == "--force") {
      args->force = true;
    } else if (a == "--card" && i + 1 < argc) {
      args->cards.emplace_back(argv[++i]);
    } else if (a.rfind("--", 0) != 0 && args->drive.empty()) {
      args->drive = a;
    } else {
      std::fprintf(stderr, "unexpected argument '%s'\n%s", a.c_str(), usage);
      return false;
    }
  }
  return true;
}

std::shared_ptr<const DriveTable> BuildCardTable(const CardArgs& args) {
  DriveScanOptions options;
  options.named = CardImagesFromEnvironment();
  options.named.insert(options.named.end(), args.cards.begin(), args.cards.end());
  if (!args.drive.empty() && NamesAPath(args.drive)) options.named.emplace_back(args.drive);
  auto table = std::make_shared<const DriveTable>(DriveTable::Scan(options));
  SetCurrentDriveTable(table);
  return table;
}

const DriveEntry* ChooseCardDrive(const DriveTable& table, const CardArgs& args) {
  for (const auto& [path, reason] : table.Refused())
    std::fprintf(stderr, "card: %s refused: %s\n", path.c_str(), reason.c_str());
  if (args.drive.empty() && args.cards.size() != 1) {
    std::fprintf(stderr, "card: name one drive or card image\n%s", CardUsage());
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

std::string WriteRefusal(const DriveEntry& drive, bool force) {
  CardWriteGuard guard;
  if (guard.ForWrite(drive, force) == 0) return {};
  return guard.Refusal();
}

int RunDrives(int argc, char** argv) {
  CardArgs args;
  if (argc >= 1 && (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0)) {
    std::fputs(kDrivesUsage, stdout);
    return 0;
  }
  if (!ParseCardArgs(argc, argv, &args, kDrivesUsage)) return 2;
  if (!args.drive.empty()) {
    std::fprintf(stderr, "drives: unexpected argument '%s'\n%s", args.drive.c_str(), kDrivesUsage);
    return 2;
  }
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

bool IsCardListing(const std::string& sub) {
  return sub == "list" || sub == "gpslog";
}

int RunCardListing(const std::string& sub, int argc, char** argv) {
  CardArgs args;
  if (!ParseCardArgs(argc, argv, &args, kUsage)) return 2;
  return sub == "list" ? ListCardRecordings(args) : ListCardGpsLog(args);
}

}  // namespace trackette::cli
