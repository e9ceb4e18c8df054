// The backup dialog's rows, estimate and records, computed without the dialog.
#include "ui/backup/backup_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/job_records.h"

namespace trackette {
namespace {

// Fields of one test recording. Unset fields default to 0, so {1} is an undamaged, unlocked item
// of size 0 in group 1.
struct ItemSpec {
  int group;
  uint8_t lock = 0;
  uint8_t damaged = 0;
  uint16_t size = 0;
};

// Recordings one minute apart from 2024-05-17 08:00 local time, each 50 s long.
std::vector<GridItem> Items(const std::vector<ItemSpec>& specs) {
  std::vector<GridItem> items;
  std::tm tm{};
  tm.tm_year = 124;
  tm.tm_mon = 4;
  tm.tm_mday = 17;
  tm.tm_hour = 8;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 give 2024-05-17. A tm_isdst of -1
  // lets mktime decide daylight saving, so the base is 08:00 local time.
  tm.tm_isdst = -1;
  const int64_t base = std::mktime(&tm);
  for (size_t i = 0; i < specs.size(); ++i) {
    GridItem item{};
    item.start = base + 60 * static_cast<int64_t>(i);
    item.end = item.start + 50;
    item.group = specs[i].group;
    item.lock_flags = specs[i].lock;
    item.damaged = specs[i].damaged;
    item.size_mib = specs[i].size;
    // Slots start at 10, so each record's ordinal is 10 plus its first item index, as the table
    // test checks.
    item.slot = static_cast<uint8_t>(10 + i);
    items.push_back(item);
  }
  return items;
}

// A record reduced to its first item index and its item count.
struct Span {
  int first;
  int count;
  bool operator==(const Span&) const = default;
};

struct Case {
  const char* name;
  BackupMode mode;
  int group;
  std::vector<int> checked;  // 1-based dialog rows
  std::vector<std::string> ids;
  std::vector<Span> records;
  std::string estimate;
  int remembered;  // before
  int lowered;     // after
};

// Group 0: items 0..2; group 1 (p0 = 3): items 3..8, of which 5 and 6 are damaged in the table
// for repair (damaged recordings never share a group in the grid, the function does not care).
const std::vector<ItemSpec> kTable = {
    {0, 0, 0, 4}, {0, 0, 1, 4}, {0, 0, 0, 4},                                  // group 0
    {1, 0, 0, 3}, {1, 0, 0, 2}, {1, 0, 1, 0}, {1, 0, 1, 0}, {1, 0, 0, 0}, {1}  // group 1
};
// Group 1 holds items 1 to 3. The unlock test expects the two items with flags 0x02 and 0x08 to be
// listed and item 3, without flags, to be left out.
const std::vector<ItemSpec> kLocked = {
    {0}, {1, 0x02, 0, 1}, {1, 0x08, 0, 1}, {1, 0, 0, 1}, {2, 0x02, 0, 1}};

TEST(BackupRows, TableOfModes) {
  // Row r of group 1 is item 3 + r - 1, so rows 2, 3 and 5 are items 4, 5 and 7. Items 4 and 5
  // merge into span {4, 2} and item 7 stands alone. Their sizes 2 + 0 + 0 give 2 MB. The
  // remembered 8 drops by the three chosen items at or before it to 5; in the delete case 4 drops
  // by one (item 4) to 3. Repair lists the damaged items 1, 5 and 6 under 1-based ids.
  const Case cases[] = {
      {"rows 2, 3 and 5 merge into two records",
       BackupMode::kBackup,
       1,
       {2, 3, 5},
       {"G2-1", "G2-2", "G2-3", "G2-4", "G2-5", "G2-6"},
       {{4, 2}, {7, 1}},
       "2  MB",
       8,
       5},
      {"delete counts only chosen rows at or before the remembered one",
       BackupMode::kDelete,
       1,
       {2, 3, 5},
       {"G2-1", "G2-2", "G2-3", "G2-4", "G2-5", "G2-6"},
       {{4, 2}, {7, 1}},
       "2  MB",
       4,
       3},
      {"checked rows of size 0 estimate 1 MB",
       BackupMode::kKml,
       1,
       {3, 4},
       {"G2-1", "G2-2", "G2-3", "G2-4", "G2-5", "G2-6"},
       {{5, 2}},
       "1  MB",
       -1,
       -1},
      {"nothing checked estimates ?",
       BackupMode::kBackup,
       0,
       {},
       {"G1-1", "G1-2", "G1-3"},
       {},
       "?   MB",
       2,
       2},
      {"repair lists only damaged recordings and never merges",
       BackupMode::kRepair,
       1,
       {1, 2, 3},
       {"2", "6", "7"},
       {{1, 1}, {5, 1}, {6, 1}},
       "?   MB",
       -1,
       -1},
  };
  const std::vector<GridItem> items = Items(kTable);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BackupRow> rows = FillBackupRows(items, c.group, c.mode);
    std::vector<std::string> ids;
    for (const BackupRow& r : rows)
      ids.push_back(r.id);
    EXPECT_EQ(ids, c.ids);
    std::vector<bool> checked(rows.size(), false);
    for (int r : c.checked)
      checked[static_cast<size_t>(r - 1)] = true;
    EXPECT_EQ(BackupEstimate(rows, checked, c.mode), c.estimate);
    const BackupRequest request =
        BuildBackupRequest(items, rows, checked, c.mode, u"/out/", c.remembered);
    std::vector<Span> spans;
    for (const JobRecord& r : request.records) {
      spans.push_back({r.first, r.count});
      // The ordinal equals the slot, which Items sets to 10 plus the item index.
      EXPECT_EQ(r.ordinal, 10 + r.first);
    }
    EXPECT_EQ(spans, c.records);
    EXPECT_EQ(request.remembered_index, c.lowered);
    // Each recording is 50 s long, so the total is 50 s per checked row.
    EXPECT_DOUBLE_EQ(request.total_seconds, 50.0 * static_cast<double>(c.checked.size()));
  }
}

TEST(BackupRows, RowsShowTimesImagesAndOutputNames) {
  const std::vector<GridItem> items = Items(kTable);
  const std::vector<BackupRow> repair = FillBackupRows(items, 0, BackupMode::kRepair);
  ASSERT_EQ(repair.size(), 3u);
  // Repair in group 0 lists item 1, which starts at base + 60 s. The damaged row's end reads as
  // question marks.
  EXPECT_EQ(repair[0].start, "2024/05/17 08:01:00");
  EXPECT_EQ(repair[0].end, "??: ??: ??");
  const std::vector<BackupRow> rows = FillBackupRows(items, 1, BackupMode::kBackup);
  EXPECT_EQ(rows[0].start, "2024/05/17 08:03:00");
  EXPECT_EQ(rows[0].end, "2024/05/17 08:03:50");
  const BackupRequest request =
      BuildBackupRequest(items, rows, {true}, BackupMode::kBackup, u"/media/backup/", -1);
  ASSERT_EQ(request.records.size(), 1u);
  // The output name is F followed by the start time of the record's first recording.
  EXPECT_EQ(JobOutputPath(request.records[0]), "/media/backup/F2024-05-17-08-03-00");
  // A folder too long for the record builds nothing rather than a cut path.
  const std::u16string deep(300, u'd');
  const BackupRequest refused =
      BuildBackupRequest(items, rows, {true}, BackupMode::kBackup, deep, -1);
  EXPECT_TRUE(refused.records.empty());
  EXPECT_TRUE(refused.path_too_long);
}

TEST(BackupRows, UnlockListsOnlyLockedRecordingsAndMarksThemUnlocked) {
  const std::vector<GridItem> items = Items(kLocked);
  const std::vector<BackupRow> rows = FillBackupRows(items, 1, BackupMode::kUnlock);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "G2-1");
  EXPECT_EQ(rows[1].id, "G2-2");
  // A locked row shows image 1, and the unlocked item 3 in the backup list shows image 0.
  EXPECT_EQ(rows[0].image, 1);
  const std::vector<BackupRow> all = FillBackupRows(items, 1, BackupMode::kBackup);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].image, 0);
  const BackupRequest request =
      BuildBackupRequest(items, rows, {true, true}, BackupMode::kUnlock, u"/", -1);
  ASSERT_EQ(request.records.size(), 1u);
  EXPECT_EQ(request.records[0].first, 1);
  EXPECT_EQ(request.records[0].count, 2);
  // Items 1 and 2 are adjacent, so they make one record {1, 2}, and both are listed as unlocked.
  EXPECT_EQ(request.unlocked, (std::vector<int>{1, 2}));
}

TEST(BackupRows, ProgressStepFollowsTheJobsUnits) {
  std::vector<JobRecord> records(2, JobRecord{});
  records[0].count = 3;
  records[1].count = 1;
  // With record counts 3 and 1: record-by-group steps 1/200 by the third argument, delete steps by
  // the total 3 + 1 = 4 items, and repair and KML give 1/3.
  EXPECT_DOUBLE_EQ(ProgressStepOf(AVI_EVENT_RECORD_BY_GROUP, records, 200), 1.0 / 200);
  EXPECT_DOUBLE_EQ(ProgressStepOf(AVI_EVENT_DELETE_BY_GROUP, records, 200), 1.0 / 4);
  EXPECT_DOUBLE_EQ(ProgressStepOf(AVI_EVENT_REPAIR_BY_GROUP, records, 200), 1.0 / 3);
  EXPECT_DOUBLE_EQ(ProgressStepOf(AVI_EVENT_KML_BY_GROUP, records, 200), 1.0 / 3);
  // A zero third argument gives a step of 1.0 rather than a division by zero.
  EXPECT_DOUBLE_EQ(ProgressStepOf(AVI_EVENT_RECORD_BY_GROUP, records, 0), 1.0);
}

}  // namespace
}  // namespace trackette
