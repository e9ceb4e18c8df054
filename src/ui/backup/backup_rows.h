// What the backup dialog shows and builds, without the dialog: the rows of each mode, the size
// estimate of the checked rows, and the job records made from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/job_types.h"
#include "ui/grid/grid_items.h"

namespace trackette {

enum class BackupMode { kBackup, kRepair, kDelete, kUnlock, kKml };

// Text ids of a mode: window title (and start button), select-all box, and the start button's
// own text when it differs from the title (0: the title).
struct BackupModeTexts {
  uint32_t title;
  uint32_t select_all;
  uint32_t start;
};
BackupModeTexts TextsOfMode(BackupMode mode);

// The estimate shown when the dialog opens; empty for a mode that hides it.
std::string OpeningEstimate(BackupMode mode);

struct BackupRow {
  std::string id;     // "G2-1", or the recording's number + 1 in repair mode
  int image = 0;      // 0 ordinary, 1 protected
  std::string start;  // "%Y/%m/%d %H:%M:%S"
  std::string end;    // the same, "??: ??: ??" in repair mode
  double size_mib = 0;
  int item = 0;  // the recording's position in the item table
};

// Repair mode: every damaged recording of the table. Unlock mode: the locked recordings of the
// current group. Other modes: every recording of the current group.
std::vector<BackupRow> FillBackupRows(const std::vector<GridItem>& items, int current_group,
                                      BackupMode mode);

// "%d  MB" for a positive sum of the checked rows' sizes; "?   MB" in repair mode or with no row
// checked; "1  MB" when checked rows add up to 0.
std::string BackupEstimate(const std::vector<BackupRow>& rows, const std::vector<bool>& checked,
                           BackupMode mode);

struct BackupRequest {
  std::vector<JobRecord> records;
  double total_seconds = 0;    // lengths of the chosen recordings
  int remembered_index = -1;   // lowered by the chosen recordings at or before it
  std::vector<int> unlocked;   // unlock mode: items now shown unprotected
  bool path_too_long = false;  // an output path did not fit a record: nothing was built
};

// One record per checked row (its recording, count 1, the backup folder followed by
// "F%Y-%m-%d-%H-%M-%S" of its start); except in repair mode a record that directly follows the
// previous one in the table is merged into it.
BackupRequest BuildBackupRequest(const std::vector<GridItem>& items,
                                 const std::vector<BackupRow>& rows,
                                 const std::vector<bool>& checked, BackupMode mode,
                                 const std::u16string& backup_folder, int remembered_index);

// The job kind of a mode.
int32_t JobKindOfMode(BackupMode mode);

// Percent of the progress bar one progress message of the job is worth: the job's units are the
// recordings' seconds for a backup, one per recording for delete and unlock, and for repair and
// KML one at the start plus one per record.
double ProgressStepOf(int32_t kind, const std::vector<JobRecord>& records, double seconds);

}  // namespace trackette
