#include "format/kv_layout.h"

#include <gtest/gtest.h>

#include <array>

namespace trackette {
namespace {

// A header block whose every byte holds the low byte of its own file offset, so each reader shows
// which file offset it took its bytes from.
std::array<uint8_t, kKVHeaderSize> OffsetBlock() {
  std::array<uint8_t, kKVHeaderSize> block;
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<uint8_t>(i);
  return block;
}

TEST(KVLayout, PrivateHeaderFieldsLieAtTheirFileOffsets) {
  const auto block = OffsetBlock();
  const KVPrivateHeader priv = KVPrivateHeaderOf(KVHeaderBlock(block));
  const std::array<uint8_t, 6> stamp{310 & 0xFF, 311 & 0xFF, 312 & 0xFF,
                                     313 & 0xFF, 314 & 0xFF, 315 & 0xFF};
  EXPECT_EQ(KVStartStamp(priv), stamp);
  const std::array<uint8_t, 3> levels{317 & 0xFF, 318 & 0xFF, 319 & 0xFF};
  EXPECT_EQ(KVGSensorLevels(priv), levels);
  EXPECT_EQ(KVGroupKey(priv), 321 & 0xFF);
}

TEST(KVLayout, HeaderFieldsLieAtTheirFileOffsets) {
  auto block = OffsetBlock();
  EXPECT_FALSE(KVHeaderIsRiff(KVHeaderBlock(block)));
  const std::array<uint8_t, 4> riff{'R', 'I', 'F', 'F'};
  std::copy(riff.begin(), riff.end(), block.begin());
  const KVHeaderBlock h(block);
  EXPECT_TRUE(KVHeaderIsRiff(h));
  EXPECT_EQ(KVTotalFrames(h), 0x33323130u);  // bytes 48..51
  EXPECT_EQ(KVWidth(h), 0x43424140u);        // 64..67
  EXPECT_EQ(KVHeight(h), 0x47464544u);       // 68..71
  EXPECT_EQ(KVFps(h), 132);
  EXPECT_EQ(KVMoviSize(h), 0xFBFAF9F8u);  // 504..507
  EXPECT_EQ(KVIndexHeaderOffset(h), 508u + 0xFBFAF9F8u);
}

}  // namespace
}  // namespace trackette
