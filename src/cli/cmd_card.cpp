// trackette-cli drives, and trackette-cli card: the recordings of a card, its GPS log, card format
// and unformat, and the tool box services.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "card/card_write_guard.h"
#include "cli/card_cli.h"
#include "cli/commands.h"
#include "cli/drive_args.h"
#include "cli/job_cli.h"
#include "cli/json_output.h"
#include "devtools/card_format.h"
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

bool ParseArgs(int argc, char** argv, CardArgs* args, const char* usage) {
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

const char* KindName(DriveKind kind) {
  return kind == DriveKind::kDevice ? "device" : "image";
}

}  // namespace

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
    std::fprintf(stderr, "card: name one drive or card image\n%s", kUsage);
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

namespace {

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

int Format(const CardArgs& args, bool unformat) {
  const auto table = BuildCardTable(args);
  const DriveEntry* drive = ChooseCardDrive(*table, args);
  if (drive == nullptr) return 2;
  if (const std::string refusal = WriteRefusal(*drive, args.force); !refusal.empty()) {
    std::fprintf(stderr, "card: refused: %s\n", refusal.c_str());
    if (!args.force && WriteRefusal(*drive, true).empty())
      std::fprintf(stderr, "card: add --force to overwrite it\n");
    return 1;
  }
  const std::string what = drive->DisplayLine();
  const std::string question =
      unformat ? "Remove all the data on " + what + " and restore the PC card format?"
               : "Do you want to format " + what + " for the recorder? All data on it is lost.";
  if (!args.yes && !Confirm(question)) return 1;
  int last = -1;
  auto progress = [&](int percent) {
    if (percent == last) return;
    last = percent;
    std::fprintf(stderr, "\r%s: %3d%%", unformat ? "unformat" : "format", percent);
    if (percent >= 100) std::fprintf(stderr, "\n");
  };
  // Another process may have taken the card since the check above.
  auto refused = [&](int error) {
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
    if (error == kCardTooSmall)
      std::fprintf(stderr, "\ncard: The card capacity can't be less than 2G !!\n");
    std::fprintf(stderr, "\ncard: Format failed. Please make sure your SD Card is UNLocked !!\n");
    return 1;
  }
  std::printf("Format finished. Please remove the SD card, and then re-plug it in.\n");
  return 0;
}

}  // namespace

int RunDrives(int argc, char** argv) {
  CardArgs args;
  if (argc >= 1 && (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0)) {
    std::fputs(kDrivesUsage, stdout);
    return 0;
  }
  if (!ParseArgs(argc, argv, &args, kDrivesUsage)) return 2;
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

int RunCard(int argc, char** argv) {
  if (argc < 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string sub = argv[0];
  CardArgs args;
  if (sub == "--help" || sub == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (IsCardToolCommand(sub)) return RunCardTool(sub, argc - 1, argv + 1);
  if (const CardJobCommand* job = FindCardJobCommand(sub))
    return RunCardJob(*job, argc - 1, argv + 1);
  if (sub != "list" && sub != "gpslog" && sub != "format" && sub != "unformat") {
    std::fprintf(stderr, "card: unknown subcommand '%s'\n%s", sub.c_str(), kUsage);
    return 2;
  }
  if (!ParseArgs(argc - 1, argv + 1, &args, kUsage)) return 2;
  if (sub == "list") return ListCardRecordings(args);
  if (sub == "gpslog") return ListCardGpsLog(args);
  return Format(args, sub == "unformat");
}

}  // namespace trackette::cli
