// The index rebuilt from a recording's chunks: padding of short seconds, the unfinished second,
// offsets and counts.
#include "jobs/index_rebuild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/byte_order.h"

namespace trackette {
namespace {

// Feeds seconds of video chunks (chunk k of a second has size 1000 * second + k, one sector each)
// each followed by an audio chunk, then `tail` video chunks of an unfinished second. Returns the
// video entries per second as 1-based chunk numbers within the second.
std::vector<std::vector<uint32_t>> Rebuild(uint32_t fps, const std::vector<uint32_t>& seconds,
                                           uint32_t tail, IndexRebuilder* out = nullptr) {
  IndexRebuilder index(fps);
  for (size_t s = 0; s < seconds.size(); ++s) {
    for (uint32_t k = 1; k <= seconds[s]; ++k)
      index.Video(static_cast<uint32_t>(1000 * s + k), 512);
    index.Audio(8192, 8704);
  }
  for (uint32_t k = 1; k <= tail; ++k)
    index.Video(static_cast<uint32_t>(1000 * seconds.size() + k), 512);
  index.End();
  std::vector<std::vector<uint32_t>> per_second(1);
  for (const AVIINDEX_ENTRY& e : index.Entries()) {
    if (e.chunk_id == FourCC("01wb")) {
      per_second.emplace_back();
    } else {
      per_second.back().push_back(e.size % 1000);
    }
  }
  if (out != nullptr) *out = index;
  return per_second;
}

std::vector<uint32_t> Range(uint32_t n) {
  std::vector<uint32_t> v;
  for (uint32_t k = 1; k <= n; ++k)
    v.push_back(k);
  return v;
}

TEST(IndexRebuilder, ShortSecondOfAFastRecordingRepeatsEvenlySpreadPictures) {
  const auto got = Rebuild(30, {25}, 0);
  // The 1st, 5th, 10th, 15th and 20th pictures come twice in a row.
  std::vector<uint32_t> want;
  for (uint32_t k = 1; k <= 25; ++k) {
    want.push_back(k);
    if (k == 1 || k == 5 || k == 10 || k == 15 || k == 20) want.push_back(k);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], want);
  EXPECT_TRUE(got[1].empty());
}

TEST(IndexRebuilder, WhatIsKeptOfEachSecond) {
  struct Case {
    const char* what;
    uint32_t fps;
    std::vector<uint32_t> seconds;
    uint32_t tail;
    std::vector<uint32_t> video_per_second;  // including the unfinished one
  };
  const Case cases[] = {
      {"full seconds unchanged", 30, {30, 30}, 0, {30, 30, 0}},
      {"20 fps is never padded", 20, {15}, 0, {15, 0}},
      {"15 fps is never padded", 15, {9, 15}, 0, {9, 15, 0}},
      {"21 fps pads", 21, {20}, 0, {21, 0}},
      {"unfinished second keeps all but its last picture", 30, {30}, 3, {30, 2}},
      {"a lone picture after the last second goes", 30, {30}, 1, {30, 0}},
      {"a second of more than 63 pictures is kept whole", 30, {70, 30}, 0, {70, 30, 0}},
      {"an empty second stays empty", 30, {0, 30}, 0, {0, 30, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = Rebuild(c.fps, c.seconds, c.tail);
    std::vector<uint32_t> counts;
    for (const auto& s : got)
      counts.push_back(static_cast<uint32_t>(s.size()));
    EXPECT_EQ(counts, c.video_per_second);
  }
  // The kept pictures of an unfinished second are its first ones, in order.
  EXPECT_EQ(Rebuild(30, {30}, 3).back(), Range(2));
  EXPECT_EQ(Rebuild(30, {70}, 0).front(), Range(70));
}

TEST(IndexRebuilder, OffsetsFollowTheChunksOnTheCardAndCountsMatchTheIndex) {
  IndexRebuilder index(30);
  Rebuild(30, {28, 30}, 5, &index);
  const auto& e = index.Entries();
  // 30 + 1 + 30 + 1 + 4 entries; 64 video entries; 2 seconds of 32 sound blocks.
  ASSERT_EQ(e.size(), 66u);
  EXPECT_EQ(index.VideoEntries(), 64u);
  EXPECT_EQ(index.AudioBlocks(), 64u);
  EXPECT_EQ(e[0].offset, 4u);
  EXPECT_EQ(e[0].flags, 0x10u);
  // A repeated picture points at the same chunk.
  EXPECT_EQ(e[1].offset, e[0].offset);
  EXPECT_EQ(e[2].offset, 4u + 512);
  // The first audio chunk follows the 28 pictures of its second.
  EXPECT_EQ(e[30].chunk_id, FourCC("01wb"));
  EXPECT_EQ(e[30].offset, 4u + 28 * 512);
  EXPECT_EQ(e[31].offset, 4u + 28 * 512 + 8704);
  EXPECT_EQ(e[31].chunk_id, FourCC("00dc"));
  // Offsets never go back.
  for (size_t i = 1; i < e.size(); ++i)
    EXPECT_GE(e[i].offset, e[i - 1].offset) << i;
}

}  // namespace
}  // namespace trackette
