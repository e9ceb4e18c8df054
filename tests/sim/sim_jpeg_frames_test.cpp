// The simulated pictures are in the recorder's frame form: a 20-byte head (start of image and a
// 16-byte JFIF segment), no Huffman tables of their own, coded with the typical tables, so that
// the plain JPEG writer's file decodes with libjpeg.
#include <gtest/gtest.h>

#include <string>

#include "present/jpeg_files.h"
#include "sim/sim_test_util.h"

namespace trackette {
namespace {

TEST(SimJpegFrames, RecorderFormDecodesWithTheTypicalTables) {
  if (!test::HaveProgram("djpeg")) GTEST_SKIP() << "no djpeg";
  sim::SimOptions o = test::SmallOptions();
  o.width = 640;
  o.height = 480;
  o.seconds = 1;
  test::TempDir dir;
  const auto f = test::ReadFileBytes(test::WriteRecording(dir, o));
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(&f[512]), 4), "00dc");
  const uint32_t size = LoadLE32(&f[516]);
  const uint8_t* frame = &f[520];
  ASSERT_LT(520u + size, f.size());

  const std::vector<uint8_t> head(frame, frame + 20);
  EXPECT_EQ(head,
            (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                  0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00}));
  EXPECT_EQ(JpegHeadSize(frame, static_cast<int>(size)), 20);
  // No table segment before the scan.
  size_t pos = 2;
  bool tables = false;
  while (pos + 4 <= size && frame[pos] == 0xFF && frame[pos + 1] != 0xDA) {
    tables = tables || frame[pos + 1] == 0xC4;
    pos += 2 + ((static_cast<size_t>(frame[pos + 2]) << 8) | frame[pos + 3]);
  }
  ASSERT_LT(pos + 1, size);
  EXPECT_EQ(frame[pos + 1], 0xDA);
  EXPECT_FALSE(tables);

  const auto jpeg = dir / "frame.jpg";
  ASSERT_TRUE(SaveJPEG(frame, static_cast<int>(size), jpeg));
  // djpeg exits with 2 on any warning about corrupt data.
  const auto pnm = dir / "frame.pnm";
  const test::CommandResult r =
      test::RunCommand("djpeg -pnm -outfile " + test::ShellQuote(pnm.string()) + " " +
                       test::ShellQuote(jpeg.string()) + " 2>&1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(test::ReadFileText(pnm).substr(0, 11), "P6\n640 480\n");
}

}  // namespace
}  // namespace trackette
