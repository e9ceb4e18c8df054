// Simulated recordings read back through our own readers of the recorder's data: the fixed
// header places and the appended chunk search over a file on the PC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "format/appended_chunks.h"
#include "format/disk_file_io.h"
#include "format/kv_layout.h"
#include "sim/sim_test_util.h"

namespace trackette {
namespace {

// Buffer owns each pointer that ReadAppendedChunk returns and releases it with std::free when the
// scope ends, including when an ASSERT returns early.
struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// The fixed header is read from only the first kKVHeaderSize bytes of the file, with no chunk
// search. With SmallOptions the total frame count is fps × seconds, so 15 × 2 = 30.
TEST(SimKVMetadata, FixedHeaderReadersSeeTheRecordingFacts) {
  sim::SimOptions o = test::SmallOptions();
  o.width = 640;
  o.height = 480;
  o.start = {26, 1, 2, 3, 4, 5};
  o.gsensor_levels = {7, 8, 9};
  o.group_key = 42;
  test::TempDir dir;
  const auto f = test::ReadFileBytes(test::WriteRecording(dir, o));
  ASSERT_GE(f.size(), kKVHeaderSize);
  const KVHeaderBlock h(f.data(), kKVHeaderSize);
  EXPECT_TRUE(KVHeaderIsRiff(h));
  EXPECT_EQ(KVTotalFrames(h), o.fps * o.seconds);
  EXPECT_EQ(KVWidth(h), 640u);
  EXPECT_EQ(KVHeight(h), 480u);
  EXPECT_EQ(KVFps(h), o.fps);
  // The index offset plus 4 must lie inside the file before the four-byte comparison below reads
  // there.
  ASSERT_LT(KVIndexHeaderOffset(h) + 4, f.size());
  EXPECT_EQ(0, std::memcmp(&f[KVIndexHeaderOffset(h)], "idx1", 4));
  // The private header comes from the same header block. The start stamp, G-sensor levels and
  // group key set above must come back unchanged.
  const KVPrivateHeader p = KVPrivateHeaderOf(h);
  EXPECT_EQ(KVStartStamp(p), (std::array<uint8_t, 6>{26, 1, 2, 3, 4, 5}));
  EXPECT_EQ(KVGSensorLevels(p), (std::array<uint8_t, 3>{7, 8, 9}));
  EXPECT_EQ(KVGroupKey(p), 42);
}

TEST(SimKVMetadata, AppendedChunkSearchFindsWhatWasWritten) {
  sim::SimOptions o = test::SmallOptions();
  o.user_data = {{0, 9}};  // an odd block: every later chunk starts at an odd offset
  test::TempDir dir;
  sim::SimRecording rec;
  const auto path = test::WriteRecording(dir, o, &rec);
  DiskFileIO io;
  ASSERT_NE(io.Open(path, "rb"), nullptr);

  // The id parameter takes a four-letter literal plus its terminator. Each result is wrapped at
  // once so that every found chunk is freed.
  auto read = [&](const char(&id)[5], uint32_t* size) {
    return Buffer(ReadAppendedChunk(&io, FourCC(id), size));
  };
  // Each read overwrites size, so every check uses the size from the read just before it.
  uint32_t size = 0;
  Buffer header = read("kvh1", &size);
  ASSERT_NE(header, nullptr);
  ASSERT_EQ(size, sizeof(RecordingHeader));
  EXPECT_EQ(0, std::memcmp(header.get(), &rec.header, sizeof(RecordingHeader)));

  Buffer gps = read("gps1", &size);
  ASSERT_NE(gps, nullptr);
  ASSERT_EQ(size, rec.gps.size() * sizeof(GpsRecord));
  EXPECT_EQ(0, std::memcmp(gps.get(), rec.gps.data(), size));

  Buffer gsrh = read("gsrh", &size);
  ASSERT_NE(gsrh, nullptr);
  ASSERT_EQ(size, sizeof(GSensorHeader));
  EXPECT_EQ(0, std::memcmp(gsrh.get(), &rec.gsensor_header, size));
  Buffer gsr1 = read("gsr1", &size);
  ASSERT_NE(gsr1, nullptr);
  ASSERT_EQ(size, rec.gsensor.size() * sizeof(GSensorSample));
  EXPECT_EQ(0, std::memcmp(gsr1.get(), rec.gsensor.data(), size));

  Buffer iqdh = read("iqdh", &size);
  ASSERT_NE(iqdh, nullptr);
  ASSERT_EQ(size, sizeof(IqHeader));
  // Only the first four bytes of the IQ header are compared, against its magic text.
  EXPECT_EQ(0, std::memcmp(iqdh.get(), "KVIQ", 4));
  Buffer iqd1 = read("iqd1", &size);
  ASSERT_NE(iqd1, nullptr);
  ASSERT_EQ(size, rec.iq.size() * sizeof(IqRecord));
  EXPECT_EQ(0, std::memcmp(iqd1.get(), rec.iq.data(), size));
}

// Leaving out the header chunk must not hide the chunks after it. The GPS chunk holds one record
// per second.
TEST(SimKVMetadata, RecordingWithoutHeaderChunkHasNoHeaderButKeepsItsData) {
  sim::SimOptions o = test::SmallOptions();
  o.write_header_chunk = false;
  test::TempDir dir;
  const auto path = test::WriteRecording(dir, o);
  DiskFileIO io;
  ASSERT_NE(io.Open(path, "rb"), nullptr);
  // size starts at 1, so the 0 checked below proves that the failed search cleared it.
  uint32_t size = 1;
  EXPECT_EQ(Buffer(ReadAppendedChunk(&io, FourCC("kvh1"), &size)), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_NE(Buffer(ReadAppendedChunk(&io, FourCC("gps1"), &size)), nullptr);
  EXPECT_EQ(size, o.seconds * sizeof(GpsRecord));
}

}  // namespace
}  // namespace trackette
