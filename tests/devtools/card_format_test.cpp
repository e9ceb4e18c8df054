/*
 * Tests the card formatting tools on sparse image files registered as drive images through
 * test::UseImages. FormatCard writes a PC volume image from BuildPcVolumeImage and a recorder
 * volume at byte 0x8000000, then lays out the recording files. It reports progress as
 * non-decreasing percentages that end at 100. The tests read the written bytes back both directly
 * and through QDiskSystem. RemoveCardFormat turns a card back into a FAT32 volume, which the
 * external dosfstools and mtools programs check when they are installed. GeometryForSectors picks
 * heads and sectors per track from a size table that also limits which cards are accepted.
 */
#include "devtools/card_format.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "card/card_fixture.h"
#include "card/qdisk_system.h"
#include "common/byte_order.h"
#include "support/test_support.h"

namespace trackette {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

constexpr uint64_t kGiB = 1ull << 30;

// Gives the bytes the file system really allocated, from st_blocks in 512-byte units, to show the
// image stayed sparse. A failed stat leaves the zeroed struct, so the result is 0.
uint64_t AllocatedBytes(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

class CardFormatTest : public ::testing::Test {
 protected:
  // Creates a sparse image of the given size at the same path and registers it as the only image,
  // so each call gives the tools a new card.
  fs::path Card(uint64_t size) {
    const fs::path image = m_dir / "card.img";
    test::CreateSparse(image, size);
    test::UseImages({image});
    return image;
  }

  test::TempDir m_dir;
};

TEST(VolumeGeometryTest, FollowsTheTable) {
  struct Case {
    uint64_t sectors;
    bool found;
    uint16_t heads, spt;
  };
  // Table boundaries in 512-byte sectors: 4096 is 2 MiB, 4194304 is 2 GiB, 8388608 is 4 GiB and
  // 134217728 is 64 GiB. One sector past a boundary shows which side the boundary belongs to, and
  // nothing past 64 GiB has an entry.
  const Case cases[] = {
      {1, true, 2, 16},          {4096, true, 2, 16},        {4097, true, 4, 16},
      {4194304, true, 66, 63},   {4194305, true, 132, 63},   {8388608, true, 132, 63},
      {16515072, true, 128, 32}, {134217728, true, 128, 32}, {134217729, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sectors);
    VolumeGeometry g;
    ASSERT_EQ(GeometryForSectors(c.sectors, &g), c.found);
    if (!c.found) continue;
    EXPECT_EQ(g.heads, c.heads);
    EXPECT_EQ(g.sectors_per_track, c.spt);
  }
}

// The 8 GiB card: recorder volume of 16515072 sectors, 128 heads x 32 sectors, 4032 cylinders,
// F = 2017, R = 31, data region at volume sector 2048, 258016 clusters and 62 recording files.
TEST_F(CardFormatTest, FormatsAnEightGigabyteCardAsTheRecorderExpects) {
  const fs::path image = Card(8 * kGiB);
  // Old data where the recordings' first sectors and the firmware slots go.
  test::PutAt(image, 0x8100000 + 0x8000, Bytes(512, 0x77));
  test::PutAt(image, 0x8100000 + 4097ull * 0x8000, Bytes(512, 0x77));
  std::vector<int> progress;
  int error = 1;
  ASSERT_TRUE(FormatCard(
      'D', BuildPcVolumeImage(), [&](int p) { progress.push_back(p); }, &error));
  EXPECT_EQ(error, 0);
  ASSERT_FALSE(progress.empty());
  // Progress starts at 5, not 0, and must never go backwards.
  EXPECT_EQ(progress.front(), 5);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

  // The recorder boot sector at 128 MiB holds the geometry, the total sectors, F and R from the
  // note above, 64 sectors per cluster and one FAT.
  const Bytes vbr = test::GetAt(image, 0x8000000, 512);
  EXPECT_EQ(LoadLE16(&vbr[24]), 32);   // sectors per track
  EXPECT_EQ(LoadLE16(&vbr[26]), 128);  // heads
  EXPECT_EQ(LoadLE32(&vbr[32]), 16515072u);
  EXPECT_EQ(LoadLE32(&vbr[36]), 2017u);
  EXPECT_EQ(LoadLE16(&vbr[14]), 31);
  EXPECT_EQ(vbr[13], 64);
  EXPECT_EQ(vbr[16], 1);
  EXPECT_EQ(std::string(vbr.begin() + 82, vbr.begin() + 90), "KVFS    ");
  EXPECT_EQ(vbr[510], 0x55);
  EXPECT_EQ(vbr[511], 0xAA);

  const Bytes pc = test::GetAt(image, 0, 512);
  // 16777216 sectors is 8 GiB / 512: the PC image's size field is patched to cover the whole card.
  EXPECT_EQ(LoadLE32(&pc[32]), 16777216u);  // the card's sectors
  EXPECT_EQ(test::GetAt(image, 0x7800000, 512), Bytes(512, 0xFF));
  EXPECT_EQ(test::GetAt(image, 0x7D00000, 512), Bytes(512, 0xFF));

  const uint64_t d = 0x8000000 + 2048 * 512;
  // The info record and the settings sector both lie inside cluster 2, before file 1's cluster 3.
  const Bytes info = test::GetAt(image, d + 8704, 8);
  EXPECT_EQ(info[0], 'K');
  EXPECT_EQ(info[1], 'V');
  EXPECT_EQ(LoadLE32(&info[2]), 16515072u);
  EXPECT_EQ(info[6], 0xAA);
  EXPECT_EQ(info[7], 0x55);
  const Bytes settings = test::GetAt(image, d + 9216, 512);
  EXPECT_EQ(settings[40], 'U');

  // The FAT chains file 1 (clusters 3..4098) and ends it; file 2 starts at 4099.
  const uint64_t fat = 0x8000000 + 31 * 512;
  const Bytes fat_head = test::GetAt(image, fat, 32);
  // FAT entries 0 and 2 hold end markers, and entry 3 links to 4, so file 1's chain starts at
  // cluster 3.
  EXPECT_EQ(LoadLE32(&fat_head[0]), 0x0FFFFFF8u);
  EXPECT_EQ(LoadLE32(&fat_head[8]), 0x0FFFFFFFu);
  EXPECT_EQ(LoadLE32(&fat_head[12]), 4u);
  // Clusters 3..4098 are 4096 clusters of 32 KiB, which is 128 MiB and matches the file_size of
  // 0x8000000 below.
  EXPECT_EQ(LoadLE32(&test::GetAt(image, fat + 4098 * 4, 4)[0]), 0x0FFFFFFFu);
  EXPECT_EQ(LoadLE32(&test::GetAt(image, fat + 4099 * 4, 4)[0]), 4100u);

  QDiskSystem disk;
  ASSERT_EQ(disk.Init('D'), 0);
  EXPECT_EQ(disk.DataRegion(), d);
  const auto& entries = disk.Entries();
  ASSERT_EQ(entries.size(), 62u);
  for (size_t i = 0; i < entries.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "PICT%04zuAVI", i + 1);
    EXPECT_EQ(EntryName(entries[i]), name);
    EXPECT_EQ(entries[i].slot, i);
    // Files lie back to back: file i+1 starts 4096 clusters after file i.
    EXPECT_EQ(FirstCluster(entries[i]), 3 + 4096 * i);
    EXPECT_EQ(entries[i].file_size, 0x8000000u);
    EXPECT_FALSE(IsLocked(entries[i]));
  }
  // Every recording's first sector was cleared.
  QDiskFileIO file(&disk);
  // Reading the first, second and last files shows that the 0x77 bytes written before formatting
  // were zeroed.
  for (const char* name : {"PICT0001", "PICT0002", "PICT0062"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(file.Open(name, "rb"), nullptr);
    Bytes first(512);
    ASSERT_EQ(file.Read(first.data(), 512), 512);
    EXPECT_EQ(first, Bytes(512, 0));
  }
  // The image stays sparse.
  EXPECT_LT(AllocatedBytes(image), 16u << 20);
}

TEST_F(CardFormatTest, RefusesCardsOfTwoGigabytesOrLess) {
  int error = 0;
  Card(2 * kGiB);
  EXPECT_FALSE(FormatCard('D', BuildPcVolumeImage(), nullptr, &error));
  // 2 GiB is exactly 4194304 sectors and is refused with -8. One sector more is accepted and gives
  // 14 recording files.
  EXPECT_EQ(error, -8);
  const fs::path image = Card(2 * kGiB + 512);
  EXPECT_TRUE(FormatCard('D', BuildPcVolumeImage(), nullptr, &error));
  EXPECT_EQ(error, 0);
  QDiskSystem disk;
  ASSERT_EQ(disk.Init('D'), 0);
  EXPECT_EQ(disk.Entries().size(), 14u);
  error = 0;
  EXPECT_FALSE(FormatCard('E', BuildPcVolumeImage(), nullptr, &error));  // not in the table
  EXPECT_EQ(error, -1);
}

TEST_F(CardFormatTest, CreateRecordingFilesWithoutCreateOnlyComputes) {
  const fs::path image = Card(8 * kGiB);
  int error = 0;
  ASSERT_TRUE(FormatCard('D', BuildPcVolumeImage(), nullptr, &error));
  CStoReader device;
  ASSERT_TRUE(device.OpenDevice(0, false));
  // With the create flag false it returns 2048 * 512, the data region's byte offset within the
  // recorder volume.
  EXPECT_EQ(CreateRecordingFiles(device, 16777216, false), 2048u * 512);
  // A plain PC card has no recorder volume: nothing to compute.
  ASSERT_TRUE(RemoveCardFormat('D', nullptr));
  test::PutAt(image, 0x8000000, Bytes(512, 0));
  // Zeroing the sector at 128 MiB removes the recorder boot sector, so the result is 0.
  EXPECT_EQ(CreateRecordingFiles(device, 16777216, false), 0u);
}

TEST_F(CardFormatTest, ALargeCardListsNoMoreFilesThanTheDirectoryHolds) {
  Card(48 * kGiB);
  int error = 0;
  ASSERT_TRUE(FormatCard('D', BuildPcVolumeImage(), nullptr, &error));
  QDiskSystem disk;
  ASSERT_EQ(disk.Init('D'), 0);
  // A 48 GiB card has room for more files, but the listing stops at 256 entries.
  EXPECT_EQ(disk.Entries().size(), 256u);
  // The lock map right after the directory was not overwritten by further entries.
  EXPECT_EQ(test::GetAt(m_dir / "card.img", disk.DataRegion() + 8192, 512), Bytes(512, 0));
}

bool RunsClean(const std::string& command) {
  const auto r = test::RunCommand(command + " 2>&1");
  // Stderr is merged into the captured output, so a failing tool's message appears in the failure
  // report.
  if (r.exit_code != 0) ADD_FAILURE() << command << "\n" << r.out;
  return r.exit_code == 0;
}

TEST_F(CardFormatTest, RemovedFormatIsAFat32VolumeThatFsckAndMtoolsAccept) {
  if (!test::HaveProgram("fsck.fat") || !test::HaveProgram("minfo"))
    GTEST_SKIP() << "needs dosfstools and mtools";
  for (uint64_t size : {uint64_t{300} << 20, uint64_t{600} << 20, 4 * kGiB + 512}) {
    SCOPED_TRACE(size);
    const fs::path image = Card(size);
    test::PutAt(image, 0, Bytes(4096, 0x5C));  // leftovers of an earlier layout
    std::vector<int> progress;
    ASSERT_TRUE(RemoveCardFormat('D', [&](int p) { progress.push_back(p); }));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    const std::string img = test::ShellQuote(image.string());
    // Each volume is checked read-only, a file is copied in and found under its 8.3 name, and then
    // it is checked again to show the write left it consistent.
    EXPECT_TRUE(RunsClean("fsck.fat -n " + img));
    EXPECT_TRUE(RunsClean("minfo -i " + img + " ::"));
    EXPECT_TRUE(RunsClean("mcopy -i " + img + " " +
                          test::ShellQuote((TRACKETTE_SOURCE_DIR "/README.md")) + " ::/R.MD"));
    const auto dir = test::RunCommand("mdir -i " + img + " :: 2>&1");
    EXPECT_NE(dir.out.find("R        MD"), std::string::npos) << dir.out;
    EXPECT_TRUE(RunsClean("fsck.fat -n " + img));
  }
}

TEST_F(CardFormatTest, RemoveFormatFailsForCardsAPcCouldNotReadAsFat32) {
  // One sector past 64 GiB, the table's largest size.
  Card(64 * kGiB + 512);  // no geometry
  EXPECT_FALSE(RemoveCardFormat('D', nullptr));
  Card(64 << 20);  // too few clusters for FAT32
  EXPECT_FALSE(RemoveCardFormat('D', nullptr));
  // The 64 MiB image was just created, so a zero first sector shows that RemoveCardFormat failed
  // before writing anything.
  EXPECT_EQ(test::GetAt(m_dir / "card.img", 0, 512), Bytes(512, 0));  // nothing written
  // Exactly 64 GiB is the table's last size and still succeeds.
  Card(64 * kGiB);
  EXPECT_TRUE(RemoveCardFormat('D', nullptr));
}

TEST_F(CardFormatTest, FormatWritesThePcVolumeImageWithTheCardsSize) {
  const fs::path image = Card(4 * kGiB);
  int error = 0;
  ASSERT_TRUE(FormatCard('D', BuildPcVolumeImage(), nullptr, &error));
  Bytes expected = BuildPcVolumeImage();
  // Only the size field at offset 32 differs from the built image: 4 GiB / 512 = 8388608 sectors.
  StoreLE32(&expected[32], 8388608);
  EXPECT_EQ(test::GetAt(image, 0, expected.size()), expected);
}

// The image as built describes a 120 MiB FAT16 volume that mtools reads.
TEST(PcVolumeImageTest, IsAFat16VolumeLabelledForTheRecorder) {
  if (!test::HaveProgram("mdir") || !test::HaveProgram("minfo")) GTEST_SKIP() << "needs mtools";
  test::TempDir dir;
  const fs::path image = dir / "pc.img";
  test::WriteFileBytes(image, BuildPcVolumeImage());
  ::truncate(image.c_str(), 245760 * 512);
  const std::string img = test::ShellQuote(image.string());
  const auto listing = test::RunCommand("mdir -i " + img + " :: 2>&1");
  EXPECT_EQ(listing.exit_code, 0) << listing.out;
  EXPECT_NE(listing.out.find("Volume in drive : is DR_DISK"), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find("No files"), std::string::npos) << listing.out;
  const auto info = test::RunCommand("minfo -i " + img + " :: 2>&1");
  EXPECT_NE(info.out.find("cluster size: 32 sectors"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("sectors per fat: 30"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("big size: 245760 sectors"), std::string::npos) << info.out;
  const Bytes boot = test::GetAt(image, 0, 512);
  EXPECT_EQ(std::string(boot.begin() + 43, boot.begin() + 54), "KVFSFATDISK");
  // fsck.fat finds nothing wrong but the two labels differing, which the recorder wants so.
  if (test::HaveProgram("fsck.fat")) {
    const auto fsck = test::RunCommand("fsck.fat -n " + img + " 2>&1");
    EXPECT_NE(fsck.out.find("0/7677 clusters"), std::string::npos) << fsck.out;
    std::istringstream lines(fsck.out);
    std::string line;
    while (std::getline(lines, line)) {
      // Each output line must be blank, fsck's header, a label message, the unchanged notice or
      // the cluster summary; any other line fails the test.
      const bool known = line.empty() || line.rfind("fsck.fat", 0) == 0 ||
                         line.find("label") != std::string::npos ||
                         line == "Leaving filesystem unchanged." ||
                         line.find("clusters") != std::string::npos;
      EXPECT_TRUE(known) << line;
    }
  }
}

}  // namespace
}  // namespace trackette
