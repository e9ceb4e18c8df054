// The play-state machine of one recording.
#include "engine/play_ctrl.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_player.h"

namespace trackette {
namespace {

using test::Event;
using test::FakeRecording;
using test::Journal;
using test::TestPlayer;
using test::WaitUntil;

// Each test gets a library of fake recordings keyed by path and a journal. The test players write
// their open, notify, seek and video events to that journal.
class PlayCtrlTest : public testing::Test {
 protected:
  PlayCtrlTest() {
    library["short"] = FakeRecording{.id = 1, .frames = 10, .fps = 25};
    library["long"] = FakeRecording{.id = 2, .frames = 250, .fps = 25};
    // This recording sets only an H.264 codec, and "broken" sets only an open failure, so each
    // tests one refusal.
    library["h264"] = FakeRecording{.id = 3, .codec = kVideoH264};
    library["broken"] = FakeRecording{.id = 4, .open_fails = true};
  }

  std::vector<Event> Videos() { return test::OfKind(journal.Events(), Event::kVideo); }
  // Returns −1 before any frame is delivered.
  int32_t LastVideoFrame() {
    auto v = Videos();
    return v.empty() ? -1 : v.back().a;
  }
  // Frames delivered since journal position `from`.
  std::vector<int32_t> FramesSince(size_t from) {
    std::vector<int32_t> out;
    auto events = journal.Events();
    for (size_t i = from; i < events.size(); ++i) {
      if (events[i].kind == Event::kVideo) out.push_back(events[i].a);
    }
    return out;
  }
  // This polls the journal through WaitUntil, counting only notifications at or after `from`.
  bool WaitNotify(int32_t code, size_t from = 0) {
    return WaitUntil([&] { return test::FindNotify(journal.Events(), code, from) >= 0; });
  }
  bool WaitFrameAtLeast(int32_t frame) {
    return WaitUntil([&] { return LastVideoFrame() >= frame; });
  }
  // The check is strict, so a repeated frame fails as well as one that goes backwards.
  static void ExpectRising(const std::vector<int32_t>& frames) {
    for (size_t i = 1; i < frames.size(); ++i)
      ASSERT_LT(frames[i - 1], frames[i]) << i;
  }
  // A video event's b is negative when a delivered payload failed the fake reader's check.
  void ExpectAllPayloadsIntact() {
    for (const Event& e : Videos())
      ASSERT_GE(e.b, 0) << "frame " << e.a;
  }

