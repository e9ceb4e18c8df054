/*
 * Tests QDiskSystem's mounting of a recorder card image: Init's result codes, the directory
 * listing merged with the lock map, opening files by name through QDiskFileIO, the GPS log listing
 * and the removal watcher. Each test builds an image with MakeMiniCard, registers it with
 * UseImages and calls Init('D'). Files opened through the system are kept in an open-file list
 * that Close, CloseAllFiles, the file's destructor and a remount all shrink.
 */
#include "card/qdisk_system.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "card/card_fixture.h"
#include "support/test_support.h"

namespace trackette {
namespace {

using test::Bytes;
using test::DirEntryBytes;

// Lock map with slot i's two bytes.
Bytes LockMap(const std::vector<std::pair<uint8_t, uint8_t>>& slots) {
  // Slot i takes bytes 2i and 2i + 1. The first byte becomes the entry's lock_status and the
  // second replaces its attr.
  Bytes map(512, 0);
  for (size_t i = 0; i < slots.size(); ++i) {
    map[2 * i] = slots[i].first;
    map[2 * i + 1] = slots[i].second;
  }
  return map;
}

class QDiskSystemTest : public ::testing::Test {
 protected:
  std::filesystem::path Image() const { return m_dir / "card.img"; }
  int Mount() {
    test::UseImages({Image()});
    return m_disk.Init('D');
  }

