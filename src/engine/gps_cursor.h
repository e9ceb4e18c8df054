// The decoded GPS of the current recording with a cursor that follows the video: each frame gets
// the fix in force at its index, found by moving the cursor instead of searching.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/recording_model.h"
#include "present/frame_record.h"

namespace trackette {

// A fix older than this many frames at the end of the recording is no longer used.
inline constexpr int32_t kGpsStaleFrames = 60;

class GpsCursor {
 public:
  // Takes the decoded fixes (time keys ascending) and moves to the first.
  void Assign(std::vector<_GpsValEntry> entries);
  void Clear() { Assign({}); }

  // Sets the frame record's GPS state and values for video frame `frame`: 1 with the fix in force
  // when it is valid; 2 when there is no fix yet, the fix in force is not valid, or the last fix of
  // the recording lies more than kGpsStaleFrames frames back.
  void Attach(int32_t frame, _frame_t* out);
  // Moves to the fix in force at `frame` (a seek).
  void MoveTo(int32_t frame);

  const std::vector<_GpsValEntry>& Entries() const { return m_entries; }
  size_t Position() const { return m_cursor; }

 private:
  std::vector<_GpsValEntry> m_entries;
  size_t m_cursor = 0;  // the last entry whose key is at or below the last frame asked for
  int64_t m_last_frame = -1;
};

}  // namespace trackette