  std::map<std::string, FakeRecording> library;
  Journal journal;
};

// Without a recording, Play, Pause, Stop and SeekTo return 1, and list moves return −1. SetSpeed
// rejects 9 and −1, returns −1 for the unchanged value 4, and accepts 2. Detach then leaves no
// readers, so Close and OpenFile fail with −1.
TEST_F(PlayCtrlTest, OperationsWithoutARecording) {
  TestPlayer player(&library, &journal);
  EXPECT_EQ(player.PlayState(), kPlayStopped);  // readers installed
  EXPECT_EQ(player.Play(), 1);
  EXPECT_EQ(player.Pause(), 1);
  EXPECT_EQ(player.Stop(), 1);
  EXPECT_EQ(player.SeekTo(5), 1);
  EXPECT_EQ(player.OpenIndex(0), -1);  // empty list
  EXPECT_EQ(player.Next(), -1);
  EXPECT_EQ(player.Prev(), -1);
  EXPECT_EQ(player.SetRange(0, 0), 0);
  EXPECT_EQ(player.SetSpeed(9), -1);
  EXPECT_EQ(player.SetSpeed(-1), -1);
  EXPECT_EQ(player.SetSpeed(4), -1);  // unchanged
  EXPECT_EQ(player.SetSpeed(2), 0);
  EXPECT_FALSE(player.AnyThreadAlive());

  player.Detach();
  EXPECT_EQ(player.PlayState(), kPlayNone);
  EXPECT_EQ(player.Close(), -1);
  EXPECT_EQ(player.OpenFile("short"), -1);
}

TEST_F(PlayCtrlTest, OpenFailures) {
  struct Case {
    const char* path;
    int32_t result;
  };
  // An unsupported codec is refused with −2. An open failure or a missing path gives 1. Each
  // leaves no readers open.
  const Case cases[] = {{"h264", -2}, {"broken", 1}, {"missing", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TestPlayer player(&library, &journal);
    EXPECT_EQ(player.OpenSingle(c.path), c.result);
    EXPECT_EQ(player.PlayState(), kPlayNone);
    EXPECT_EQ(player.reader_a.IsOpen(), 0);
    EXPECT_EQ(player.Play(), 1);
  }
  EXPECT_TRUE(Videos().empty());
}

TEST_F(PlayCtrlTest, OpenShowsTheFirstFrame) {
  TestPlayer player(&library, &journal);
  ASSERT_EQ(player.OpenSingle("long"), 0);
  EXPECT_EQ(player.PlayState(), kPlayStopped);
  auto events = journal.Events();
  // Opening posts exactly four events: the open itself, the opened and shown notifications, then
  // frame 0.
  ASSERT_EQ(events.size(), 4u);  // open, notifications 1 and 8, the frame
  EXPECT_EQ(events[1].kind, Event::kNotify);
  EXPECT_EQ(events[1].a, kNotifyOpened);
  EXPECT_EQ(events[1].reader, &player.reader_a);
  EXPECT_EQ(events[2].a, kNotifyRecordingShown);
  // The shown notification carries the frame count, 250.
  EXPECT_EQ(events[2].b, 250);
  EXPECT_EQ(events[3].kind, Event::kVideo);
  EXPECT_EQ(events[3].a, 0);
  // The first frame's b matches the id given to "long".
  EXPECT_EQ(events[3].b, 2);
}

// Plays the ten-frame recording to its end, then plays it again from the start.
TEST_F(PlayCtrlTest, PlaysToTheEndAndShowsTheFirstFrameAgain) {
  TestPlayer player(&library, &journal);
  ASSERT_EQ(player.OpenSingle("short"), 0);
  const size_t start = journal.Events().size();
  ASSERT_EQ(player.Play(), 0);
  // Play while already playing returns 0 and starts nothing new.
  EXPECT_EQ(player.Play(), 0);  // already playing
  ASSERT_TRUE(WaitNotify(kNotifyEndOfList, start));
  ASSERT_TRUE(WaitUntil([&] { return !player.AnyThreadAlive(); }));
  EXPECT_EQ(player.PlayState(), kPlayStopped);

  auto events = journal.Events();
  EXPECT_GE(test::FindNotify(events, kNotifyPacingStart, start), 0);
  const int end = test::FindNotify(events, kNotifyEndOfList, start);
  std::vector<int32_t> played;
  for (int i = static_cast<int>(start); i < end; ++i) {
    if (events[i].kind == Event::kVideo) played.push_back(events[i].a);
  }
  ASSERT_FALSE(played.empty());
  ExpectRising(played);
  // Playback reaches frame 9, then the first frame is shown again without a stopped notification.
  EXPECT_EQ(played.back(), 9);  // the last frame is shown
  EXPECT_EQ(LastVideoFrame(), 0);
  EXPECT_FALSE(test::HasNotify(events, kNotifyStopped));
  ExpectAllPayloadsIntact();

  // Played again from the start.
  const size_t again = journal.Events().size();
  ASSERT_EQ(player.Play(), 0);
  ASSERT_TRUE(WaitNotify(kNotifyEndOfList, again));
  auto frames = FramesSince(again);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames.front(), 0);
}

// Pauses mid-play and checks that play resumes at the frame where the pause seeked.
TEST_F(PlayCtrlTest, PauseSeeksToTheLastTakenFrameAndPlayContinuesThere) {
  TestPlayer player(&library, &journal);
  ASSERT_EQ(player.OpenSingle("long"), 0);
  ASSERT_EQ(player.Play(), 0);
  ASSERT_TRUE(WaitFrameAtLeast(10));
  ASSERT_EQ(player.Pause(), 0);
  EXPECT_FALSE(player.AnyThreadAlive());
  EXPECT_EQ(player.PlayState(), kPlayPaused);
  // Pausing an already paused player returns 1.
  EXPECT_EQ(player.Pause(), 1);

  auto events = journal.Events();
  ASSERT_TRUE(test::HasNotify(events, kNotifyPaused));
  auto seeks = test::OfKind(events, Event::kSeek);
  ASSERT_FALSE(seeks.empty());
  // A pause ends with a seek to the last frame taken by the player. That frame may be ahead of the
  // last frame shown by up to three frames still in flight.
  const int32_t target = seeks.back().a;
  const int32_t shown = LastVideoFrame();
  // The last frame taken is the last one shown or one taken but not shown yet.
  EXPECT_GE(target, shown);
  EXPECT_LE(target, shown + 3);

  const size_t resume = journal.Events().size();
  ASSERT_EQ(player.Play(), 0);
  ASSERT_TRUE(WaitUntil([&] { return !FramesSince(resume).empty(); }));
  EXPECT_EQ(FramesSince(resume).front(), target);
  player.Stop();
}

// Runs the same stop sequence twice, once straight from playing and once after a pause; each time
// Stop must end every thread and show frame 0 again.
TEST_F(PlayCtrlTest, StopShowsTheFirstFrameFromPlayingAndFromPaused) {
  for (bool pause_first : {false, true}) {
    SCOPED_TRACE(pause_first);
    journal.Clear();
    TestPlayer player(&library, &journal);
    ASSERT_EQ(player.OpenSingle("long"), 0);
    ASSERT_EQ(player.Play(), 0);
    ASSERT_TRUE(WaitFrameAtLeast(5));
    if (pause_first) {
      ASSERT_EQ(player.Pause(), 0);
    }
    const size_t stop = journal.Events().size();
    ASSERT_EQ(player.Stop(), 0);
    EXPECT_FALSE(player.AnyThreadAlive());
    EXPECT_EQ(player.PlayState(), kPlayStopped);
    EXPECT_GE(test::FindNotify(journal.Events(), kNotifyStopped, stop), 0);
    EXPECT_EQ(LastVideoFrame(), 0);
    // Play starts over from the first frame.
    const size_t again = journal.Events().size();
    ASSERT_EQ(player.Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return !FramesSince(again).empty(); }));
    EXPECT_EQ(FramesSince(again).front(), 0);
    ASSERT_EQ(player.Stop(), 0);
    // A second Stop returns 0 without doing anything.
    EXPECT_EQ(player.Stop(), 0);  // stopped already: nothing happens
  }
}

