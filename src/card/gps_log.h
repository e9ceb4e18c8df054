// The card's GPS log file: a 128 KiB header ("GPSL", 28 bytes, then 16380 segment entries of u32
// offset and u32 record count), then the segments' 32-byte GPS records from 0x20000 + offset.
#pragma once

#include <cstdint>
#include <vector>

namespace trackette {

constexpr uint32_t kGpsLogHeaderSize = 0x20000;
constexpr uint32_t kGpsLogSegments = 16380;
constexpr uint32_t kGpsLogFirstSegment = 32;
constexpr uint32_t kGpsLogRecordSize = 32;

// One segment of the log that can be read as it stands.
struct GpsLogSegment {
  uint64_t at = 0;     // file offset of the segment's first record (0x20000 + offset)
  uint32_t count = 0;  // whole records, at least 1
};

// The used segments of a log header (kGpsLogHeaderSize bytes) of a log file of `log_bytes`, in
// table order, each cut where the log ends and where the next segment (by offset) begins. A
// segment that begins where an earlier one begins is left out. No two segments overlap, so
// reading all of them reads each byte of the log at most once, whatever the header claims.
std::vector<GpsLogSegment> UsableGpsLogSegments(const uint8_t* header, uint64_t log_bytes);

}  // namespace trackette
