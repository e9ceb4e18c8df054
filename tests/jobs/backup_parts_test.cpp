// The pieces the backup puts its outputs together with: frame numbers of the metadata raised
// across recordings, user data blocks behind the sound, one second of PCM per sound chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/byte_order.h"
#include "jobs/backup_audio.h"
#include "jobs/backup_metadata.h"
#include "sim/ima_adpcm_encoder.h"

namespace trackette::backup {
namespace {

TEST(BackupParts, FrameNumbersRaisedInEachRecordOfTheirKind) {
  struct Case {
    MetadataKind kind;
    size_t record;
    bool big_endian;
  };
  const Case cases[] = {{MetadataKind::kGps, 32, false},
                        {MetadataKind::kGSensor, 8, false},
                        {MetadataKind::kIq, 22, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // Three records and a remainder too short for a fourth; every other byte 0xA5.
    std::vector<uint8_t> data(3 * c.record + c.record - 1, 0xA5);
    const uint16_t keys[] = {0, 300, 65530};
    for (size_t k = 0; k < 3; ++k) {
      if (c.big_endian)
        StoreBE16(&data[k * c.record], keys[k]);
      else
        StoreLE16(&data[k * c.record], keys[k]);
    }
    std::vector<uint8_t> expected = data;
    const uint16_t raised[] = {0x0102, 300 + 0x0102, static_cast<uint16_t>(65530 + 0x0102)};
    for (size_t k = 0; k < 3; ++k) {
      if (c.big_endian)
        StoreBE16(&expected[k * c.record], raised[k]);
      else
        StoreLE16(&expected[k * c.record], raised[k]);
    }
    RaiseFrameNumbers(c.kind, data.data(), data.size(), 0x0102);
    EXPECT_EQ(data, expected);
  }
}

TEST(BackupParts, UserDataBlockBehindTheSound) {
  struct Case {
    const char* tag;
    uint16_t length;
    uint32_t available;
    uint32_t expected;
  };
  const Case cases[] = {{"USR1", 40, 512, 46}, {"USR1", 1, 7, 7},     {"USR1", 498, 504, 504},
                        {"USR1", 0, 512, 0},   {"USR1", 499, 600, 0}, {"USR2", 40, 512, 0},
                        {"USR1", 40, 45, 0},   {"USR1", 40, 5, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(600, 0);
    std::memcpy(bytes.data(), c.tag, 4);
    StoreLE16(&bytes[4], c.length);
    EXPECT_EQ(TrailingUserBlock(bytes.data(), c.available), c.expected)
        << c.tag << " " << c.length << " in " << c.available;
  }
}

TEST(BackupParts, SoundChunkBecomesExactlyOneSecondOfPcm) {
  // 40 blocks of a tone: 32 blocks are one second at 16160 samples per second.
  std::vector<int16_t> tone(40 * 505);
  for (size_t k = 0; k < tone.size(); ++k)
    tone[k] = static_cast<int16_t>(8000 * std::sin(0.05 * static_cast<double>(k)));
  std::vector<uint8_t> adpcm;
  sim::ImaAdpcmEncoder().Encode(tone, &adpcm);
  ASSERT_EQ(adpcm.size(), 40u * 256);

  std::vector<int16_t> second(16160), half(16160, 1), longer(16160), empty(16160, 1);
  EXPECT_EQ(DecodeAudioChunk(adpcm.data(), 32 * 256, second.data()), 32320u);
  // Half a second keeps its samples and is made up to a second with silence.
  EXPECT_EQ(DecodeAudioChunk(adpcm.data(), 16 * 256, half.data()), 16160u);
  EXPECT_TRUE(std::equal(half.begin(), half.begin() + 8080, second.begin()));
  EXPECT_TRUE(std::all_of(half.begin() + 8080, half.end(), [](int16_t s) { return s == 0; }));
  // A longer chunk is cut at one second.
  EXPECT_EQ(DecodeAudioChunk(adpcm.data(), 40 * 256, longer.data()), 40u * 505 * 2);
  EXPECT_EQ(longer, second);
  EXPECT_EQ(DecodeAudioChunk(adpcm.data(), 0, empty.data()), 0u);
  EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](int16_t s) { return s == 0; }));
  // The decoded tone follows the original within ADPCM's error.
  double error = 0;
  for (size_t k = 0; k < second.size(); ++k)
    error += std::abs(second[k] - tone[k]);
  EXPECT_LT(error / static_cast<double>(second.size()), 300.0);
}

}  // namespace
}  // namespace trackette::backup
