/*
 * Tests QDiskFileIO, which reads and writes a byte extent of a drive image through a one-sector
 * cache, along with CStoReader's device addressing and CDiskSystem's boot sector checks. The
 * fixture fills a 64 KiB image with seeded random bytes, so every read can be compared with
 * m_bytes, and registers it as drive 0. Log lines are checked by TraceCapture, which redirects the
 * trace file for its lifetime.
 */
#include "card/qdisk_file_io.h"

#include <gtest/gtest.h>

#include <random>

#include "card/card_fixture.h"
#include "card/sto_reader.h"
#include "common/trace.h"
#include "support/test_support.h"

namespace trackette {
namespace {

using test::Bytes;

// A 64 KiB image of random bytes, the drive table's drive 0.
class QDiskFileIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_image = m_dir / "card.img";
    m_bytes.resize(64 * 1024);
    // A fixed seed gives the same image each run, so a failure is reproducible.
    std::mt19937 rng(7);
    for (auto& b : m_bytes)
      b = static_cast<uint8_t>(rng());
    test::WriteFileBytes(m_image, m_bytes);
    test::UseImages({m_image});
  }

  // A file of `size` bytes lying at `base` on drive 0.
  void OpenExtent(QDiskFileIO& file, uint64_t base, uint32_t size) {
    ASSERT_TRUE(file.OpenDevice(0, true));
    file.SetExtent(base, size);
  }

  test::TempDir m_dir;
  std::filesystem::path m_image;
  Bytes m_bytes;
};

TEST_F(QDiskFileIOTest, ReadsReturnTheBytesOfTheExtent) {
  struct Case {
    uint64_t base;
    int32_t position;
    int32_t count;
  };
  // The cases straddle sector boundaries (510+10, 511+513) and use a base that is not
  // sector-aligned (1000). The last two read well past the 16384-byte extent size, which reads
  // allow.
  const Case cases[] = {
      {8192, 0, 10},    {8192, 510, 10},  {8192, 512, 512},  {8192, 100, 1500}, {8192, 0, 4096},
      {8192, 1023, 1},  {8192, 511, 513}, {1000, 0, 24},     {1000, 20, 600},   {8192, 4000, 2},
      {1000, 536, 512}, {0, 0, 65536},    {32768, 1, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "base " << c.base << " position " << c.position << " count " << c.count);
    QDiskFileIO file;
    OpenExtent(file, c.base, 16384);
    ASSERT_EQ(file.Seek(c.position, 0), c.position);
    Bytes got(static_cast<size_t>(c.count));
    ASSERT_EQ(file.Read(got.data(), c.count), c.count);
    const auto from = m_bytes.begin() + static_cast<long>(c.base + c.position);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), from));
    EXPECT_EQ(file.Tell(), c.position + c.count);
  }
}

// A small first read fills a one-sector cache.
TEST_F(QDiskFileIOTest, SmallReadsInsideOneSectorComeFromTheCache) {
  QDiskFileIO file;
  OpenExtent(file, 4096, 8192);
  uint8_t first[8];
  ASSERT_EQ(file.Read(first, 8), 8);
  // Change the card behind the file's back: a second read in the same sector still sees the
  // cached bytes, so it did not go to the device.
  test::PutAt(m_image, 4096, Bytes(512, 0xEE));
  uint8_t second[8];
  ASSERT_EQ(file.Read(second, 8), 8);
  EXPECT_TRUE(std::equal(second, second + 8, m_bytes.begin() + 4096 + 8));
  // A read that leaves the cached sector goes to the device and sees the new bytes.
  file.Seek(0, 0);
  uint8_t across[600];
  ASSERT_EQ(file.Read(across, 600), 600);
  EXPECT_EQ(across[0], 0xEE);
}

// A 512-byte read at a sector boundary goes straight to the device.
TEST_F(QDiskFileIOTest, AlignedWholeSectorReadsBypassTheCache) {
  QDiskFileIO file;
  OpenExtent(file, 4096, 8192);
  Bytes sector(512);
  ASSERT_EQ(file.Read(sector.data(), 512), 512);
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), m_bytes.begin() + 4096));
  // The aligned read did not fill the cache: a small read of that sector sees a change.
  test::PutAt(m_image, 4096, Bytes(512, 0x11));
  file.Seek(0, 0);
  uint8_t small[4];
  ASSERT_EQ(file.Read(small, 4), 4);
  EXPECT_EQ(small[0], 0x11);
}