  test::TempDir m_dir;
  QDiskSystem m_disk;
};

TEST_F(QDiskSystemTest, ListsArchiveEntriesWithLockMapSlotsByListedPosition) {
  // Only the two entries with attr 0x20 are listed. The label, the directory, 0xA0 and 0x01
  // entries are skipped and take no slot, so PICT0002, fifth in the directory, gets slot 1.
  const uint64_t d = test::MakeMiniCard(
      Image(),
      {DirEntryBytes("KVFSDISK   ", 0x08, 0, 0),  // volume label: not listed, takes no slot
       DirEntryBytes("PICT0001AVI", 0x20, 3), DirEntryBytes("SUBDIR     ", 0x30, 7, 0),
       DirEntryBytes("ODD        ", 0xA0, 9), DirEntryBytes("PICT0002AVI", 0x20, 4099),
       DirEntryBytes("README  TXT", 0x01, 11)},
      LockMap({{0x11, 0x02}, {0x22, 0x08}, {0x33, 0x00}}));
  ASSERT_EQ(Mount(), 0);
  EXPECT_TRUE(m_disk.IsMounted());
  EXPECT_EQ(m_disk.DataRegion(), d);
  const auto& entries = m_disk.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(EntryName(entries[0]), "PICT0001AVI");
  EXPECT_EQ(entries[0].slot, 0);
  EXPECT_EQ(entries[0].attr, 0x02);  // lock-map byte 1
  EXPECT_EQ(entries[0].lock_status, 0x11);
  EXPECT_EQ(EntryName(entries[1]), "PICT0002AVI");
  EXPECT_EQ(entries[1].slot, 1);
  EXPECT_EQ(entries[1].attr, 0x08);  // lock-map byte 3
  EXPECT_EQ(entries[1].lock_status, 0x22);
  EXPECT_EQ(FirstCluster(entries[1]), 4099u);
  // This is the directory entry's default size.
  EXPECT_EQ(entries[1].file_size, 0x8000000u);
}

TEST_F(QDiskSystemTest, OpensFilesByTheFirstEightCharactersOfTheirName) {
  const uint64_t d = test::MakeMiniCard(
      Image(), {DirEntryBytes("PICT0001AVI", 0x20, 3), DirEntryBytes("PICT0002AVI", 0x20, 4099)},
      {}, {}, 0x8000000 + 0x10000000);
  // Cluster 4099 lies 128 MiB after cluster 3's file, at D + 4097 * 32 KiB.
  test::PutAt(Image(), d + 4097ull * 0x8000, Bytes{'P', '2', 'O', 'K'});
  test::PutAt(Image(), d + 0x8000, Bytes{'P', '1'});
  ASSERT_EQ(Mount(), 0);

  // Cluster 4099 starts at d + (4099 - 2) x 32 KiB.
  QDiskFileIO file(&m_disk);
  ASSERT_NE(file.Open("PICT0002", "rb"), nullptr);
  EXPECT_EQ(file.Base(), d + 4097ull * 0x8000);
  EXPECT_EQ(file.Position(2), 0x8000000);
  uint8_t head[4];
  ASSERT_EQ(file.Read(head, 4), 4);
  EXPECT_EQ(std::string(head, head + 4), "P2OK");
  EXPECT_EQ(m_disk.OpenFileCount(), 1u);

  QDiskFileIO other(&m_disk);
  EXPECT_EQ(other.Open("pict0002", "rb"), nullptr);  // names match case-sensitively
  EXPECT_EQ(other.Open("PICT000", "rb"), nullptr);   // all eight characters count
  EXPECT_EQ(other.Open("PICT0002", "ab"), nullptr);  // neither read nor write
  // Only the first eight characters are compared, so a trailing ".AVI" still matches. Mode "wb"
  // counts as a writer.
  ASSERT_NE(other.Open("PICT0001.AVI", "wb"), nullptr);
  EXPECT_EQ(other.Base(), d + 0x8000);
  EXPECT_EQ(m_disk.WriteCount(), 1);
  EXPECT_EQ(m_disk.OpenFileCount(), 2u);

  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(m_disk.OpenFileCount(), 1u);
  // Closes the remaining file and resets the writer count.
  m_disk.CloseAllFiles();
  EXPECT_EQ(m_disk.OpenFileCount(), 0u);
  EXPECT_EQ(m_disk.WriteCount(), 0);
  EXPECT_EQ(other.IsOpen(), 0);
}

TEST_F(QDiskSystemTest, AFileDestroyedWhileOpenLeavesTheOpenList) {
  test::MakeMiniCard(Image(), {DirEntryBytes("PICT0001AVI", 0x20, 3)});
  ASSERT_EQ(Mount(), 0);
  {
    QDiskFileIO file(&m_disk);
    ASSERT_NE(file.Open("PICT0001", "rb"), nullptr);
    EXPECT_EQ(m_disk.OpenFileCount(), 1u);
  }
  EXPECT_EQ(m_disk.OpenFileCount(), 0u);
  // The destructor removed the file from the list, so nothing dangles here.
  m_disk.CloseAllFiles();  // must not touch the destroyed file
}

TEST_F(QDiskSystemTest, EntriesWithClustersBelowTwoCannotBeOpened) {
  test::MakeMiniCard(Image(), {DirEntryBytes("PICT0001AVI", 0x20, 1)});
  ASSERT_EQ(Mount(), 0);
  QDiskFileIO file(&m_disk);
  // Clusters 0 and 1 do not address data, so the open is refused.
  EXPECT_EQ(file.Open("PICT0001", "rb"), nullptr);
}

TEST_F(QDiskSystemTest, RemountingClosesTheFilesStillOpen) {
  test::MakeMiniCard(Image(), {DirEntryBytes("PICT0001AVI", 0x20, 3)});
  ASSERT_EQ(Mount(), 0);
  QDiskFileIO file(&m_disk);
  ASSERT_NE(file.Open("PICT0001", "rb"), nullptr);
  // Init on a mounted system closes its open files first.
  ASSERT_EQ(m_disk.Init('D'), 0);
  EXPECT_EQ(file.IsOpen(), 0);
  EXPECT_EQ(m_disk.OpenFileCount(), 0u);
}

// Init's result for cards that are not (or not quite) recorder cards.
TEST_F(QDiskSystemTest, InitResultCodes) {
  using Mutate = std::function<void(const std::filesystem::path&)>;
  struct Case {
    const char* name;
    Mutate mutate;
    int expected;
  };
  // Captures at and bytes by value, since the lambda outlives this call.
  auto put = [](uint64_t at, Bytes bytes) {
    return [at, bytes](const std::filesystem::path& p) { test::PutAt(p, at, bytes); };
  };
  test::RecorderBoot sector_4096;
  sector_4096.bytes_per_sector = 4096;
  test::RecorderBoot huge_fat;
  huge_fat.fat_size = 0x100000;
  test::RecorderBoot unknown_second;
  unknown_second.type = "NTFS    ";
  test::RecorderBoot unsigned_second;
  unsigned_second.signed_sector = false;
  test::RecorderBoot fat16_second;
  fat16_second.fat16_style = true;
  fat16_second.type = "FAT16   ";
  // Writes 0x200000 into the 32-bit FAT size field, which is above the 0xFFFFF limit. The card
  // still mounts with 0, showing that the FAT16-style size field is the one checked.
  auto fat16_card = [&](const std::filesystem::path& p) {
    test::PutAt(p, 0x8000000, test::RecorderBootSector(fat16_second));
    // The 32-bit FAT size field is not the one that counts here.
    test::PutAt(p, 0x8000000 + 36, Bytes{0, 0, 0x20, 0});
  };

  // Results group by cause: -3 for an unusable sector 0, -4 for an unknown or missing volume, -5
  // for a label that is not the recorder's, -6 for geometry the code refuses, and 0 for a mounted
  // card.
  const Case cases[] = {
      {"valid card", [](auto&) {}, 0},
      {"all zero", [](const auto& p) { test::CreateSparse(p, 0x9000000); }, -3},
      {"sector 0 unsigned", put(510, Bytes{0, 0}), -3},
      {"image shorter than a sector", [](const auto& p) { test::CreateSparse(p, 100); }, -3},
      {"PC volume of unknown type", put(54, Bytes(5, 'X')), -4},
      {"PC volume of FAT32 type but labelled at 43", put(0, test::PcBootSector("", "KVFSFATDISK")),
       -4},
      {"no recorder volume", put(0x8000000, Bytes(512, 0)), -4},
      {"recorder volume of unknown type", put(0x8000000, test::RecorderBootSector(unknown_second)),
       -4},
      {"recorder volume unsigned", put(0x8000000, test::RecorderBootSector(unsigned_second)), -4},
      {"card ends before 128 MiB",
       [](const auto& p) {
         test::CreateSparse(p, 0x4000000);
         test::PutAt(p, 0, test::PcBootSector());
       },
       -4},
      {"plain PC card label", put(43, Bytes{'N', 'O', ' ', 'N', 'A', 'M', 'E'}), -5},
      {"4096 bytes per sector", put(0x8000000, test::RecorderBootSector(sector_4096)), -6},
      {"FAT32 FAT size above 0xFFFFF", put(0x8000000, test::RecorderBootSector(huge_fat)), -6},
      {"FAT16-style recorder volume", fat16_card, 0},
      {"directory beyond the card's end",
       [](const auto& p) { ::truncate(p.c_str(), 0x8000000 + 0x10000); }, -6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rebuilds the image from scratch before mutating it.
    test::MakeMiniCard(Image(), {DirEntryBytes("PICT0001AVI", 0x20, 3)});
    c.mutate(Image());
    EXPECT_EQ(Mount(), c.expected);
    EXPECT_EQ(m_disk.IsMounted(), c.expected == 0);
  }
}

TEST_F(QDiskSystemTest, AFirstBootSectorWithoutTotalSectorsIsReadFromSectorOne) {
  test::MakeMiniCard(Image(), {DirEntryBytes("PICT0001AVI", 0x20, 3)});
  // Sector 0 keeps its signature but has no 32-bit total and no label; sector 1 is the volume.
  test::PutAt(Image(), 0, test::PcBootSector("        ", "           ", 0));
  test::PutAt(Image(), 512, test::PcBootSector("FAT32   ", "NOTHING", 100));
  EXPECT_EQ(Mount(), -4);  // "FAT32" must be at 82, not 54
  Bytes fat32 = test::PcBootSector("", "", 100);
  std::memcpy(&fat32[82], "FAT32", 5);
  std::memcpy(&fat32[71], "KVFS", 4);
  test::PutAt(Image(), 512, fat32);
  EXPECT_EQ(Mount(), 0);
  // The volume type is reported as '3' for FAT32.
  EXPECT_EQ(m_disk.VolumeType(0), '3');
}

TEST_F(QDiskSystemTest, DriveLettersOutsideTheTableGiveMinusOne) {
  test::MakeMiniCard(Image(), {});
  test::UseImages({Image()});
  // Only 'D' is in the drive table.
  EXPECT_EQ(m_disk.Init('E'), -1);
  EXPECT_EQ(m_disk.Init('D'), 0);
  EXPECT_TRUE(m_disk.Entries().empty());
}

TEST_F(QDiskSystemTest, AnImageTheUserMayNotWriteIsAccessDenied) {
  test::MakeMiniCard(Image(), {DirEntryBytes("PICT0001AVI", 0x20, 3)});
  ::chmod(Image().c_str(), 0444);
  test::UseImages({Image()});
  // Non-root users get -8 from the read-only image.
  if (::geteuid() != 0) {
    EXPECT_EQ(m_disk.Init('D'), -8);
    return;
  }
  // Root may write anything: try as an unprivileged user in a child process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    QDiskSystem disk;
    ::_exit(-disk.Init('D'));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot drop privileges here";
  // It may read the image (so the volume opens) but not open the drive read-write.
  EXPECT_EQ(WEXITSTATUS(status), 8);
}

TEST_F(QDiskSystemTest, GpsLogSegmentsWithAValidFirstRecordAreListedByTime) {
  const uint64_t d = test::MakeMiniCard(
      Image(), {DirEntryBytes("PICT0001AVI", 0x20, 3), DirEntryBytes("GPSLOG  DAT", 0x20, 4099)},
      {}, {}, 0x8000000 + 0x10000000);
  // GPSLOG at cluster 4099 starts at d + 4097 x 32 KiB.
  const uint64_t log = d + 4097ull * 0x8000;
  test::PutAt(Image(), d + 0x8000, Bytes{'R', 'I', 'F', 'F'});
  // The log opens with a 0x20000-byte header. Its segment table starts at byte 32 with 8 bytes per
  // segment, an offset then a count, and each offset counts from the end of this header.
  Bytes header(0x20000, 0);
  std::memcpy(header.data(), "GPSL", 4);
  struct Segment {
    uint32_t offset, count;
    char status;
    uint8_t stamp[6];
  };
  const Segment segments[] = {
      {0x1000, 60, 'A', {24, 5, 2, 10, 0, 0}},    // listed second
      {0x0000, 30, 'A', {24, 5, 1, 9, 30, 0}},    // listed first
      {0x2000, 10, 'V', {24, 5, 1, 8, 0, 0}},     // no fix: not listed
      {0x3000, 0, 'A', {24, 5, 1, 7, 0, 0}},      // unused entry
      {0x7FFFFF00, 5, 'A', {24, 5, 1, 6, 0, 0}},  // outside the file: not listed
  };
  for (size_t i = 0; i < std::size(segments); ++i) {
    StoreLE32(&header[32 + 8 * i], segments[i].offset);
    StoreLE32(&header[36 + 8 * i], segments[i].count);
    Bytes record(32, 0);
    // Byte 2 of a segment's first record must be 'A', and bytes 23 to 28 hold the stamp used for
    // sorting.
    record[2] = static_cast<uint8_t>(segments[i].status);
    std::memcpy(&record[23], segments[i].stamp, 6);
    // The out-of-file segment gets no record written.
    if (segments[i].offset < 0x100000)
      test::PutAt(Image(), log + 0x20000 + segments[i].offset, record);
  }
  test::PutAt(Image(), log, header);
  ASSERT_EQ(Mount(), 0);

  const auto list = m_disk.ListGpsLog();
  ASSERT_EQ(list.size(), 2u);
  // Listed offsets include the header: 0x1000 becomes 0x21000.
  EXPECT_EQ(uint32_t{list[0].offset}, 0x20000u);
  EXPECT_EQ(uint32_t{list[0].count}, 30u);
  EXPECT_EQ(list[0].stamp[2], 1);
  EXPECT_EQ(uint32_t{list[1].offset}, 0x21000u);
  EXPECT_EQ(uint32_t{list[1].count}, 60u);
  // Listing opens the log only for the duration of the call.
  EXPECT_EQ(m_disk.OpenFileCount(), 0u);
}

TEST_F(QDiskSystemTest, NoGpsLogGivesAnEmptyList) {
  test::MakeMiniCard(Image(), {DirEntryBytes("PICT0001AVI", 0x20, 3)});
  ASSERT_EQ(Mount(), 0);
  EXPECT_TRUE(m_disk.ListGpsLog().empty());
}

// The watcher reports a card that disappears or can no longer be read, once.
TEST_F(QDiskSystemTest, WatcherReportsRemovalOnce) {
  using Remove = std::function<void(const std::filesystem::path&)>;
  const std::pair<const char*, Remove> cases[] = {
      {"image deleted", [](const auto& p) { std::filesystem::remove(p); }},
      {"image truncated", [](const auto& p) { ::truncate(p.c_str(), 0); }},
  };
  for (const auto& [name, remove] : cases) {
    SCOPED_TRACE(name);
    test::MakeMiniCard(Image(), {DirEntryBytes("PICT0001AVI", 0x20, 3)});
    std::atomic<int> calls{0};
    std::atomic<int> value{0};
    QDiskSystem disk;
    disk.SetRemovalCallback([&](int v) {
      value = v;
      ++calls;
    });
    test::UseImages({Image()});
    ASSERT_EQ(disk.Init('D'), 0);
    // Sleeps past the watcher's first check, while the card is still present.
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    EXPECT_EQ(calls.load(), 0);  // the card is still there after the first check
    remove(Image());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (calls.load() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Gives the watcher time for further checks, which must not report a second time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(value.load(), 1);
  }
}

TEST_F(QDiskSystemTest, StoppingTheWatcherIsPrompt) {
  test::MakeMiniCard(Image(), {});
  ASSERT_EQ(Mount(), 0);
  const auto start = std::chrono::steady_clock::now();
  m_disk.StopWatcher();
  // StopWatcher must return within 500 ms rather than wait out a polling interval.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace trackette
