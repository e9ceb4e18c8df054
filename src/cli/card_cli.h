// Shared pieces of the card subcommands: their arguments and the drive they act on.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "platform/drive_table.h"

namespace trackette::cli {

struct CardArgs {
  bool json = false;
  bool yes = false;
  bool force = false;  // format and unformat: overwrite another file system
  std::vector<std::filesystem::path> cards;
  std::string drive;
};

// The DRIVE argument and the --card FILE option of a card command.
void AddCardArguments(CLI::App* command, CardArgs* args);

// Builds the drive table from the removable devices, TRACKETTE_CARDS, the --card images and a
// DRIVE argument that names an image or device, and makes it the process's table.
std::shared_ptr<const DriveTable> BuildCardTable(const CardArgs& args);

// The one drive a command acts on: DRIVE or the one --card image; it must be in the table.
const DriveEntry* ChooseCardDrive(const DriveTable& table, const CardArgs& args);

// Why the card write guard would refuse to write to the drive now, for the person ("/dev/sdb is
// in use: mounted at /media/card"); empty when it would not. Takes and drops the guard.
std::string WriteRefusal(const DriveEntry& drive, bool force);

// "card list" and "card gpslog".
int ListCardRecordings(const CardArgs& args);
int ListCardGpsLog(const CardArgs& args);

}  // namespace trackette::cli