// Seeks to frame 150 during play and waits until a seek notification for 150 has been followed by
// a frame.
TEST_F(PlayCtrlTest, SeekWhilePlaying) {
  TestPlayer player(&library, &journal);
  ASSERT_EQ(player.OpenSingle("long"), 0);
  ASSERT_EQ(player.Play(), 0);
  ASSERT_TRUE(WaitFrameAtLeast(3));
  ASSERT_EQ(player.SeekTo(150), 150);
  const int32_t target = 150;
  ASSERT_TRUE(WaitUntil([&] {
    auto events = journal.Events();
    // The target is passed so that only the seek notification for frame 150 counts.
    const int at = test::FindNotify(events, kNotifySeek, 0, &target);
    if (at < 0) return false;
    for (size_t i = at; i < events.size(); ++i) {
      if (events[i].kind == Event::kVideo) return true;
    }
    return false;
  }));
  auto events = journal.Events();
  const int at = test::FindNotify(events, kNotifySeek, 0, &target);
  std::vector<int32_t> after;
  for (size_t i = at; i < events.size(); ++i) {
    if (events[i].kind == Event::kVideo) after.push_back(events[i].a);
  }
  // Frames after the seek must start at 150 and keep rising, with no stale frame from before the
  // jump.
  EXPECT_EQ(after.front(), 150);
  ExpectRising(after);
  ASSERT_EQ(player.Stop(), 0);
  ExpectAllPayloadsIntact();
}

// A seek while stopped shows only that frame and leaves the player paused. Play then continues
// from there.
TEST_F(PlayCtrlTest, SeekWhileStoppedPausesThereAndPlayContinuesThere) {
  TestPlayer player(&library, &journal);
  ASSERT_EQ(player.OpenSingle("long"), 0);
  const size_t seek = journal.Events().size();
  ASSERT_EQ(player.SeekTo(40), 40);
  EXPECT_EQ(player.PlayState(), kPlayPaused);
  EXPECT_GE(test::FindNotify(journal.Events(), kNotifySeek, seek), 0);
  EXPECT_EQ(FramesSince(seek), std::vector<int32_t>{40});
  // Frame 1000 is past the 250-frame end, so SeekTo returns −1 and the state is unchanged.
  EXPECT_EQ(player.SeekTo(1000), -1);  // past the end: nothing changes
  EXPECT_EQ(player.PlayState(), kPlayPaused);

  const size_t play = journal.Events().size();
  ASSERT_EQ(player.Play(), 0);
  ASSERT_TRUE(WaitUntil([&] { return FramesSince(play).size() >= 3; }));
  EXPECT_EQ(FramesSince(play).front(), 40);
  ASSERT_EQ(player.Pause(), 0);
  ASSERT_EQ(player.SeekTo(100), 100);
  // A seek while paused shows the target at once and keeps the player paused.
  EXPECT_EQ(LastVideoFrame(), 100);
  EXPECT_EQ(player.PlayState(), kPlayPaused);
}

