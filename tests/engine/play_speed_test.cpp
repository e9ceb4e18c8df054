// Playback at other speeds: silent audio without clock correction, skipping at the source, and the
// re-seek when normal speed returns.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/play_ctrl.h"
#include "test_player.h"

namespace trackette {
namespace {

using test::Event;
using test::FakeRecording;
using test::Journal;
using test::TestPlayer;
using test::WaitUntil;

// Each test puts one recording in the library before creating its player.
class PlaySpeedTest : public testing::Test {
 protected:
  std::map<std::string, FakeRecording> library;
  Journal journal;
};

TEST_F(PlaySpeedTest, AtTwiceTheSpeedAudioIsSilentAndTheClockUncorrected) {
  // 75 frames at 25 fps make three seconds of playback.
  library["rec"] = FakeRecording{.id = 1, .frames = 75, .fps = 25};
  TestPlayer player(&library, &journal);
  ASSERT_EQ(player.OpenSingle("rec"), 0);
  // Speed index 5 is the twice-speed case; index 4 is normal speed, as the re-seek test shows.
  ASSERT_EQ(player.SetSpeed(5), 0);
  // Atomic because the hooks run on the pacing thread while the test thread reads it. It keeps the
  // last nonzero correction seen.
  std::atomic<int64_t> correction{0};
  player.on_audio = [&](AudioChunkDesc*, int32_t* latency) {
    *latency = 420;  // would move the clock at normal speed
    if (player.LastClockCorrection() != 0) correction.store(player.LastClockCorrection());
    return 0;
  };
  player.on_video = [&](VideoChunkDesc*) {
    if (player.LastClockCorrection() != 0) correction.store(player.LastClockCorrection());
  };
  ASSERT_EQ(player.Play(), 0);
  ASSERT_TRUE(WaitUntil([&] { return test::HasNotify(journal.Events(), kNotifyEndOfList); }));
  const auto events = journal.Events();
  const auto audio = test::OfKind(events, Event::kAudio);
  ASSERT_FALSE(audio.empty());
  // DeliverAudio journals the chunk size in Event::a, so every chunk must be empty.
  for (const Event& e : audio)
    EXPECT_EQ(e.a, 0) << "audio chunk with sound at 2x";
  EXPECT_EQ(correction.load(), 0);
  // The speed stayed the same for the whole playback, so no seek is expected.
  EXPECT_FALSE(test::HasNotify(events, kNotifySeek));
  const int32_t speed = 5;
  EXPECT_GE(test::FindNotify(events, kNotifySpeed, 0, &speed), 0);
}

// Reads that cannot keep up with 5x: once the rate is measured, every read skips at least four
// frames.
TEST_F(PlaySpeedTest, AtFiveTimesTheSpeedEachReadSkipsAtLeastFourFrames) {
  // The 10 ms read delay keeps the reader slower than the requested rate, which forces it to skip.
  // The 3000 frames keep playback going through the whole wait.
  library["rec"] = FakeRecording{.id = 1, .frames = 3000, .fps = 25, .read_delay_ms = 10};
  TestPlayer player(&library, &journal);
  ASSERT_EQ(player.OpenSingle("rec"), 0);
  // Index 8 is the five-times speed of the test name.
  ASSERT_EQ(player.SetSpeed(8), 0);
  auto reads_since_first_skip = [&] {
    std::vector<Event> reads;
    bool started = false;
    for (const Event& e : journal.Events()) {
      if (e.kind == Event::kSeek) {
        reads.clear();  // a resynchronisation restarts the reader
        started = false;
      }
      if (e.kind != Event::kRead) continue;
      // Reads are kept from the first one that skips at least four frames, since the rate is only
      // known after some reads.
      if (e.a >= 4) started = true;
      if (started) reads.push_back(e);
    }
    return reads;
  };
  ASSERT_EQ(player.Play(), 0);
  ASSERT_TRUE(WaitUntil([&] { return reads_since_first_skip().size() >= 20; }));
  const auto reads = reads_since_first_skip();
  ASSERT_EQ(player.Stop(), 0);
  ASSERT_GE(reads.size(), 20u);
  for (const Event& e : reads)
    EXPECT_GE(e.a, 4) << "read of frame " << e.b;
  for (size_t i = 1; i < reads.size(); ++i) {
    // A skip of four plus the frame read moves at least five frames: a read of frame 100 puts the
    // next read at 105 or later.
    EXPECT_GE(reads[i].b - reads[i - 1].b, 5) << "frames " << reads[i - 1].b << ", " << reads[i].b;
  }
}

TEST_F(PlaySpeedTest, BackToNormalSpeedReseeksToTheFrameAboutToBeShown) {
  library["rec"] = FakeRecording{.id = 1, .frames = 3000, .fps = 25};
  TestPlayer player(&library, &journal);
  ASSERT_EQ(player.OpenSingle("rec"), 0);
  ASSERT_EQ(player.SetSpeed(8), 0);
  ASSERT_EQ(player.Play(), 0);
  ASSERT_TRUE(WaitUntil([&] { return test::OfKind(journal.Events(), Event::kVideo).size() > 20; }));
  // The journal length before the speed change. The search for the return to normal starts there,
  // so it ignores the notice from the first SetSpeed.
  const size_t change = journal.Events().size();
  ASSERT_EQ(player.SetSpeed(4), 0);
  const int32_t normal = 4;
  // The seek after notification 13, then a frame delivered after it.
  auto seek_and_frame = [&](int32_t* target, int32_t* first, int32_t* before) {
    const auto events = journal.Events();
    const int notice = test::FindNotify(events, kNotifySpeed, static_cast<int>(change), &normal);
    if (notice < 0) return false;
    *before = -1;
    for (int i = 0; i < notice; ++i) {
      // The last frame shown before the normal-speed notice is the frame the seek must land
      // beyond.
      if (events[i].kind == Event::kVideo) *before = events[i].a;
    }
    int seek = -1;
    for (size_t i = notice; i < events.size(); ++i) {
      // Only the first seek after the notice counts, together with the first frame delivered after
      // that seek.
      if (events[i].kind == Event::kSeek && seek < 0) {
        seek = static_cast<int>(i);
        *target = events[i].a;
      }
      if (seek >= 0 && events[i].kind == Event::kVideo) {
        *first = events[i].a;
        return true;
      }
    }
    return false;
  };
  int32_t target = -1;
  int32_t first = -1;
  int32_t before = -1;
  ASSERT_TRUE(WaitUntil([&] { return seek_and_frame(&target, &first, &before); }));
  ASSERT_EQ(player.Stop(), 0);
  // The first frame after the seek is the seek's target, and it lies ahead of the last frame
  // shown, so playback does not jump back.
  EXPECT_EQ(first, target);
  EXPECT_GT(target, before);
  EXPECT_EQ(player.SpeedIndex(), 4);
}

}  // namespace
}  // namespace trackette
