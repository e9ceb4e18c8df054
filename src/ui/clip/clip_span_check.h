// The spans a clip may take: those of the player's list, and whether a chosen span fits it.
#pragma once

#include <cstdint>
#include <vector>

#include "format/recording_model.h"

namespace trackette {

// A span of time in UTC seconds since 1970.
struct TimeSpan {
  double from = 0;
  double to = 0;
};

// From the start of recording `first` to the end of its last frame, or of the last of `count`
// recordings from `first` on (the group list's rows hold such runs); {0, 0} for an empty run.
TimeSpan RecordingsSpan(const std::vector<KVFileInfo>& list, int first, int count);

// The time at which frame `frame` of recording `index` starts; 0 for an index outside the list.
double FrameTime(const std::vector<KVFileInfo>& list, int index, uint32_t frame);

// Why the span cannot be cut from the list: kTextClipEndBeforeStart when it ends at or before its
// start, kTextClipOutsideList when it reaches outside the list or holds none of its frames; 0
// when it can.
uint32_t ClipSpanProblem(const std::vector<KVFileInfo>& list, const TimeSpan& span);

}  // namespace trackette
