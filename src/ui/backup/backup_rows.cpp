/*
 * Builds the backup dialog's rows from the recording table for a mode, estimates the checked rows'
 * size, and turns the checked rows into job records. Each row keeps the table index of its
 * recording in item. BackupEstimate and BuildBackupRequest read rows and checked side by side and
 * stop at the shorter of the two, so checked is indexed by row, not by item. JobKindOfMode and
 * ProgressStepOf then give the job kind and the progress share of the built records.
 */
#include "ui/backup/backup_rows.h"

#include <algorithm>
#include <cstdio>

namespace trackette {

BackupModeTexts TextsOfMode(BackupMode mode) {
  switch (mode) {
    case BackupMode::kRepair:
      return {172, 173, 172};
    case BackupMode::kDelete:
      return {349, 350, 349};
    case BackupMode::kUnlock:
      return {32791, 32797, 32791};
    case BackupMode::kKml:
      return {141, 140, 141};
    case BackupMode::kBackup:
    default:
      return {421, 423, 422};
  }
}

std::string OpeningEstimate(BackupMode mode) {
  switch (mode) {
    case BackupMode::kRepair:
      return "?   MB";
    case BackupMode::kKml:
      return std::string();
    default:
      return "0   MB";
  }
}

// Repair rows ignore the group and are numbered by table position, so the damaged item at index 6
// gets id "7". Other modes number only the rows they keep, so in group 1 the third kept row is
// "G2-3". In unlock mode, unlocked items are skipped before the counter moves.
std::vector<BackupRow> FillBackupRows(const std::vector<GridItem>& items, int current_group,
                                      BackupMode mode) {
  std::vector<BackupRow> rows;
  int running = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const GridItem& item = items[i];
    BackupRow row;
    row.item = static_cast<int>(i);
    row.size_mib = item.size_mib;
    row.start = FormatLocalTime(item.start);
    if (mode == BackupMode::kRepair) {
      if (item.damaged != 1) continue;
      row.id = std::to_string(i + 1);
      row.end = "??: ??: ??";
      rows.push_back(row);
      continue;
    }
    if (item.group != current_group) continue;
    if (mode == BackupMode::kUnlock && !item.IsLocked()) continue;
    row.id = std::string("G")
                 .append(std::to_string(item.group + 1))
                 .append("-")
                 .append(std::to_string(++running));
    row.image = item.IsLocked() ? 1 : 0;
    row.end = FormatLocalTime(item.end);
    rows.push_back(row);
  }
  return rows;
}

std::string BackupEstimate(const std::vector<BackupRow>& rows, const std::vector<bool>& checked,
                           BackupMode mode) {
  double sum = 0;
  bool any = false;
  for (size_t r = 0; r < rows.size() && r < checked.size(); ++r) {
    if (!checked[r]) continue;
    any = true;
    sum += rows[r].size_mib;
  }
  // Repair mode always shows the unknown size, even with rows checked.
  if (mode == BackupMode::kRepair || !any) return "?   MB";
  if (sum <= 0) return "1  MB";
  char text[32];
  // The sum is truncated, so checked rows of 12.4 and 3.9 MiB show "16  MB".
  std::snprintf(text, sizeof text, "%d  MB", static_cast<int>(sum));
  return text;
}

BackupRequest BuildBackupRequest(const std::vector<GridItem>& items,
                                 const std::vector<BackupRow>& rows,
                                 const std::vector<bool>& checked, BackupMode mode,
                                 const std::u16string& backup_folder, int remembered_index) {
  BackupRequest request;
  int lowered = 0;
  for (size_t r = 0; r < rows.size() && r < checked.size(); ++r) {
    if (!checked[r]) continue;
    const int at = rows[r].item;
    if (at < 0 || static_cast<size_t>(at) >= items.size()) continue;
    const GridItem& item = items[static_cast<size_t>(at)];
    // Counts the chosen items at or before the remembered one: with remembered 5 and items 4, 5
    // and 6 checked, the count is 2, so the index ends at 3.
    if (remembered_index >= 0 && at <= remembered_index) ++lowered;
    request.total_seconds += static_cast<double>(item.end - item.start);
    if (mode == BackupMode::kUnlock) request.unlocked.push_back(at);
    // Checked items 4, 5, 6 and 9 become two records: first 4 with count 3, and first 9 with count
    // 1. Merged items add their seconds but get no path of their own.
    if (mode != BackupMode::kRepair && !request.records.empty()) {
      JobRecord& previous = request.records.back();
      if (previous.first + previous.count == at) {
        ++previous.count;
        continue;
      }
    }
    JobRecord record{};
    record.ordinal = item.slot;
    record.first = at;
    record.count = 1;
    const std::string name = FormatLocalTime(item.start, "F%Y-%m-%d-%H-%M-%S");
    std::u16string path = backup_folder;
    path.append(name.begin(), name.end());
    const size_t room = sizeof(record.output_path) / sizeof(record.output_path[0]) - 1;
    // On overflow the partial request is discarded, so the caller gets no records, only the flag
    // and the unchanged remembered index.
    if (path.size() > room) {
      // A cut path would name another file, perhaps in another folder.
      request = BackupRequest{};
      request.path_too_long = true;
      request.remembered_index = remembered_index;
      return request;
    }
    std::copy(path.begin(), path.end(), record.output_path);
    request.records.push_back(record);
  }
  request.remembered_index = remembered_index >= 0 ? remembered_index - lowered : remembered_index;
  return request;
}

int32_t JobKindOfMode(BackupMode mode) {
  switch (mode) {
    case BackupMode::kRepair:
      return AVI_EVENT_REPAIR_BY_GROUP;
    case BackupMode::kDelete:
      return AVI_EVENT_DELETE_BY_GROUP;
    case BackupMode::kUnlock:
      return AVI_EVENT_UNLOCK_BY_GROUP;
    case BackupMode::kKml:
      return AVI_EVENT_KML_BY_GROUP;
    case BackupMode::kBackup:
    default:
      return AVI_EVENT_RECORD_BY_GROUP;
  }
}

// Returns the share of the bar per unit: delete records counting 3 and 1 give 1/4, repair with two
// records gives 1/3, and no units give 1.
double ProgressStepOf(int32_t kind, const std::vector<JobRecord>& records, double seconds) {
  double units = 0;
  switch (kind) {
    case AVI_EVENT_RECORD_BY_GROUP:
      units = seconds;
      break;
    case AVI_EVENT_DELETE_BY_GROUP:
    case AVI_EVENT_UNLOCK_BY_GROUP:
      for (const JobRecord& r : records)
        units += r.count;
      break;
    default:
      units = static_cast<double>(records.size()) + 1;
      break;
  }
  return units > 0 ? 1.0 / units : 1.0;
}

}  // namespace trackette
