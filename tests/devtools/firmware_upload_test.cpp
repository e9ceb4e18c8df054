/*
 * Tests the firmware checksum, the validity check, the slot choice and CardTools::UploadFirmware
 * on a recorder-formatted card image. The pure functions run through tables of cases.
 * FirmwareUploadTest formats a sparse image as drive D and fills the areas after both slot headers
 * with 0x77, so any stray write shows when the image is read back with GetAt. Counting() builds a
 * CardTools whose device opener goes through the shared FaultPlan, so a test can log every write
 * or fail a chosen sector. The write log and fault count build up across calls until the plan is
 * reassigned.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "card/qdisk_system.h"
#include "common/byte_order.h"
#include "devtools/card_tools.h"
#include "devtools/card_tools_fixture.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using Op = test::FaultPlan::Op;

// 0x7800000 is 120 MiB and 0x7D00000 is 125 MiB. Each slot begins with a 512-byte header, with the
// checksum at offset 0 and the size at offset 4, and the image follows it.
constexpr uint64_t kSlot120 = 0x7800000;
constexpr uint64_t kSlot125 = 0x7D00000;

// A boot-loader image ("KVBOOT") of the given size with a counting pattern and, when asked, a
// value in the word that decides the slot.
Bytes BootImage(size_t size, uint32_t slot_word = 0) {
  Bytes image(size);
  // The pattern varies from byte to byte, for example i=0 gives 0 and i=1 gives 18>>3 = 2, so a
  // copy written at a wrong offset does not compare equal.
  for (size_t i = 0; i < size; ++i)
    image[i] = static_cast<uint8_t>((i * 13 + 5) >> 3);
  std::memcpy(image.data(), "KVBOOT", 6);
  // The word is stored only when all four of its bytes fit inside the image.
  if (size >= 688636) StoreLE32(&image[688632], slot_word);
  return image;
}

// The checksum adds 16-bit little-endian words modulo 2^32. For example, {1,2,3} gives 0x0201 +
// 0x0003 = 0x0204.
TEST(FirmwareChecksumTest, SumsLittleEndianWordsIntoThirtyTwoBits) {
  struct Case {
    Bytes data;
    uint32_t sum;
  };
  const Case cases[] = {
      {{}, 0},
      {{0x01}, 0x0001},
      {{0x01, 0x02}, 0x0201},
      {{0x01, 0x02, 0x03}, 0x0204},  // odd length: the last byte pairs with a zero
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0x1FFFE},
      {Bytes(2 * 65537, 0xFF), 0xFFFFFFFF},  // 65537 × 0xFFFF = 2^32 − 1
      {Bytes(2 * 65538, 0xFF), 0xFFFE},      // one word more wraps around
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirmwareChecksum(c.data.data(), c.data.size()), c.sum) << c.data.size();
  }
}

TEST(FirmwareChecksumTest, PartialSumCoversOnlyTheBytesFrom4096) {
  Bytes image(700000, 0xFF);
  // Only the 651264 bytes from 4096 up to 655360 are set to 0x01. The surrounding 0xFF bytes must
  // add nothing, and the sum is 325632 words of 0x0101.
  std::fill(image.begin() + 4096, image.begin() + 4096 + 651264, 0x01);
  EXPECT_EQ(FirmwarePartialChecksum(image), 0x0101u * (651264 / 2));
  EXPECT_EQ(FirmwarePartialChecksum(Bytes(655359, 1)), 0u);  // outside the size range
  EXPECT_EQ(FirmwarePartialChecksum(Bytes(8388097, 1)), 0u);
  // The leading 4096 bytes are 0x01 here as well, yet the sum is unchanged, which shows that they
  // are excluded.
  EXPECT_EQ(FirmwarePartialChecksum(Bytes(655360, 0x01)), 0x0101u * (651264 / 2));
}

TEST(FirmwareImageTest, ValidWithTheRightWordOrABootLoaderMark) {
  Bytes signed_image(655360, 0x22);
  // The word at 4092 lies just below the summed range, so storing the sum there does not change
  // the sum.
  StoreLE32(&signed_image[4092], FirmwarePartialChecksum(signed_image));
  Bytes wrong_word = signed_image;
  // The 0x22 fill has no KVBOOT mark, so this image stands or falls on the word alone.
  wrong_word[4092] ^= 1;
  struct Case {
    const char* what;
    Bytes image;
    bool valid;
  };
  const Case cases[] = {
      {"655359 bytes", BootImage(655359), false},
      {"655360 bytes", BootImage(655360), true},
      {"largest", BootImage(8388096), true},
      {"one byte too large", BootImage(8388097), false},
      {"word at 4092 is the partial sum", signed_image, true},
      {"word at 4092 differs", wrong_word, false},
      {"KVBOOT whatever the word",
       [] {
         Bytes b = BootImage(700000);
         StoreLE32(&b[4092], 0xDEADBEEF);
         return b;
       }(),
       true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsValidFirmwareImage(c.image), c.valid) << c.what;
}

// With target 0 the slot follows the little-endian word at 688632: nonzero gives 120, and zero or
// absent gives 125. Targets 120 and 125 are taken as given, and any other target gives 0.
TEST(FirmwareSlotTest, ChoosesBy688632OrTakesTheNamedSlot) {
  Bytes just_past(688633, 0);
  // Only the word's low byte exists in the image, and the missing bytes count as zero, so the word
  // reads 1 and picks slot 120.
  just_past[688632] = 1;  // the word reads the zero padding after the file
  struct Case {
    const char* what;
    Bytes image;
    int target;
    uint64_t slot;
  };
  const Case cases[] = {
      {"exactly 688632 bytes", BootImage(688632), 0, kSlot125},
      {"larger, word set", BootImage(700000, 1), 0, kSlot120},
      {"larger, word zero", BootImage(700000, 0), 0, kSlot125},
      {"word partly past the end", just_past, 0, kSlot120},
      {"fixed 125 with the word set", BootImage(700000, 1), 125, kSlot125},
      {"fixed 120", BootImage(655360), 120, kSlot120},
      {"no such slot", BootImage(700000), 7, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FirmwareSlotAddress(c.image, c.target), c.slot) << c.what;
}

class FirmwareUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_image = m_dir / "card.img";
    ASSERT_TRUE(test::MakeRecorderCard(m_image));
    m_settings = test::SettingsAddressOfD();
    // Old contents around both slots, to see what an upload writes.
    test::PutAt(m_image, kSlot120 + 512, Bytes(2 << 20, 0x77));
    test::PutAt(m_image, kSlot125 + 512, Bytes(2 << 20, 0x77));
  }
  // Each call makes a new CardTools, but all of them share m_plan, so the writes of every call
  // land in the same log.
  CardTools Counting() { return CardTools(test::FaultyOpener(m_plan)); }

  test::TempDir m_dir;
  fs::path m_image;
  uint64_t m_settings = 0;
  std::shared_ptr<test::FaultPlan> m_plan = std::make_shared<test::FaultPlan>();
};

// 716800 bytes is exactly 7 × 102400, yet eight blocks are written: the image and then one whole
// block of zeros.
TEST_F(FirmwareUploadTest, WritesTheHeaderAndEightBlocksFor716800Bytes) {
  const Bytes image = BootImage(716800, 1);
  ASSERT_EQ(CardTools().UploadFirmware('D', image, 0), 0);
  const Bytes header = test::GetAt(m_image, kSlot120, 512);
  EXPECT_EQ(LoadLE32(&header[0]), FirmwareChecksum(image.data(), image.size()));
  EXPECT_EQ(LoadLE32(&header[4]), 716800u);
  EXPECT_EQ(Bytes(header.begin() + 8, header.end()), Bytes(504, 0));
  EXPECT_EQ(test::GetAt(m_image, kSlot120 + 512, image.size()), image);
  EXPECT_EQ(test::GetAt(m_image, kSlot120 + 512 + 716800, 102400), Bytes(102400, 0));
  // 0x77 just past the eighth block shows that the upload stops there.
  EXPECT_EQ(test::GetAt(m_image, kSlot120 + 512 + 8 * 102400, 16), Bytes(16, 0x77));
  EXPECT_EQ(test::GetAt(m_image, kSlot125, 512), Bytes(512, 0xFF));  // the other slot
}

TEST_F(FirmwareUploadTest, RoundsTheSizeToSectorsAndPadsTheLastBlock) {
  const Bytes image = BootImage(655361);
  ASSERT_EQ(CardTools().UploadFirmware('D', image, 125), 0);
  const Bytes header = test::GetAt(m_image, kSlot125, 8);
  // 655361 bytes rounds up to 1281 sectors, which is 655872 bytes.
  EXPECT_EQ(LoadLE32(&header[4]), 655872u);
  // (655872 + 102911) / 102400 = 7 blocks: the image and zeros up to 716800 bytes.
  EXPECT_EQ(test::GetAt(m_image, kSlot125 + 512, image.size()), image);
  EXPECT_EQ(test::GetAt(m_image, kSlot125 + 512 + image.size(), 716800 - image.size()),
            Bytes(716800 - image.size(), 0));
  // 0x77 here shows that no eighth block was written.
  EXPECT_EQ(test::GetAt(m_image, kSlot125 + 512 + 716800, 4), Bytes(4, 0x77));
}

TEST_F(FirmwareUploadTest, FixedSlot125AndAutomaticSlotFor688632Bytes) {
  ASSERT_EQ(CardTools().UploadFirmware('D', BootImage(700000, 1), 125), 0);
  // With slot 125 named, the word at 688632 is ignored. 700000 bytes rounds up to 1368 sectors,
  // which is 700416 bytes.
  EXPECT_EQ(LoadLE32(&test::GetAt(m_image, kSlot125 + 4, 4)[0]), 700416u);
  EXPECT_EQ(test::GetAt(m_image, kSlot120, 512), Bytes(512, 0xFF));

  // The word would lie past the end of an image of exactly 688632 bytes, so the automatic choice
  // is slot 125. The size 688632 rounds up to 688640.
  ASSERT_EQ(CardTools().UploadFirmware('D', BootImage(688632), 0), 0);
  EXPECT_EQ(LoadLE32(&test::GetAt(m_image, kSlot125 + 4, 4)[0]), 688640u);
  EXPECT_EQ(test::GetAt(m_image, kSlot120, 512), Bytes(512, 0xFF));
}

TEST_F(FirmwareUploadTest, WritesThePcTimeZoneAfterwards) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "EST5", 1);
  ::tzset();
  // EXPECT rather than ASSERT lets the code below run in every case, so TZ is always restored
  // before the card is checked.
  EXPECT_EQ(CardTools().UploadFirmware('D', BootImage(655360), 0), 0);
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(test::GetAt(m_image, m_settings + 40, 2), (Bytes{'U', 0xFB}));
}

TEST_F(FirmwareUploadTest, RefusesInvalidImagesAndCardsNotInTheRecorderFormat) {
  Bytes bad_word(700000, 0x22);
  // -5 stands for an invalid image and -1 for an unknown slot. No write may happen before these
  // checks fail.
  EXPECT_EQ(Counting().UploadFirmware('D', bad_word, 0), -5);
  EXPECT_EQ(Counting().UploadFirmware('D', BootImage(655359), 0), -5);
  EXPECT_EQ(Counting().UploadFirmware('D', BootImage(655360), 99), -1);
  EXPECT_TRUE(m_plan->writes.empty());

  ASSERT_TRUE(RemoveCardFormat('D', nullptr));  // a PC card: label "NO NAME"
  const Bytes before = test::GetAt(m_image, kSlot120, 1 << 20);
  EXPECT_EQ(Counting().UploadFirmware('D', BootImage(655360), 0), -7);
  EXPECT_TRUE(m_plan->writes.empty());
  EXPECT_EQ(test::GetAt(m_image, kSlot120, 1 << 20), before);

  // A blank 4 GiB image is refused as not being in the recorder format. A 2 GiB image is refused
  // as too small, since the smallest card is one sector above 2 GiB.
  test::CreateSparse(m_image, 4ull << 30);  // blank
  EXPECT_EQ(Counting().UploadFirmware('D', BootImage(655360), 0), -7);
  test::CreateSparse(m_image, 2ull << 30);  // too small
  EXPECT_EQ(Counting().UploadFirmware('D', BootImage(655360), 0), -1);
  EXPECT_TRUE(m_plan->writes.empty());
}

// The slots lie just below the recorder volume at 128 MiB: an image that would run into it is
// refused, and the padding of the last block stops there.
TEST_F(FirmwareUploadTest, NeverWritesIntoTheRecorderVolume) {
  // The slot header plus 4 MiB would run past 128 MiB at 125 MiB. The largest image at 125 MiB
  // fails the same way.
  const Bytes vbr = test::GetAt(m_image, 0x8000000, 512);
  // 4 MiB with the slot word zero goes to 125 MiB, where 3 MiB are free.
  EXPECT_EQ(Counting().UploadFirmware('D', BootImage(4 << 20, 0), 0), -5);
  EXPECT_EQ(Counting().UploadFirmware('D', BootImage(8388096, 1), 125), -5);
  EXPECT_TRUE(m_plan->writes.empty());
  // The largest image fills slot 120 up to 128 MiB exactly.
  const Bytes largest = BootImage(8388096, 1);
  ASSERT_EQ(Counting().UploadFirmware('D', largest, 0), 0);
  EXPECT_EQ(test::GetAt(m_image, kSlot120 + 512, largest.size()), largest);
  EXPECT_EQ(test::GetAt(m_image, 0x8000000, 512), vbr);
  // The image fits exactly, 512 + 8388096 = 8 MiB. The padded blocks would not: (8388096 + 102911)
  // / 102400 = 82 blocks is 8396800 bytes, which is past the limit, so each write below 128 MiB
  // must end at or before it.
  for (const auto& [at, count] : m_plan->writes) {
    if (at < 0x8000000) {
      EXPECT_LE(at + count, 0x8000000u);
    }
  }
  QDiskSystem disk;
  // The recorder volume must still mount after the largest upload.
  EXPECT_EQ(disk.Init('D'), 0);
}

TEST_F(FirmwareUploadTest, AFailedTransferGivesMinusOneAndKeepsTheSettings) {
  test::PutAt(m_image, m_settings + 40, Bytes{0});  // so that the time zone is written afterwards
  const Bytes settings = test::GetAt(m_image, m_settings, 512);
  struct Fault {
    const char* what;
    Op op;
    uint64_t sector;
    int code;
  };
  const Fault faults[] = {
      {"header write", Op::kWrite, kSlot120 / 512, -1},
      {"third block write", Op::kWrite, (kSlot120 + 512 + 2 * 102400) / 512, -1},
      {"sector 0 read", Op::kRead, 0, -1},
      // The time zone afterwards is not part of the upload's result.
      {"settings write", Op::kWrite, m_settings / 512, 0},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    *m_plan = test::FaultPlan{};
    m_plan->op = f.op;
    m_plan->sector = f.sector;
    EXPECT_EQ(Counting().UploadFirmware('D', BootImage(716800, 1), 0), f.code);
    // This shows that the chosen sector was actually reached, and not skipped by an earlier
    // failure.
    EXPECT_GT(m_plan->faults, 0);
    // The settings sector must be unchanged after every case. This includes the failed settings
    // write, which still returns 0.
    EXPECT_EQ(test::GetAt(m_image, m_settings, 512), settings);
  }
}

}  // namespace
}  // namespace trackette
