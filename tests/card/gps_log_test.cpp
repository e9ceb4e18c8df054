// The segment table of the card's GPS log: whatever the header claims, the segments read lie in
// the log and never overlap.
#include "card/gps_log.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/byte_order.h"

namespace trackette {
namespace {

constexpr uint64_t kLog = 0x8000000;  // a 128 MiB log file
// Integer division drops any partial record at the end of the log.
constexpr uint32_t kRecordsInLog = (kLog - kGpsLogHeaderSize) / kGpsLogRecordSize;

struct Row {
  uint32_t offset;
  uint32_t count;
};

// Row i goes to kGpsLogFirstSegment + 8*i, with the offset in its first four bytes and the count
// in the next four, both little-endian.
std::vector<uint8_t> Header(const std::vector<Row>& rows) {
  std::vector<uint8_t> header(kGpsLogHeaderSize, 0);
  header[0] = 'G';
  for (size_t i = 0; i < rows.size(); ++i) {
    StoreLE32(&header[kGpsLogFirstSegment + 8 * i], rows[i].offset);
    StoreLE32(&header[kGpsLogFirstSegment + 8 * i + 4], rows[i].count);
  }
  return header;
}

std::vector<std::pair<uint64_t, uint32_t>> Usable(const std::vector<Row>& rows, uint64_t log) {
  std::vector<std::pair<uint64_t, uint32_t>> out;
  for (const GpsLogSegment& s : UsableGpsLogSegments(Header(rows).data(), log))
    out.emplace_back(s.at, s.count);
  return out;
}

// A row's offset counts from the end of the header, so a read segment starts at h + offset. The
// expected counts imply 32-byte records: {0, 10} followed by {160, 10} is cut to 5, and 64 bytes
// left before the end give 2. In the case {0, 1}, {16, 4}, the first segment keeps 16 bytes, less
// than one record, so it is dropped.
TEST(GpsLogSegments, TableOfHeaders) {
  const uint64_t h = kGpsLogHeaderSize;
  struct Case {
    const char* what;
    std::vector<Row> rows;
    uint64_t log;
    std::vector<std::pair<uint64_t, uint32_t>> expected;
  };
  const std::vector<Case> cases = {
      {"back-to-back segments stay as they are, in table order",
       {{640, 10}, {0, 20}, {0, 0}, {960, 5}},
       kLog,
       {{h + 640, 10}, {h, 20}, {h + 960, 5}}},
      {"a segment beyond the log is left out, one running past its end is cut",
       {{0, 4}, {0xFFFFFFF0u, 7}, {static_cast<uint32_t>(kLog - h - 64), 100}},
       kLog,
       {{h, 4}, {kLog - 64, 2}}},
      {"a segment reaching into the next one ends where that one begins",
       {{0, 10}, {5 * 32, 10}},
       kLog,
       {{h, 5}, {h + 5 * 32, 10}}},
      {"of two segments at one offset the first entry is read",
       {{0, 3}, {0, 8}, {320, 1}},
       kLog,
       {{h, 3}, {h + 320, 1}}},
      {"a segment narrower than a record is left out", {{0, 1}, {16, 4}}, kLog, {{h + 16, 4}}},
      {"a log no longer than its header has no segments", {{0, 1}}, h, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Usable(c.rows, c.log), c.expected);
  }
}

// Every entry claiming the whole log: one segment of the whole log is left.
TEST(GpsLogSegments, EveryEntryClaimingTheWholeLogLeavesOneSegment) {
  // Each entry after the first repeats offset 0 and is dropped. The first is cut at the log's end,
  // leaving kRecordsInLog records.
  const std::vector<Row> rows(kGpsLogSegments, Row{0, 0xFFFFFFFFu});
  const auto usable = Usable(rows, kLog);
  ASSERT_EQ(usable.size(), 1u);
  EXPECT_EQ(usable[0], std::make_pair(uint64_t{kGpsLogHeaderSize}, kRecordsInLog));
}

}  // namespace
}  // namespace trackette
