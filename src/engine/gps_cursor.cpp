/*
 * Keeps the cursor on the fix in force for the last frame asked for: moving forward walks the
 * cursor on, and a step back searches again with a binary search.
 */
#include "engine/gps_cursor.h"

#include <algorithm>
#include <utility>

namespace trackette {

void GpsCursor::Assign(std::vector<_GpsValEntry> entries) {
  m_entries = std::move(entries);
  m_cursor = 0;
  m_last_frame = -1;
}

void GpsCursor::MoveTo(int32_t frame) {
  if (m_entries.empty()) return;
  const auto after =
      std::upper_bound(m_entries.begin(), m_entries.end(), frame,
                       [](int64_t f, const _GpsValEntry& e) { return f < e.time_key; });
  // upper_bound finds the first key above frame, and the entry before it is in force: keys 0, 30,
  // 60 and frame 45 give index 1.
  m_cursor = after == m_entries.begin() ? 0 : static_cast<size_t>(after - m_entries.begin()) - 1;
  m_last_frame = frame;
}

void GpsCursor::Attach(int32_t frame, _frame_t* out) {
  out->gps_state = kGpsNotEvaluated;
  if (m_entries.empty()) {
    out->gps_state = kGpsUnusable;
    return;
  }
  if (frame < m_last_frame) MoveTo(frame);
  m_last_frame = frame;
  while (m_cursor + 1 < m_entries.size() &&
         static_cast<int64_t>(m_entries[m_cursor + 1].time_key) <= frame)
    ++m_cursor;
  const _GpsValEntry& e = m_entries[m_cursor];
  if (frame < 0 || static_cast<int64_t>(e.time_key) > frame || e.valid == 0) {
    out->gps_state = kGpsUnusable;
    return;
  }
  // Staleness applies only past the last fix: with its key at 300, frame 361 lies 61 frames back
  // and is unusable.
  if (m_cursor + 1 == m_entries.size() &&
      static_cast<int64_t>(frame) - static_cast<int64_t>(e.time_key) > kGpsStaleFrames) {
    out->gps_state = kGpsUnusable;
    return;
  }
  out->gps_state = kGpsAttached;
  out->latitude = e.latitude;
  out->longitude = e.longitude;
  out->speed_kmh = e.speed;
  out->course = e.course;
}

}  // namespace trackette