// Close ends play and leaves no reader, so Play returns 1. After reopening, Detach also ends play
// and closes the reader.
TEST_F(PlayCtrlTest, CloseAndDetachEndPlay) {
  TestPlayer player(&library, &journal);
  ASSERT_EQ(player.OpenSingle("long"), 0);
  ASSERT_EQ(player.Play(), 0);
  ASSERT_TRUE(WaitFrameAtLeast(2));
  ASSERT_EQ(player.Close(), 0);
  EXPECT_FALSE(player.AnyThreadAlive());
  EXPECT_EQ(player.PlayState(), kPlayNone);
  EXPECT_TRUE(test::HasNotify(journal.Events(), kNotifyClosed));
  EXPECT_EQ(player.Play(), 1);

  ASSERT_EQ(player.OpenSingle("long"), 0);
  ASSERT_EQ(player.Play(), 0);
  ASSERT_TRUE(WaitFrameAtLeast(2));
  ASSERT_EQ(player.Detach(), 0);
  EXPECT_FALSE(player.AnyThreadAlive());
  EXPECT_EQ(player.PlayState(), kPlayNone);
  EXPECT_EQ(player.CurrentReader(), nullptr);
  EXPECT_EQ(player.reader_a.IsOpen(), 0);
}

// Destroying a player while it plays must end its threads quietly. Captured stdout stays empty.
TEST_F(PlayCtrlTest, DestroyingAPlayingPlayerEndsEveryThread) {
  testing::internal::CaptureStdout();
  {
    TestPlayer player(&library, &journal);
    ASSERT_EQ(player.OpenSingle("long"), 0);
    ASSERT_EQ(player.Play(), 0);
    ASSERT_TRUE(WaitFrameAtLeast(2));
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no "Panic" line
}

// The sound output reports 420 ms of latency for a chunk that was due in 100 ms: the clock origin
// moves by the difference, and being above 300 ms it resynchronises at the last frame taken.
TEST_F(PlayCtrlTest, AudioDriftMovesTheClockAndSeeksToTheLastTakenFrame) {
  // The first audio chunk is due 100 ms after its frame.
  library["drift"] = FakeRecording{.id = 5, .frames = 250, .fps = 25, .audio_offset_ns = 100000000};
  test::FreezableTicks ticks;
  TestPlayer player(&library, &journal, &ticks);
  ASSERT_EQ(player.OpenSingle("drift"), 0);
  // Seeking to 0 first makes the first chunk frame 0.
  ASSERT_EQ(player.SeekTo(0), 0);  // play starts with frame 0

  std::atomic<bool> freeze{true};
  std::atomic<int> audio_calls{0};
  std::atomic<int64_t> origin_at_audio{0};
  std::atomic<int64_t> origin_after{0};
  std::atomic<int32_t> frame_after{-1};
  // The first video chunk freezes the clock. The first chunk after the audio call records the
  // clock origin and its own frame number.
  player.on_video = [&](VideoChunkDesc* d) {
    if (freeze.exchange(false)) ticks.Freeze();  // the clock stands still until the first chunk
    if (audio_calls.load() == 1 && frame_after.load() < 0) {
      origin_after.store(player.ClockOrigin());
      frame_after.store(static_cast<int32_t>(d->frame_number));
    }
  };
  // Only the first audio call reports latency and thaws the clock; later calls return −1.
  player.on_audio = [&](AudioChunkDesc*, int32_t* latency) {
    if (audio_calls.fetch_add(1) > 0) return -1;
    origin_at_audio.store(player.ClockOrigin());
    ticks.Thaw();
    *latency = 420;
    return 0;
  };
  const size_t play = journal.Events().size();
  ASSERT_EQ(player.Play(), 0);
  ASSERT_TRUE(WaitNotify(kNotifySeek, play));
  ASSERT_EQ(player.Stop(), 0);

  // Worked through: a latency of 420 ms against 100 ms due moves the origin by 320 ms, which is
  // 320,000,000 ns.
  EXPECT_EQ(origin_after.load() - origin_at_audio.load(), 320 * 1000000LL);
  auto events = journal.Events();
  const int seek = test::FindNotify(events, kNotifySeek, play);
  EXPECT_EQ(events[seek].b, frame_after.load());
  // The seek after the drift targets frame 1, the chunk taken just after the audio call, and the
  // seek event carries the same frame.
  EXPECT_EQ(frame_after.load(), 1);
  auto seeks = test::OfKind(std::vector<Event>(events.begin() + play, events.end()), Event::kSeek);
  ASSERT_FALSE(seeks.empty());
  EXPECT_EQ(seeks.front().a, 1);
}

}  // namespace
}  // namespace trackette
