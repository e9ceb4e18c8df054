/*
 * Derives each recording's time span and applies the grouping rule to neighbours in list order.
 * Groups are built from that rule, and group numbers are built from those same groups.
 */
#include "format/recording_groups.h"

#include <cmath>

#include "common/date_time.h"

namespace trackette {

RecordingTimes TimesOf(const KVFileInfoHead& info) {
  RecordingTimes t;
  const std::time_t start = StampToTime(info.start);
  // A negative time is taken as 0.
  t.start = start < 0 ? 0 : static_cast<int64_t>(start);
  t.end = t.start;
  if (info.total_frames != 0 && info.fps != 0) {
    // For example, 1000 frames at 30 fps gives end = start + 33 and a fraction of about 0.333.
    t.end = t.start + info.total_frames / info.fps;
    const double exact = static_cast<double>(info.total_frames) / info.fps;
    t.fraction = exact - std::floor(exact);
  }
  return t;
}

bool OpensGroup(const KVFileInfoHead& previous, const KVFileInfoHead& item) {
  const RecordingTimes before = TimesOf(previous);
  // For example, if the previous recording ends at 133 with fraction 0.333, a start of 135 gives
  // gap 1 and joins, while a start of 137 gives gap 3 and opens a group.
  const int64_t gap = TimesOf(item).start - before.end - (before.fraction > 0 ? 1 : 0);
  if (gap > 2) return true;
  if (item.damaged != 0) return true;
  if (item.group_key != previous.group_key) return true;
  return item.IsLocked() != previous.IsLocked();
}

std::vector<RecordingGroup> GroupRecordingList(const std::vector<KVFileInfo>& list) {
  std::vector<RecordingGroup> groups;
  for (size_t i = 0; i < list.size(); ++i) {
    const KVFileInfo& e = list[i];
    // The first recording always opens a group, so groups.back() exists whenever a later recording
    // joins.
    if (i > 0 && !OpensGroup(list[i - 1], e)) {
      ++groups.back().count;
      continue;
    }
    groups.push_back(
        {static_cast<int32_t>(i), 1, e.slot, e.IsLocked(), e.damaged != 0, e.group_key});
  }
  return groups;
}

std::vector<int> GroupNumbers(const std::vector<KVFileInfo>& list) {
  std::vector<int> numbers(list.size(), 0);
  const std::vector<RecordingGroup> groups = GroupRecordingList(list);
  for (size_t g = 0; g < groups.size(); ++g) {
    for (int32_t i = 0; i < groups[g].count; ++i)
      numbers[static_cast<size_t>(groups[g].first + i)] = static_cast<int>(g) + 1;
  }
  return numbers;
}

}  // namespace trackette
