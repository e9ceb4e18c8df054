#include "format/disk_file_io.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace trackette {
namespace {

TEST(DiskFileIO, ReadIsAllOrNothing) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "a.bin", std::vector<uint8_t>(60, 7));
  DiskFileIO io;
  ASSERT_NE(io.Open(dir / "a.bin", "rb"), nullptr);
  uint8_t buffer[100];
  EXPECT_EQ(io.Read(buffer, 100), 0);
  ASSERT_EQ(io.Seek(0, 0), 0);
  EXPECT_EQ(io.Read(buffer, 60), 60);
  EXPECT_NE(io.Eof(), 0);
}

TEST(DiskFileIO, PositionOfSizeKeepsThePosition) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "a.bin", std::vector<uint8_t>(1000, 1));
  DiskFileIO io;
  ASSERT_NE(io.Open(dir / "a.bin", "rb"), nullptr);
  EXPECT_EQ(io.Seek(123, 0), 123);
  EXPECT_EQ(io.Position(2), 1000);
  EXPECT_EQ(io.Position(0), 123);
  EXPECT_EQ(io.Tell(), 123);
  EXPECT_EQ(io.Seek(-10, 2), 990);
  EXPECT_EQ(io.Seek(5, 1), 995);
  EXPECT_EQ(io.Seek(0, 7), -1);
}

TEST(DiskFileIO, WritesAndClosedObject) {
  test::TempDir dir;
  DiskFileIO io;
  uint8_t byte = 1;
  EXPECT_EQ(io.Write(&byte, 1), 0);
  EXPECT_EQ(io.Seek(0, 0), -1);
  EXPECT_EQ(io.Position(2), -1);
  EXPECT_EQ(io.Close(), 0);
  ASSERT_NE(io.Open(dir / "w.bin", "w+b"), nullptr);
  EXPECT_EQ(io.Write(&byte, 0), 0);
  EXPECT_EQ(io.Position(2), 0);
  EXPECT_EQ(io.Write("abcd", 4), 4);
  EXPECT_EQ(io.Position(2), 4);
}

TEST(DiskFileIO, OpenClosesThePreviousFile) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "a.bin", {1, 2, 3});
  test::WriteFileBytes(dir / "b.bin", {9, 8});
  DiskFileIO io;
  ASSERT_NE(io.Open(dir / "a.bin", "rb"), nullptr);
  ASSERT_NE(io.Open(dir / "b.bin", "rb"), nullptr);
  uint8_t b[2];
  ASSERT_EQ(io.Read(b, 2), 2);
  EXPECT_EQ(b[0], 9);
  EXPECT_EQ(io.Open(dir / "missing.bin", "rb"), nullptr);
  EXPECT_EQ(io.IsOpen(), 0);
}

}  // namespace
}  // namespace trackette
