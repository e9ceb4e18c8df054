/*
 * Opens the card's volume once to check that it can be read, then dismounts it when it is a known
 * drive. The descriptor is closed when the function returns.
 */
#include "jobs/backup_volume.h"

#include "common/trace.h"
#include "platform/block_device.h"
#include "platform/drive_table.h"

namespace trackette::backup {

bool ReleaseVolume(JobEnv& env) {
  std::string name = env.VolumePath();
  // A device prefix is stripped, so "\\.\E:" is looked up as "E:".
  if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
  const auto table = CurrentDriveTable();
  const DriveEntry* drive = table ? table->Find(name) : nullptr;
  int error = 0;
  const UniqueFd fd =
      drive != nullptr ? OpenDrive(*drive, false, &error) : OpenPlainFile(name, false, &error);
  if (!fd.Valid()) return false;
  // A failed dismount is only traced, and the result is still true.
  if (drive != nullptr && !DismountDrive(*table, *drive, &error))
    Trace("FATSaveByGroup - the volume could not be dismounted (%d) \n", error);
  return true;
}

}  // namespace trackette::backup
