/*
 * Tests of DiskFileIO, a file wrapper that reports results as counts or -1. Reads either fill the
 * whole request or return 0. Seeks take origin 0, 1 or 2, measured from the start, the current
 * position or the end. Position reports the size without moving. Writes are buffered, yet keep
 * their order across a seek back and report a refusal by the system no later than Close. Each test
 * works in its own temporary directory.
 */
#include "format/disk_file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <vector>

#include "support/test_support.h"

namespace trackette {
namespace {

TEST(DiskFileIO, ReadIsAllOrNothing) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "a.bin", std::vector<uint8_t>(60, 7));
  DiskFileIO io;
  ASSERT_NE(io.Open(dir / "a.bin", "rb"), nullptr);
  uint8_t buffer[100];
  // Asking for 100 of the 60 bytes yields 0, not a short read of 60. The seek back means the test
  // does not depend on where the failed read left the position.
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
  // Position(2) reports the end offset, 1000, but the next two lines show the position is still
  // 123.
  EXPECT_EQ(io.Position(2), 1000);
  EXPECT_EQ(io.Position(0), 123);
  EXPECT_EQ(io.Tell(), 123);
  EXPECT_EQ(io.Seek(-10, 2), 990);
  EXPECT_EQ(io.Seek(5, 1), 995);
  // Origin 7 is none of 0, 1 or 2, so the seek is refused with -1.
  EXPECT_EQ(io.Seek(0, 7), -1);
}

TEST(DiskFileIO, WritesAndClosedObject) {
  test::TempDir dir;
  DiskFileIO io;
  uint8_t byte = 1;
  // With no file open, Write reports 0 bytes and Seek and Position report -1, while Close still
  // returns 0.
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
  // A failed Open leaves no file open, not even the one opened before it.
  EXPECT_EQ(io.Open(dir / "missing.bin", "rb"), nullptr);
  EXPECT_EQ(io.IsOpen(), 0);
}

// Written bytes reach the file in order, around a seek back that rewrites the start (as the AVI
// writer rewrites its headers), whether the writes are smaller or larger than the stream's buffer.
TEST(DiskFileIO, BufferedWritesLandInOrderAroundASeekBack) {
  test::TempDir dir;
  // This is 4097 bytes past the buffer size, so such a piece cannot fit in one buffer.
  const size_t big = DiskFileIO::kWriteBufferBytes + 4097;
  std::vector<uint8_t> expected;
  {
    DiskFileIO io;
    ASSERT_NE(io.Open(dir / "w.bin", "w+b"), nullptr);
    for (const size_t size : {size_t{8}, size_t{3}, big, size_t{1000}, big / 3}) {
      std::vector<uint8_t> piece(size);
      for (size_t i = 0; i < size; ++i)
        piece[i] = static_cast<uint8_t>(expected.size() + i * 7);
      ASSERT_EQ(io.Write(piece.data(), static_cast<int32_t>(size)), static_cast<int32_t>(size));
      expected.insert(expected.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(io.Tell(), static_cast<int32_t>(expected.size()));
    ASSERT_EQ(io.Seek(2, 0), 2);
    ASSERT_EQ(io.Write("HEAD", 4), 4);
    std::copy_n("HEAD", 4, expected.begin() + 2);
    // The seek to the end must count every byte written before the seek back, so it lands on the
    // full length and not just past the rewritten span.
    ASSERT_EQ(io.Seek(0, 2), static_cast<int32_t>(expected.size()));
    ASSERT_EQ(io.Write("tail", 4), 4);
    expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
    EXPECT_EQ(io.Close(), 0);
    EXPECT_EQ(io.Close(), 0);  // closed already
  }
  EXPECT_EQ(test::ReadFileBytes(dir / "w.bin"), expected);
}

// A write the system refuses (the process's file size limit, as a full disk would) is reported:
// by the Write that reached the system or at the latest by Close, never silently lost.
TEST(DiskFileIO, RefusedWriteIsReportedByWriteOrClose) {
  struct Case {
    const char* what;
    size_t piece;
    int pieces;
  };
  const Case cases[] = {
      {"small pieces within one buffer", 100, 20},
      {"small pieces over several buffers", 4000, 800},
      {"one piece larger than the buffer", DiskFileIO::kWriteBufferBytes * 2, 1},
  };
  // Ignoring SIGXFSZ makes a write past the file size limit fail with an error instead of ending
  // the test process. The old handler is put back after the loop.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    DiskFileIO io;
    ASSERT_NE(io.Open(dir / "w.bin", "w+b"), nullptr);
    rlimit limit = old;
    // The 1000-byte limit is set after Open and lies below the total each case writes: 2000 bytes,
    // 3.2 million bytes, or two buffers' worth.
    limit.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::vector<uint8_t> piece(c.piece, 0x5A);
    bool refused = false;
    for (int i = 0; i < c.pieces && !refused; ++i)
      refused = io.Write(piece.data(), static_cast<int32_t>(piece.size())) !=
                static_cast<int32_t>(piece.size());
    // With 20 pieces of 100 bytes, nothing may have reached the system before Close, which is why
    // Close is allowed to be the one that reports the refusal.
    const int closed = io.Close();
    // The old limit comes back before the expectation, so the next case and the rest of the run
    // write without it.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(refused || closed != 0);
  }
  std::signal(SIGXFSZ, old_handler);
}

}  // namespace
}  // namespace trackette
