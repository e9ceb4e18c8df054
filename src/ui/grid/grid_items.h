// The grid item table: one record per loaded recording in the order of the recording list, with
// its times, the group it belongs to and the header fields the grid and the group list show. Both
// controls are filled from it, and the group commands build their job records from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "format/recording_model.h"
#include "jobs/job_types.h"

namespace trackette {

#pragma pack(push, 1)
struct GridItem {
  int64_t start;          // seconds since 1970, the stamp read as local time
  int64_t end;            // start + frames / fps (0 frames: the start)
  int64_t shown_start;    // start in the group's continuous timeline
  int64_t shown_end;      // shown start + frames / fps
  double fraction;        // fractional part of frames / fps
  int32_t opening_index;  // own index when the record opens a group (0 for group 0 and joiners)
  int32_t group;          // from 0
  uint8_t lock_flags;     // bits 0x02 and 0x08 lock the recording
  uint8_t slot;           // card directory slot
  double duration;        // end - start, seconds
  uint8_t damaged;
  uint8_t resolution;
  uint16_t size_mib;
  uint8_t group_key;
  uint32_t total_frames;

  bool IsLocked() const { return (lock_flags & 0x0A) != 0; }
};
#pragma pack(pop)
static_assert(sizeof(GridItem) == 67);
static_assert(offsetof(GridItem, end) == 8);
static_assert(offsetof(GridItem, shown_start) == 16);
static_assert(offsetof(GridItem, shown_end) == 24);
static_assert(offsetof(GridItem, fraction) == 32);
static_assert(offsetof(GridItem, opening_index) == 40);
static_assert(offsetof(GridItem, group) == 44);
static_assert(offsetof(GridItem, lock_flags) == 48);
static_assert(offsetof(GridItem, slot) == 49);
static_assert(offsetof(GridItem, duration) == 50);
static_assert(offsetof(GridItem, damaged) == 58);
static_assert(offsetof(GridItem, resolution) == 59);
static_assert(offsetof(GridItem, size_mib) == 60);
static_assert(offsetof(GridItem, group_key) == 62);
static_assert(offsetof(GridItem, total_frames) == 63);

// Images of the shared 16 x 16 image strip.
enum GridImage : int {
  kImageNone = 0,
  kImageLockedGroup = 1,
  kImageDamaged = 2,
  kImageLock02 = 3,
  kImageLock08 = 4,
  kImageLockBoth = 5,
};

// One row of the group list.
struct GroupRow {
  int first = 0;  // index of the group's first recording
  int count = 0;  // recordings in the group
  bool locked = false;
  bool damaged = false;
  int image = kImageNone;
  std::string id;          // "001 -Locked"
  std::string resolution;  // "720H", or empty
  std::string start;       // "2024/05/17 08:15:00"
  std::string length;      // "00:01:00", "00:00:00", or empty
  std::string size;        // "12 MB", "1 MB", or empty
  double duration = 0;     // sum of the shown durations of its recordings, seconds
};

struct GridBuild {
  std::vector<GridItem> items;
  std::vector<GroupRow> groups;
};

// The suffixes of locked and damaged group ids, in the current language.
struct GroupSuffixes {
  std::string locked = " -Locked";
  std::string damaged = " -Damaged";
};

// Fills the item table and the group rows from the recording list (oldest first). A recording
// joins the group of the one before it unless the gap between them (corrected by one second when
// the earlier one ends in a fraction of a second) exceeds 2 seconds, it is damaged, its group key
// differs, or exactly one of the two is locked.
GridBuild BuildGridItems(const std::vector<KVFileInfo>& entries, const GroupSuffixes& suffixes);

// The text of the Resolution column for a resolution code; empty for codes without one.
std::string ResolutionText(uint8_t code);

// Local time as "%Y/%m/%d %H:%M:%S" (or another strftime format).
std::string FormatLocalTime(int64_t t, const char* format = "%Y/%m/%d %H:%M:%S");

// The index of the first recording of group-list row `row`: recording 0 for row 0, else the
// row-th record whose opening index is not 0; -1 when there is no such row.
int GroupFirstRecording(const std::vector<GridItem>& items, int row);

// One job record per checked group-list row, in row order: the group's first recording and
// count, the card slot of its first recording, and the output path: the backup folder followed
// by the group's first shown start as "G%Y-%m-%d-%H-%M-%S". *progress_seconds receives the sum of
// the groups' durations. Rows out of range, and groups whose path would not fit, are left out.
std::vector<JobRecord> JobRecordsForRows(const GridBuild& build, const std::vector<int>& rows,
                                         const std::u16string& backup_folder,
                                         double* progress_seconds);

}  // namespace trackette
