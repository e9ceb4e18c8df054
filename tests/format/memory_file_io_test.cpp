/*
 * Tests of MemoryFileIO, a file held in a byte vector with the same return conventions as
 * DiskFileIO. Calls on a closed object fail. Reads are all or nothing. Seeks take origin 0, 1 or 2
 * and refuse a target before the start. Writes past the end grow the vector.
 */
#include "format/memory_file_io.h"

#include <gtest/gtest.h>

namespace trackette {
namespace {

TEST(MemoryFileIO, BehavesLikeAFile) {
  MemoryFileIO io(std::vector<uint8_t>(60, 7));
  uint8_t buffer[100];
  EXPECT_EQ(io.Read(buffer, 10), 0);  // closed
  EXPECT_EQ(io.Position(2), -1);
  ASSERT_NE(io.Open("label.avi", "rb"), nullptr);
  EXPECT_EQ(io.Label(), "label.avi");
  EXPECT_EQ(io.Read(buffer, 100), 0);  // all or nothing
  EXPECT_EQ(io.Seek(0, 0), 0);
  EXPECT_EQ(io.Read(buffer, 60), 60);
  EXPECT_EQ(io.Eof(), 1);
  EXPECT_EQ(io.Seek(10, 0), 10);
  EXPECT_EQ(io.Position(2), 60);
  EXPECT_EQ(io.Position(0), 10);
  EXPECT_EQ(io.Seek(-5, 2), 55);
  EXPECT_EQ(io.Seek(3, 1), 58);
  // 58 - 100 would lie before the start, so the seek returns -1 and Tell below stays at 58.
  EXPECT_EQ(io.Seek(-100, 1), -1);
  EXPECT_EQ(io.Seek(0, 3), -1);
  EXPECT_EQ(io.Tell(), 58);
  EXPECT_EQ(io.Close(), 0);
  EXPECT_EQ(io.Close(), 0);
  EXPECT_EQ(io.IsOpen(), 0);
}

TEST(MemoryFileIO, WritesGrowTheBuffer) {
  MemoryFileIO io;
  ASSERT_NE(io.Open("out", "w+b"), nullptr);
  const uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(io.Write(data, 0), 0);
  // Writing at offset 5 of an empty buffer fills offsets 0 to 4 with zeros.
  EXPECT_EQ(io.Seek(5, 0), 5);
  EXPECT_EQ(io.Write(data, 3), 3);
  EXPECT_EQ(io.Bytes(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 2, 3}));
}

}  // namespace
}  // namespace trackette
