/*
 * Turns the log header's segment table into segments that can be read without overlap. Entries
 * with no records, or starting too near the log's end, are dropped. The rest are sorted by offset,
 * and each one is cut at the next distinct offset and at the log's end. Those still holding a
 * whole record are returned in table order.
 */
#include "card/gps_log.h"

#include <algorithm>

#include "common/byte_order.h"

namespace trackette {

std::vector<GpsLogSegment> UsableGpsLogSegments(const uint8_t* header, uint64_t log_bytes) {
  struct Entry {
    uint64_t at;
    uint64_t end;
    uint32_t row;
  };
  std::vector<Entry> entries;
  for (uint32_t row = 0; row < kGpsLogSegments; ++row) {
    const uint8_t* s = header + kGpsLogFirstSegment + 8 * row;
    const uint32_t count = LoadLE32(s + 4);
    if (count == 0) continue;
    const uint64_t at = uint64_t{kGpsLogHeaderSize} + LoadLE32(s);
    if (at + kGpsLogRecordSize > log_bytes) continue;
    const uint64_t end = std::min(log_bytes, at + uint64_t{count} * kGpsLogRecordSize);
    entries.push_back({at, end, row});
  }
  // By offset (table order among equals): each segment ends where the next one begins.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.at < b.at; });
  std::vector<Entry> kept;
  for (size_t i = 0; i < entries.size(); ++i) {
    // After the stable sort, only the first table row at a shared offset survives.
    if (i > 0 && entries[i].at == entries[i - 1].at) continue;
    Entry e = entries[i];
    size_t next = i + 1;
    while (next < entries.size() && entries[next].at == e.at)
      ++next;
    if (next < entries.size()) e.end = std::min(e.end, entries[next].at);
    if (e.end - e.at >= kGpsLogRecordSize) kept.push_back(e);
  }
  std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.row < b.row; });
  std::vector<GpsLogSegment> out;
  out.reserve(kept.size());
  for (const Entry& e : kept)
    out.push_back({e.at, static_cast<uint32_t>((e.end - e.at) / kGpsLogRecordSize)});
  return out;
}

}  // namespace trackette