TEST_F(QDiskFileIOTest, SeekSetsThePositionWhateverTheOrigin) {
  QDiskFileIO file;
  OpenExtent(file, 0, 5000);
  EXPECT_EQ(file.Seek(300, 0), 300);
  EXPECT_EQ(file.Seek(100, 1), 100);  // not 400
  EXPECT_EQ(file.Tell(), 100);
  // Origin 2 returns the size, 5000, and leaves the position at 100.
  EXPECT_EQ(file.Seek(7, 2), 5000);  // the size, without moving
  EXPECT_EQ(file.Position(0), 100);
  EXPECT_EQ(file.Position(2), 5000);
  // A position before the file's first byte is refused and changes nothing.
  EXPECT_EQ(file.Seek(-512, 0), -1);
  EXPECT_EQ(file.Tell(), 100);
}

TEST_F(QDiskFileIOTest, AFailedReadReturnsZeroAndKeepsThePosition) {
  QDiskFileIO file;
  // Position 4000 sits at image offset 61440 + 4000 = 65440. Another 2000 bytes would pass 65536.
  OpenExtent(file, 60 * 1024, 8192);
  ASSERT_EQ(file.Seek(4000, 0), 4000);
  Bytes buffer(2000);
  EXPECT_EQ(file.Read(buffer.data(), 2000), 0);  // runs past the end of the image
  EXPECT_EQ(file.Tell(), 4000);
  // A file that was never opened reads nothing.
  QDiskFileIO closed;
  EXPECT_EQ(closed.Read(buffer.data(), 10), 0);
}

TEST_F(QDiskFileIOTest, WriteGoesToBasePlusPositionInWholeSectors) {
  {
    QDiskFileIO file;
    OpenExtent(file, 8192, 4096);
    uint8_t cached[4];
    ASSERT_EQ(file.Read(cached, 4), 4);  // fills the cache with the file's first sector
    const Bytes data(700, 0x5A);
    ASSERT_EQ(file.Seek(300, 0), 300);
    // Bytes 300 to 999 span the file's first two sectors. The image check below shows that only
    // those 700 bytes change.
    EXPECT_EQ(file.Write(data.data(), 700), 700);
    EXPECT_EQ(file.Tell(), 1000);
    // The cached sector was rewritten, so the cache must not hand out the old bytes.
    file.Seek(300, 0);
    uint8_t back[4];
    ASSERT_EQ(file.Read(back, 4), 4);
    EXPECT_EQ(back[0], 0x5A);
    // Past the file's size: refused, nothing written.
    file.Seek(4000, 0);
    // 4000 + 200 passes the 4096-byte size.
    EXPECT_EQ(file.Write(data.data(), 200), -1);
    EXPECT_EQ(file.Write(data.data(), 0), 0);
  }
  const Bytes image = test::ReadFileBytes(m_image);
  ASSERT_EQ(image.size(), m_bytes.size());
  for (size_t i = 0; i < image.size(); ++i) {
    // Only image bytes 8492 to 9191 may differ.
    const bool written = i >= 8192 + 300 && i < 8192 + 1000;
    ASSERT_EQ(image[i], written ? 0x5A : m_bytes[i]) << "byte " << i;
  }
}

// Sends trace output to a private file while the object lives, and closes it on destruction so
// Text sees everything written.
class TraceCapture {
 public:
  TraceCapture() { OpenTraceFile(m_dir / "trace.txt"); }
  ~TraceCapture() { CloseTraceFile(); }
  std::string Text() { return test::ReadFileText(m_dir / "trace.txt"); }

 private:
  test::TempDir m_dir;
};

TEST_F(QDiskFileIOTest, SetDevicePointer64LowersToTheSectorAndSaysSo) {
  TraceCapture trace;
  QDiskFileIO file;
  ASSERT_TRUE(file.OpenDevice(0, false));
  uint64_t position = 0;
  // 0x8000010 is rounded down to the sector at 0x8000000 and logged in hex. The aligned 0x400 is
  // taken as is and logs nothing. Neither address is checked against the 64 KiB image here.
  ASSERT_TRUE(file.SetDevicePointer64(0x8000010, 0, &position));
  EXPECT_EQ(position, 0x8000000u);
  ASSERT_TRUE(file.SetDevicePointer64(0x400, 0, &position));
  EXPECT_EQ(position, 0x400u);
  EXPECT_EQ(trace.Text(), "QDiskFileIO::WriteDevice - repair address = 8000000\n");
}

TEST_F(QDiskFileIOTest, DriveNumbersOutsideTheTableCannotBeOpened) {
  TraceCapture trace;
  QDiskFileIO file;
  EXPECT_FALSE(file.OpenDevice(12, false));
  // UseImages registered one image, so only drive 0 exists.
  EXPECT_FALSE(file.OpenDevice(1, false));  // the table holds one drive
  EXPECT_FALSE(file.OpenVolume('Z', false));
  // Drive letters match case-insensitively, so 'd' opens.
  EXPECT_TRUE(file.OpenVolume('d', false));
  EXPECT_NE(trace.Text().find("QDiskFileIO::OpenDevice - CreateFile GetLastError= "),
            std::string::npos);
  // The false passed to OpenVolume opened it without write access.
  EXPECT_FALSE(file.WriteDevice(m_bytes.data(), 512));  // the volume was opened read-only
}

