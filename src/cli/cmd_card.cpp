// trackette-cli card: the drive table, the recordings of a card, card format and unformat.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "card/qdisk_system.h"
#include "cli/commands.h"
#include "devtools/card_format.h"
#include "platform/drive_table.h"

namespace trackette::cli {
namespace {

constexpr const char* kUsage =
    "usage: trackette-cli card list [--json] [--card FILE]...\n"
    "       trackette-cli card ls [--json] (--card FILE | DRIVE)\n"
    "       trackette-cli card format [--yes] (--card FILE | DRIVE)\n"
    "       trackette-cli card unformat [--yes] (--card FILE | DRIVE)\n"
    "       trackette-cli card password|check-password|timezone|settings|firmware|speedtest ...\n"
    "             (see 'trackette-cli card password --help')\n"
    "DRIVE is a drive number (0-9), a letter (E or E:) or a path in the drive table.\n";

struct CardArgs {
  bool json = false;
  bool yes = false;
  std::vector<std::filesystem::path> cards;
  std::string drive;
};

bool ParseArgs(int argc, char** argv, CardArgs* args) {
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--json") {
      args->json = true;
    } else if (a == "--yes") {
      args->yes = true;
    } else if (a == "--card" && i + 1 < argc) {
      args->cards.emplace_back(argv[++i]);
    } else if (a.rfind("--", 0) != 0 && args->drive.empty()) {
      args->drive = a;
    } else {
      std::fprintf(stderr, "card: unexpected argument '%s'\n%s", a.c_str(), kUsage);
      return false;
    }
  }
  return true;
}

std::shared_ptr<const DriveTable> BuildTable(const CardArgs& args) {
  DriveScanOptions options;
  options.named = CardImagesFromEnvironment();
  options.named.insert(options.named.end(), args.cards.begin(), args.cards.end());
  auto table = std::make_shared<const DriveTable>(DriveTable::Scan(options));
  SetCurrentDriveTable(table);
  return table;
}

// The one drive a command acts on: the named image or the DRIVE argument, which must be in the
// table.
const DriveEntry* ChooseDrive(const DriveTable& table, const CardArgs& args) {
  for (const auto& [path, reason] : table.Refused())
    std::fprintf(stderr, "card: %s refused: %s\n", path.c_str(), reason.c_str());
  if (args.drive.empty() && args.cards.size() != 1) {
    std::fprintf(stderr, "card: name one drive, with --card FILE or as DRIVE\n%s", kUsage);
    return nullptr;
  }
  const DriveEntry* entry =
      !args.drive.empty() ? table.Find(args.drive) : table.ByPath(args.cards.front());
  if (entry == nullptr) {
    std::fprintf(stderr, "card: %s is not in the drive table (see 'trackette-cli card list')\n",
                 !args.drive.empty() ? args.drive.c_str() : args.cards.front().c_str());
  }
  return entry;
}

const char* KindName(DriveKind kind) {
  return kind == DriveKind::kDevice ? "device" : "image";
}

int List(const CardArgs& args) {
  const auto table = BuildTable(args);
  for (const auto& [path, reason] : table->Refused())
    std::fprintf(stderr, "card: %s refused: %s\n", path.c_str(), reason.c_str());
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
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
  }
  if (table->Entries().empty()) std::printf("no card drives\n");
  for (const DriveEntry& e : table->Entries())
    std::printf("%d  %s\n", e.number, e.DisplayLine().c_str());
  return 0;
}

const char* InitErrorText(int code) {
  switch (code) {
    case QDiskSystem::kVolumeFailed:
      return "the drive cannot be opened";
    case QDiskSystem::kPhysicalFailed:
      return "the drive cannot be opened for reading and writing";
    case QDiskSystem::kAccessDenied:
      return "access denied: no permission to open the drive for reading and writing";
    case QDiskSystem::kNoMbr:
      return "no valid first sector";
    case QDiskSystem::kNoVbr:
      return "a boot sector is missing or of unknown type";
    case QDiskSystem::kNotKvDisk:
      return "not a recorder card";
    case QDiskSystem::kNoFileEntry:
      return "the card directory cannot be read";
    default:
      return "unknown failure";
  }
}

// "PICT0001AVI" -> "PICT0001.AVI"
std::string DisplayName(const DirFileEntry& e) {
  std::string base(e.name, 8), ext(e.name + 8, 3);
  auto trim = [](std::string& s) {
    const auto end = s.find_last_not_of(std::string(" \0", 2));
    s.erase(end == std::string::npos ? 0 : end + 1);
  };
  trim(base);
  trim(ext);
  return ext.empty() ? base : base + "." + ext;
}

int Ls(const CardArgs& args) {
  const auto table = BuildTable(args);
  const DriveEntry* drive = ChooseDrive(*table, args);
  if (drive == nullptr) return 2;
  QDiskSystem disk;
  const int code = disk.Init(drive->letter);
  if (code != 0) {
    if (args.json) {
      std::printf("%s\n", nlohmann::json({{"path", drive->path.string()},
                                          {"error", InitErrorText(code)},
                                          {"code", code}})
                              .dump(2)
                              .c_str());
    } else {
      std::fprintf(stderr, "card: %s: %s (%d)\n", drive->path.c_str(), InitErrorText(code), code);
    }
    return 1;
  }
  disk.StopWatcher();
  if (args.json) {
    nlohmann::json recordings = nlohmann::json::array();
    for (const DirFileEntry& e : disk.Entries()) {
      recordings.push_back({{"name", DisplayName(e)},
                            {"slot", e.slot},
                            {"size", e.file_size},
                            {"lock", IsLocked(e)},
                            {"lock_flags", e.attr}});
    }
    std::printf("%s\n", nlohmann::json({{"path", drive->path.string()},
                                        {"letter", std::string(1, drive->letter) + ":"},
                                        {"recordings", recordings}})
                            .dump(2)
                            .c_str());
    return 0;
  }
  std::printf("%-12s  %4s  %10s  %s\n", "name", "slot", "size", "lock");
  for (const DirFileEntry& e : disk.Entries()) {
    std::printf("%-12s  %4u  %10u  %s\n", DisplayName(e).c_str(), unsigned{e.slot},
                unsigned{e.file_size}, IsLocked(e) ? "locked" : "-");
  }
  return 0;
}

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
  const auto table = BuildTable(args);
  const DriveEntry* drive = ChooseDrive(*table, args);
  if (drive == nullptr) return 2;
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
  if (unformat) {
    if (!RemoveCardFormat(drive->letter, progress)) {
      std::fprintf(stderr, "\ncard: Remove format failed.\n");
      return 1;
    }
    std::printf("Remove format finished. Please remove the SD card, and then re-plug it in.\n");
    return 0;
  }
  int error = 0;
  if (!FormatCard(drive->letter, BuildPcVolumeImage(), progress, &error)) {
    if (error == kCardTooSmall)
      std::fprintf(stderr, "\ncard: The card capacity can't be less than 2G !!\n");
    std::fprintf(stderr, "\ncard: Format failed. Please make sure your SD Card is UNLocked !!\n");
    return 1;
  }
  std::printf("Format finished. Please remove the SD card, and then re-plug it in.\n");
  return 0;
}

}  // namespace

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
  if (!ParseArgs(argc - 1, argv + 1, &args)) return 2;
  if (sub == "list") return List(args);
  if (sub == "ls") return Ls(args);
  if (sub == "format") return Format(args, false);
  if (sub == "unformat") return Format(args, true);
  std::fprintf(stderr, "card: unknown subcommand '%s'\n%s", sub.c_str(), kUsage);
  return 2;
}

}  // namespace trackette::cli
