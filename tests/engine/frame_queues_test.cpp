/*
 * Tests the video and audio frame queues, each run through the shared CBuffer2 interface. Init
 * allocates an arena but leaves both ends closed (state -1), and Open then hands the arena to the
 * caller's frame, zeroes its header fields and opens both ends. A later Init replaces the arena,
 * empties the queue and closes both ends again, except for the small size that keeps the old
 * arena. Push and Pop keep first-in-first-out order, and only the video queue has a frame cap,
 * 3600 unless it is lowered.
 */
#include "engine/frame_queues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

namespace trackette {
namespace {

// Returns the base pointer so that every parameterised test drives both queues through the same
// CBuffer2 calls; true gives the video queue, false the audio queue.
std::unique_ptr<CBuffer2> MakeQueue(bool video) {
  if (video) return std::make_unique<CVBuffer2>();
  return std::make_unique<CABuffer2>();
}

class FrameQueues : public testing::TestWithParam<bool> {};

TEST_P(FrameQueues, InitClosesAndOpenHandsOutTheArena) {
  auto q = MakeQueue(GetParam());
  EXPECT_EQ(q->ConsumerState(), -1);
  ASSERT_TRUE(q->Init(441000, 262144, 1));
  EXPECT_EQ(q->ConsumerState(), -1);
  EXPECT_EQ(q->ProducerState(), -1);
  EXPECT_EQ(q->SizeHint(), 262144);
  EXPECT_EQ(q->Sync(), 1);
  ASSERT_NE(q->SyncEvent(), nullptr);
  EXPECT_FALSE(q->SyncEvent()->IsSignalled());

  _frame_t frame;
  // Filling the frame with 0x5A means each field that reads 0 afterwards was written by Open, not
  // left over from the stack.
  std::memset(&frame, 0x5A, sizeof frame);
  ASSERT_TRUE(q->Open(&frame));
  EXPECT_EQ(frame.data, q->Arena());
  EXPECT_EQ(frame.fsize, 0);
  EXPECT_EQ(frame.ftype, 0);
  EXPECT_EQ(frame.reserved1, 0);
  EXPECT_EQ(frame.speed, 0);
  EXPECT_EQ(frame.time, 0);
  EXPECT_EQ(frame.reserved2, 0);
  EXPECT_EQ(q->ConsumerState(), 0);
  EXPECT_EQ(q->ProducerState(), 0);
}

TEST_P(FrameQueues, InitReplacesAnExistingArena) {
  auto q = MakeQueue(GetParam());
  ASSERT_TRUE(q->Init(3145728, 262144, 1));
  _frame_t frame{};
  ASSERT_TRUE(q->Open(&frame));
  std::memset(q->Arena(), 0xEE, 4096);
  q->Push(&frame);

  // After a push into the old arena, a second Init must reset both states to -1 and drop the
  // pushed frame; the first byte reading 0 rather than 0xEE shows a new allocation.
  ASSERT_TRUE(q->Init(65536, 1, 0));
  EXPECT_EQ(q->ConsumerState(), -1);
  EXPECT_EQ(q->ProducerState(), -1);
  EXPECT_EQ(q->Count(), 0);
  EXPECT_EQ(q->ArenaBytes(), 65536u);
  EXPECT_EQ(q->Arena()[0], 0);  // fresh pages

  // A size whose half is 0 keeps the arena.
  q->Arena()[0] = 7;
  ASSERT_TRUE(q->Init(1, 1, 0));
  EXPECT_EQ(q->Arena()[0], 7);
  EXPECT_EQ(q->ArenaBytes(), 65536u);
}

TEST_P(FrameQueues, OpenWithoutAnArenaFails) {
  auto q = MakeQueue(GetParam());
  // Half of the largest size_t is expected to be refused, so Init returns false and no arena
  // exists for Open to hand out.
  EXPECT_FALSE(q->Init(std::numeric_limits<size_t>::max() / 2, 1, 1));
  _frame_t frame;
  std::memset(&frame, 0x5A, sizeof frame);
  EXPECT_FALSE(q->Open(&frame));
  EXPECT_EQ(frame.data, nullptr);
}

TEST_P(FrameQueues, PushAndPopAreFirstInFirstOut) {
  auto q = MakeQueue(GetParam());
  ASSERT_TRUE(q->Init(65536, 1, 1));
  _frame_t f{};
  for (int i = 0; i < 3; ++i) {
    f.index = i;
    ASSERT_TRUE(q->Push(&f));
  }
  // With sync 1 passed to Init, pushing frames leaves the sync event signalled.
  EXPECT_TRUE(q->SyncEvent()->IsSignalled());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(q->Pop(&f));
    const int32_t index = f.index;  // packed field: read by value
    EXPECT_EQ(index, i);
  }
  // Popping an empty queue returns false.
  EXPECT_FALSE(q->Pop(&f));
}

INSTANTIATE_TEST_SUITE_P(VideoAndAudio, FrameQueues, testing::Values(true, false));

TEST(CVBuffer2, RefusesFramesBeyondItsMaximum) {
  CVBuffer2 q;
  EXPECT_EQ(q.MaxFrames(), 3600);
  ASSERT_TRUE(q.Init(65536, 1, 1));
  // Lowering the cap to 2 makes the third push fail, although the arena has room.
  q.SetMaxFrames(2);
  _frame_t f{};
  EXPECT_TRUE(q.Push(&f));
  EXPECT_TRUE(q.Push(&f));
  EXPECT_FALSE(q.Push(&f));
}

}  // namespace
}  // namespace trackette
