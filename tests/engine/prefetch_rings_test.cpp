#include "engine/prefetch_rings.h"

#include <gtest/gtest.h>

#include "engine/prefetch_arena.h"
#include "engine/speed.h"

namespace trackette {
namespace {

// A descriptor of frame `frame` whose payload lies at offset `at` of the ring's arena.
const VideoChunkDesc& Frame(VideoPrefetchRing& ring, uint32_t frame, size_t at,
                            uint32_t size = 100) {
  static VideoChunkDesc d;
  d.frame_number = frame;
  d.buffer = ring.Arena().base() + at;
  d.size = size;
  return d;
}

TEST(PrefetchRings, LimitsAtEverySpeed) {
  struct Case {
    int32_t speed;
    int video_full;
    int audio_full;
  };
  const Case cases[] = {{0, 300, 10}, {1, 300, 10}, {2, 300, 10},  {3, 300, 10}, {4, 300, 10},
                        {5, 600, 20}, {6, 900, 30}, {7, 1200, 40}, {8, 1500, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    VideoPrefetchRing video;
    AudioPrefetchRing audio;
    const int32_t f = RingFactor(c.speed);
    int accepted = 0;
    while (video.Push(Frame(video, 1, 0), nullptr, f) == 0)
      ++accepted;
    EXPECT_EQ(accepted, c.video_full);
    EXPECT_EQ(video.Count(), static_cast<uint32_t>(c.video_full));
    AudioChunkDesc a;
    a.payload = audio.Arena().base();
    accepted = 0;
    while (audio.Push(a, f) == 0)
      ++accepted;
    EXPECT_EQ(accepted, c.audio_full);
  }
}

TEST(PrefetchRings, LowWaterFlagSetBelowItsMarkAndClearedWhenFull) {
  VideoPrefetchRing ring;
  EXPECT_FALSE(ring.LowWater());
  ring.Push(Frame(ring, 1, 0), nullptr, 1);
  EXPECT_TRUE(ring.LowWater());
  while (ring.Push(Frame(ring, 1, 0), nullptr, 1) == 0) {
  }
  EXPECT_FALSE(ring.LowWater());
}

TEST(PrefetchRings, TakeSkipsButNeverPastARecordingsFirstFrame) {
  VideoPrefetchRing ring;
  const uint32_t frames[] = {10, 11, 0, 1};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(ring.Push(Frame(ring, frames[i], 100 * i), nullptr, 1), 0);
  }
  VideoChunkDesc out;
  ASSERT_EQ(ring.Take(&out, 3), &out);
  EXPECT_EQ(out.frame_number, 0u);
  EXPECT_EQ(ring.Count(), 1u);                  // frame 1 stays queued
  EXPECT_EQ(ring.Arena().ReleaseMark(), 300u);  // end of frame 0's payload
  EXPECT_EQ(ring.PendingSkip(), 3);

  // The skip is handed to the reader with its next push, once.
  int32_t handed = -1;
  ASSERT_EQ(ring.Push(Frame(ring, 2, 400), &handed, 1), 0);
  EXPECT_EQ(handed, 3);
  ASSERT_EQ(ring.Push(Frame(ring, 3, 500), &handed, 1), 0);
  EXPECT_EQ(handed, 0);

  ASSERT_EQ(ring.Take(&out, 1), &out);  // 1 and 2 taken, 2 returned
  EXPECT_EQ(out.frame_number, 2u);
  ASSERT_EQ(ring.Take(&out, 5), &out);  // only 3 left
  EXPECT_EQ(out.frame_number, 3u);
  EXPECT_EQ(ring.Take(&out, 0), nullptr);
}

TEST(PrefetchRings, ARefusedPushKeepsThePendingSkip) {
  // Filled at 2x, then back to normal speed: the ring is over its limit.
  VideoPrefetchRing ring;
  for (int i = 0; i < 600; ++i)
    ASSERT_EQ(ring.Push(Frame(ring, 5 + i, 0), nullptr, 2), 0);
  VideoChunkDesc out;
  ring.Take(&out, 2);
  int32_t handed = -1;
  EXPECT_EQ(ring.Push(Frame(ring, 1, 0), &handed, 1), 1);
  EXPECT_EQ(handed, 0);
  EXPECT_EQ(ring.PendingSkip(), 2);
  EXPECT_EQ(ring.Push(Frame(ring, 1, 0), &handed, 2), 0);
  EXPECT_EQ(handed, 2);
}

TEST(PrefetchRings, AudioTakeReleasesPayloadAndUserData) {
  AudioPrefetchRing ring;
  AudioChunkDesc a;
  a.payload = ring.Arena().base() + 1000;
  a.size = 4000;
  a.user_data_length = 20;
  a.pts_ns = 7;
  ASSERT_EQ(ring.Push(a, 1), 0);
  AudioChunkDesc out;
  ASSERT_EQ(ring.Take(&out), &out);
  EXPECT_EQ(out.pts_ns, 7u);
  EXPECT_EQ(ring.Arena().ReleaseMark(), 5020u);
  EXPECT_EQ(ring.Take(&out), nullptr);
}

TEST(PrefetchRings, RingIndicesWrapAroundTheSlots) {
  AudioPrefetchRing ring;
  AudioChunkDesc a;
  a.payload = ring.Arena().base();
  AudioChunkDesc out;
  for (uint64_t i = 0; i < 3 * AudioPrefetchRing::kSlots; ++i) {
    a.pts_ns = i;
    ASSERT_EQ(ring.Push(a, 5), 0);
    ASSERT_EQ(ring.Take(&out), &out);
    ASSERT_EQ(out.pts_ns, i);
  }
}

TEST(PrefetchArena, WrapAndReleaseMarkRules) {
  // 1000 bytes, chunks of at most 100.
  PrefetchArena arena(1000, 100);
  ASSERT_TRUE(arena.ok());
  EXPECT_TRUE(arena.CanRead());  // empty

  size_t end = 0;
  bool wrap = false;
  while (!wrap) {
    ASSERT_TRUE(arena.CanRead());
    end += 90;
    wrap = arena.Advance(end);
  }
  EXPECT_EQ(end, 900u);  // 900 + 100 reaches the end

  // The start may be reused once the release mark is a margin past it.
  arena.Release(90);
  EXPECT_FALSE(arena.WrapReady());
  arena.Release(180);
  ASSERT_TRUE(arena.WrapReady());
  arena.Wrap();
  EXPECT_EQ(arena.WriteCursor(), 0u);

  // Behind the release mark, a read needs room for itself and the chunk the pacing side holds.
  EXPECT_FALSE(arena.CanRead());  // mark 180: chunk 90..180 may still be in use
  arena.Release(450);
  EXPECT_TRUE(arena.CanRead());
  arena.Advance(90);
  EXPECT_TRUE(arena.CanRead());  // 360 to go
  arena.Advance(270);
  EXPECT_FALSE(arena.CanRead());  // 180 to go
  arena.Release(900);             // the pacing side finished the old lap
  EXPECT_TRUE(arena.CanRead());
  arena.Release(90);  // and took the first chunk of the new lap
  EXPECT_TRUE(arena.CanRead());

  arena.Reset();
  EXPECT_EQ(arena.WriteCursor(), 0u);
  EXPECT_EQ(arena.ReleaseMark(), 0u);
}

TEST(PrefetchRings, ArenaSizes) {
  VideoPrefetchRing video;
  AudioPrefetchRing audio;
  EXPECT_EQ(video.Arena().size(), 104857600u);
  EXPECT_EQ(video.Arena().margin(), 2359296u);
  EXPECT_EQ(audio.Arena().size(), 5765760u);
  EXPECT_EQ(audio.Arena().margin(), 192704u);
}

}  // namespace
}  // namespace trackette
