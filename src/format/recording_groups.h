// The groups of the player's recording list: one rule for the recording grid, the group list, the
// jobs and the command line, so that "group N" names the same recordings everywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "format/recording_model.h"

namespace trackette {

// A recording's place in time: start (the stamp read as local time, seconds since 1970), end
// (start + whole seconds of frames / fps) and the fractional part of frames / fps. A recording
// without a frame count or frame rate cannot say how long it lasts and ends where it starts.
struct RecordingTimes {
  int64_t start = 0;
  int64_t end = 0;
  double fraction = 0;
};
RecordingTimes TimesOf(const KVFileInfoHead& info);

// True when `item` opens a new group after `previous` (its neighbour before it in the list):
// the gap between them, corrected by one second when the earlier one ends in a fraction of a
// second, exceeds 2 seconds (a negative gap joins); `item` is damaged; the group key (byte 24)
// differs; or exactly one of the two is locked.
bool OpensGroup(const KVFileInfoHead& previous, const KVFileInfoHead& item);

// Consecutive recordings of the list that belong together by the rule above.
struct RecordingGroup {
  int32_t first = 0;  // list position of the group's first recording
  int32_t count = 0;
  uint8_t slot = 0;  // card slot (directory ordinal) of the first recording
  bool locked = false;
  bool damaged = false;  // the first recording is damaged
  uint8_t key = 0;       // group key of the first recording
};

// The groups of a list in list order; group N (from 1) is element N - 1.
std::vector<RecordingGroup> GroupRecordingList(const std::vector<KVFileInfo>& list);

// The group number (from 1) of each recording of the list, by list position.
std::vector<int> GroupNumbers(const std::vector<KVFileInfo>& list);

}  // namespace trackette