TEST_F(QDiskFileIOTest, WriteDeviceWithoutAHandleSaysSo) {
  TraceCapture trace;
  QDiskFileIO file;
  EXPECT_FALSE(file.WriteDevice(m_bytes.data(), 512));
  CStoReader reader;
  EXPECT_FALSE(reader.WriteDevice(m_bytes.data(), 512));
  // Each class logs its missing-handle failure with its own prefix.
  EXPECT_EQ(trace.Text(),
            "QDiskFileIO::WriteDevice - m_hDevice == INVALID_HANDLE_VALUE\n"
            "m_hDevice == INVALID_HANDLE_VALUE\n");
}

TEST_F(QDiskFileIOTest, StoReaderRefusesAddressesOutsideTheDisk) {
  TraceCapture trace;
  CStoReader reader;
  ASSERT_TRUE(reader.OpenDevice(0, true));
  uint64_t position = 1;
  // Negative addresses and addresses past the 64 KiB disk are refused. The end itself, 65536, is
  // accepted.
  EXPECT_FALSE(reader.SetDevicePointer64(-512, 0, &position));
  EXPECT_FALSE(reader.SetDevicePointer64(64 * 1024 + 512, 0, &position));
  EXPECT_TRUE(reader.SetDevicePointer64(64 * 1024, 0, &position));
  EXPECT_EQ(position, 64u * 1024);
  EXPECT_TRUE(reader.SetDevicePointer64(1000, 0, &position));
  // 1000 is rounded down to 512 (0x200), the only rounding logged.
  EXPECT_EQ(position, 512u);
  EXPECT_EQ(trace.Text(), "repair address = 200\n");
  Bytes sector(512);
  ASSERT_TRUE(reader.ReadDevice(sector.data(), 512));
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), m_bytes.begin() + 512));
}

TEST(CDiskSystemTest, BootSectorKinds) {
  struct Case {
    const char* name;
    int offset;
    const char* text;
    bool sign;
    int kind;
  };
  // The type text counts at 54 for FAT12/16 (kinds 1 and 2) and at 82 for FAT32-style names (kind
  // 3). "KVFS" needs its trailing blank, and every kind needs the 0x55AA signature.
  const Case cases[] = {
      {"FAT12", 54, "FAT12", true, 1},       {"FAT16", 54, "FAT16", true, 2},
      {"FAT32", 82, "FAT32", true, 3},       {"KVFS", 82, "KVFS ", true, 3},
      {"KVFAT", 82, "KVFAT", true, 3},       {"unsigned FAT32", 82, "FAT32", false, 0},
      {"FAT32 at 54", 54, "FAT32", true, 0}, {"KVFS without blank", 82, "KVFSX", true, 0},
      {"NTFS", 3, "NTFS ", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes sector(512, 0);
    std::memcpy(&sector[c.offset], c.text, 5);
    if (c.sign) {
      sector[510] = 0x55;
      sector[511] = 0xAA;
    }
    EXPECT_EQ(CDiskSystem::BootSectorKind(sector.data()), c.kind);
    EXPECT_EQ(CDiskSystem::IsKnownBootSector(sector.data()), c.kind != 0 ? 1 : 0);
  }
}

TEST(CDiskSystemTest, ReadSecondBootSectorTakesTheFirstPartitionStart) {
  test::TempDir dir;
  const auto image = dir / "card.img";
  test::CreateSparse(image, 0x8000000 + 4096);
  test::PutAt(image, 0x8000000, test::RecorderBootSector({}));
  test::UseImages({image});
  CDiskSystem disk;
  ASSERT_TRUE(disk.OpenDevice(0, false));
  Bytes mbr(512, 0);
  // The first partition's start sector sits at MBR byte 454.
  StoreLE32(&mbr[454], 0x40000);
  uint32_t first = 0;
  Bytes sector(512);
  // An unsigned MBR gives 0 and closes the device, hence the reopen below.
  EXPECT_EQ(disk.ReadSecondBootSector(mbr.data(), &first, sector.data()), 0);  // unsigned
  EXPECT_FALSE(disk.IsOpen());
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  ASSERT_TRUE(disk.OpenDevice(0, false));
  // Sector 0x40000 x 512 is 0x8000000, where the recorder boot sector was written.
  EXPECT_EQ(disk.ReadSecondBootSector(mbr.data(), &first, sector.data()), 1);
  EXPECT_EQ(first, 0x40000u);
  EXPECT_EQ(CDiskSystem::BootSectorKind(sector.data()), 3);
}

}  // namespace
}  // namespace trackette
