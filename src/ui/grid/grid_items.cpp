/*
 * Builds the group list from the player's recordings. Each KVFileInfo becomes a GridItem, and
 * OpensGroup decides where each new group starts. Within a group, items are laid end to end on a
 * shown timeline. Each run of one group then becomes a GroupRow with a numbered id, state, start,
 * length, size and duration. GroupFirstRecording maps a row back to its first recording through
 * the opening indices stored on the items. JobRecordsForRows turns chosen rows into job records
 * with output paths under the backup folder.
 */
#include "ui/grid/grid_items.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "common/date_time.h"
#include "common/trace.h"
#include "format/recording_groups.h"

namespace trackette {

namespace {

GridItem ItemOf(const KVFileInfo& info) {
  // Shown times, group, opening index and duration are left for BuildGridItems to set.
  GridItem item{};
  const RecordingTimes times = TimesOf(info);
  item.start = times.start;
  item.end = times.end;
  item.fraction = times.fraction;
  item.lock_flags = info.lock_flags;
  item.slot = info.slot;
  item.damaged = info.damaged;
  item.resolution = info.resolution;
  item.size_mib = info.size_mib;
  item.group_key = info.group_key;
  item.total_frames = info.total_frames;
  return item;
}

std::string Printf(const char* format, long long a, long long b, long long c) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

GroupRow MakeGroupRow(const std::vector<GridItem>& items, int first, int count, int ordinal,
                      const GroupSuffixes& suffixes) {
  GroupRow row;
  row.first = first;
  row.count = count;
  // The run must hold at least one item and lie within items. A group's state, resolution and
  // shown start are those of its first recording.
  const GridItem& head = items[static_cast<size_t>(first)];
  const GridItem& tail = items[static_cast<size_t>(first + count - 1)];
  row.locked = head.IsLocked();
  row.damaged = head.damaged != 0;
  const std::string* suffix = nullptr;
  if (row.locked) {
    suffix = &suffixes.locked;
    row.image = kImageLockedGroup;
  } else if (row.damaged) {
    suffix = &suffixes.damaged;
    row.image = kImageDamaged;
  }
  char id[32];
  // The ordinal is zero-padded to three digits, so 7 becomes "007", followed by the locked or
  // damaged suffix if any.
  std::snprintf(id, sizeof id, "%03d", ordinal);
  row.id = std::string(id) + (suffix != nullptr ? *suffix : std::string());
  row.resolution = ResolutionText(head.resolution);
  row.start = FormatLocalTime(head.shown_start);
  // Length runs from the head's real start to the tail's real end, so gaps between recordings
  // count. Duration instead adds up the recordings' own lengths.
  const int64_t length = tail.end - head.start;
  uint64_t size = 0;
  for (int i = first; i < first + count; ++i) {
    size += items[static_cast<size_t>(i)].size_mib;
    row.duration += items[static_cast<size_t>(i)].duration;
  }
  if (length > 0) {
    // Example: 3725 s gives 01:02:05.
    row.length = Printf("%02lld:%02lld:%02lld", length / 3600, length / 60 % 60, length % 60);
    row.size = std::to_string(size) + " MB";
  } else if (length == 0) {
    row.length = "00:00:00";
    row.size = "1 MB";
  }
  return row;
}

}  // namespace

std::string FormatLocalTime(int64_t t, const char* format) {
  const std::time_t value = static_cast<std::time_t>(t);
  std::tm local{};
  // A time that cannot be converted gives an empty string. If the result does not fit in 128
  // characters, strftime returns 0 and the string is also empty.
  if (localtime_r(&value, &local) == nullptr) return std::string();
  char text[128];
  const size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

std::string ResolutionText(uint8_t code) {
  switch (code) {
    case 1:
      return "720H";
    case 2:
      return "VGA";
    case 3:
      return "NTSC";
    case 4:
      return "PAL";
    case 5:
    // Codes 5 and 9 share a text. Code 7, and any code not listed, gives an empty string.
    case 9:
      return "2CH";
    case 6:
      return "WVGA";
    case 8:
      return "Full HD";
    default:
      return std::string();
  }
}

GridBuild BuildGridItems(const std::vector<KVFileInfo>& entries, const GroupSuffixes& suffixes) {
  GridBuild build;
  build.items.reserve(entries.size());
  int group = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    GridItem item = ItemOf(entries[i]);
    const int64_t length = item.end - item.start;
    bool opens = i == 0;
    if (!opens) opens = OpensGroup(entries[i - 1], entries[i]);
    // The first entry always opens group 0, but its opening_index stays 0. GroupFirstRecording
    // therefore treats row 0 on its own.
    if (opens) {
      if (i > 0) {
        ++group;
        item.opening_index = static_cast<int32_t>(i);
      }
      item.shown_start = item.start;
    } else {
      // A continuing recording starts right after the previous shown end, one second later when
      // its fraction is at least 0.1. Example: a previous shown end of 1000 and a fraction of 0.3
      // give a shown start of 1001. Shown times can therefore drift from real ones across a group.
      item.shown_start = build.items.back().shown_end + (item.fraction >= 0.1 ? 1 : 0);
    }
    // The shown end keeps the recording's own real length.
    item.shown_end = item.shown_start + length;
    item.group = group;
    item.duration = static_cast<double>(length);
    Trace("FW start time:%s\n", FormatLocalTime(item.start).c_str());
    Trace("FW end time:%s\n", FormatLocalTime(item.end).c_str());
    build.items.push_back(item);
  }
  for (size_t i = 0; i < build.items.size(); ++i) {
    Trace("%d SWet=%s FWet=%s\n", static_cast<int>(i),
          FormatLocalTime(build.items[i].shown_start).c_str(),
          FormatLocalTime(build.items[i].shown_end).c_str());
    Trace("%s\n", std::string(50, '-').c_str());
  }
  int first = 0;
  // The loop runs one step past the end so that the last run is closed as well. Ordinals count the
  // rows from 1.
  for (size_t i = 1; i <= build.items.size(); ++i) {
    if (i == build.items.size() || build.items[i].group != build.items[i - 1].group) {
      build.groups.push_back(MakeGroupRow(build.items, first, static_cast<int>(i) - first,
                                          static_cast<int>(build.groups.size()) + 1, suffixes));
      first = static_cast<int>(i);
    }
  }
  return build;
}

int GroupFirstRecording(const std::vector<GridItem>& items, int row) {
  if (row < 0 || items.empty()) return -1;
  if (row == 0) return 0;
  int seen = 0;
  for (const GridItem& item : items) {
    // Row n > 0 is the n-th item with a nonzero opening_index. With groups opening at items 0, 3
    // and 5, row 1 gives 3 and row 2 gives 5.
    if (item.opening_index != 0 && ++seen == row) return item.opening_index;
  }
  return -1;
}

std::vector<JobRecord> JobRecordsForRows(const GridBuild& build, const std::vector<int>& rows,
                                         const std::u16string& backup_folder,
                                         double* progress_seconds) {
  std::vector<JobRecord> records;
  double total = 0;
  for (int row : rows) {
    // Rows outside the group list, or rows that map to no recording, are skipped.
    if (row < 0 || static_cast<size_t>(row) >= build.groups.size()) continue;
    const int first = GroupFirstRecording(build.items, row);
    if (first < 0) continue;
    const GroupRow& group = build.groups[static_cast<size_t>(row)];
    const GridItem& head = build.items[static_cast<size_t>(first)];
    JobRecord record{};
    record.first = first;
    record.count = group.count;
    record.ordinal = head.slot;
    const std::string name = FormatLocalTime(head.shown_start, "G%Y-%m-%d-%H-%M-%S");
    std::u16string path = backup_folder;
    // Each byte of the name becomes one UTF-16 unit. The format gives only "G", digits and dashes.
    path.append(name.begin(), name.end());
    // One element is kept back for the terminating zero. The record was zero-initialised, so the
    // copied path is always terminated.
    const size_t room = sizeof(record.output_path) / sizeof(record.output_path[0]) - 1;
    if (path.size() > room) {
      // A cut path would name another file, perhaps in another folder: the group is left out.
      Trace("JobRecordsForRows - output path of group %d too long \n", row + 1);
      continue;
    }
    std::copy(path.begin(), path.end(), record.output_path);
    records.push_back(record);
    // The total counts only the groups that actually made it into the records.
    total += group.duration;
  }
  if (progress_seconds != nullptr) *progress_seconds = total;
  return records;
}

}  // namespace trackette
