// Lists of recordings: seamless changes prepared by the next-file thread, skipped entries and range
// play.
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

// Each test builds its own TestPlayer over this library and journal. Both fake decoders look paths
// up in the same map, so a recording must be in the library before its entry is opened.
class PlayListTest : public testing::Test {
 protected:
  // Entries "r0".."r<n-1>" of one second each; recording ids are the entry numbers.
  std::vector<ListFileInfo> MakeList(int n) {
    std::vector<ListFileInfo> list;
    for (int i = 0; i < n; ++i) {
      const std::string path = std::string("r").append(std::to_string(i));
      // Assigning by path replaces any earlier recording of that name. A test that changes a
      // recording, as the skip test does with open_fails, must therefore do it after MakeList.
      library[path] = FakeRecording{.id = i, .frames = 25, .fps = 25};
      list.push_back({path, 0, 0});
    }
    return list;
  }

  // Runs of consecutive video deliveries from one recording, in journal order up to `end`.
  struct Run {
    // The payload id that TestPlayer journals in Event::b; with MakeList it equals the list entry
    // number.
    int32_t id;
    const void* reader;
    std::vector<int32_t> frames;
  };
  static std::vector<Run> Runs(const std::vector<Event>& events, size_t end) {
    std::vector<Run> runs;
    for (size_t i = 0; i < end && i < events.size(); ++i) {
      const Event& e = events[i];
      if (e.kind != Event::kVideo) continue;
      // A run ends only when the id changes, so two back-to-back passes of the same recording
      // merge into one run. For that reason the one-entry range test counts passes by falling
      // frame numbers instead.
      if (runs.empty() || runs.back().id != e.b) runs.push_back({e.b, e.reader, {}});
      // A recording must come entirely from one decoder; the check is non-fatal, so the run keeps
      // collecting frames.
      EXPECT_EQ(runs.back().reader, e.reader) << "recording " << e.b;
      runs.back().frames.push_back(e.a);
    }
    return runs;
  }
  static void ExpectStartsAtZeroAndRises(const Run& run) {
    // An ASSERT inside a void helper returns only from the helper, not from the calling test.
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.front(), 0) << "recording " << run.id;
    for (size_t i = 1; i < run.frames.size(); ++i) {
      // Strictly rising allows skipped frames but fails on a repeated or backward frame.
      EXPECT_LT(run.frames[i - 1], run.frames[i]) << "recording " << run.id;
    }
  }
  // The notification codes (with their int argument) from position `from` on.
  static std::vector<std::pair<int32_t, int32_t>> Notifications(const std::vector<Event>& events,
                                                                size_t from, size_t to) {
    std::vector<std::pair<int32_t, int32_t>> out;
    // The range is half-open, [from, to), and is clipped to the journal size.
    for (size_t i = from; i < to && i < events.size(); ++i) {
      if (events[i].kind == Event::kNotify) out.push_back({events[i].a, events[i].b});
    }
    return out;
  }

  std::map<std::string, FakeRecording> library;
  Journal journal;
};

TEST_F(PlayListTest, ThreeRecordingsPlayThroughWithSeamlessChanges) {
  TestPlayer player(&library, &journal);
  player.SetPlaylist(MakeList(3));
  ASSERT_EQ(player.OpenIndex(0), 0);
  ASSERT_EQ(player.Play(), 0);
  // Both waits only bound a hang. The second one makes sure PlayState and CurrentIndex are read
  // after every player thread has stopped.
  ASSERT_TRUE(WaitUntil([&] { return test::HasNotify(journal.Events(), kNotifyEndOfList); }));
  ASSERT_TRUE(WaitUntil([&] { return !player.AnyThreadAlive(); }));
  EXPECT_EQ(player.PlayState(), kPlayStopped);
  // At the end of the list the current index stays on the last entry, 2, rather than moving past
  // it.
  EXPECT_EQ(player.CurrentIndex(), 2);

  const auto events = journal.Events();
  const int end = test::FindNotify(events, kNotifyEndOfList);
  const auto runs = Runs(events, end);
  // Three runs in entry order mean no frame of one recording was interleaved with another's.
  ASSERT_EQ(runs.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(runs[k].id, k);
    ExpectStartsAtZeroAndRises(runs[k]);
    // 25 frames numbered from 0 end at 24, so each recording played to its last frame.
    EXPECT_EQ(runs[k].frames.back(), 24);
  }

  // Each change: 9, 2, 1, 8 (frame count), 10 (list index), taking the recording that was already
  // open on the spare reader.
  const void* previous_reader = &player.reader_a;
  // The entry opened by OpenIndex(0) is taken to be on reader_a. `from` moves past each change
  // found, so the second loop pass finds the second change.
  int from = 0;
  for (int k = 1; k < 3; ++k) {
    SCOPED_TRACE(k);
    const int change = test::FindNotify(events, kNotifyFileChange, from);
    ASSERT_GE(change, 0);
    // The five notifications are read from the change onward, so they must follow one another with
    // no other notification between them.
    const auto sequence = Notifications(events, change, events.size());
    ASSERT_GE(sequence.size(), 5u);
    EXPECT_EQ(sequence[0].first, kNotifyFileChange);
    EXPECT_EQ(sequence[1].first, kNotifyClosed);
    EXPECT_EQ(sequence[2].first, kNotifyOpened);
    EXPECT_EQ(sequence[3], std::make_pair(int32_t{kNotifyRecordingShown}, int32_t{25}));
    EXPECT_EQ(sequence[4], std::make_pair(int32_t{kNotifyListIndex}, int32_t{k}));
    const int opened = test::FindNotify(events, kNotifyOpened, change);
    const void* reader = events[opened].reader;
    // With two decoders, this check together with the previous reader forces the order reader_b,
    // then reader_a.
    EXPECT_NE(reader, previous_reader);
    EXPECT_EQ(reader, runs[k].reader);
    bool opened_before = false;
    // An open of entry k on that same decoder before the change notification shows the recording
    // was prepared ahead rather than at the change. Event::a of an open is compared with the
    // recording id.
    for (int i = 0; i < change; ++i) {
      if (events[i].kind == Event::kOpen && events[i].a == k && events[i].reader == reader) {
        opened_before = true;
      }
    }
    EXPECT_TRUE(opened_before);
    previous_reader = reader;
    from = change + 1;
  }
  // The test treats a negative payload id as a delivered frame that failed TestPlayer's payload
  // check.
  for (int i = 0; i < end; ++i) {
    if (events[i].kind == Event::kVideo) {
      ASSERT_GE(events[i].b, 0) << "payload of " << events[i].a;
    }
  }
}

TEST_F(PlayListTest, ARecordingThatCannotBeOpenedIsSkipped) {
  TestPlayer player(&library, &journal);
  auto list = MakeList(3);
  library["r1"].open_fails = true;
  player.SetPlaylist(list);
  ASSERT_EQ(player.OpenIndex(0), 0);
  ASSERT_EQ(player.Play(), 0);
  ASSERT_TRUE(WaitUntil([&] { return test::HasNotify(journal.Events(), kNotifyEndOfList); }));
  // Stop is called rather than waiting for the threads, so the final state is not checked here.
  player.Stop();

  const auto events = journal.Events();
  const int end = test::FindNotify(events, kNotifyEndOfList);
  const auto runs = Runs(events, end);
  // The recording that fails to open contributes no frames: the runs go straight from id 0 to id
  // 2.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].id, 0);
  EXPECT_EQ(runs[1].id, 2);
  ExpectStartsAtZeroAndRises(runs[1]);

  // The skip (8 with 0, 10 with 1), then the change to entry 2.
  const auto sequence = Notifications(events, 0, end);
  std::vector<std::pair<int32_t, int32_t>> tail;
  for (const auto& n : sequence) {
    // Pacing-start notifications are dropped so the comparison does not depend on how many there
    // are or where they fall.
    if (n.first != kNotifyPacingStart) tail.push_back(n);
  }
  // The failed entry 1 yields a frame count of 0 and its index, with no change, close or open;
  // only entry 2 goes through the full change. Each Opened argument is 0 because Notify journals
  // the reader pointer for that code, not a value.
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {kNotifyOpened, 0},    {kNotifyRecordingShown, 25}, {kNotifyRecordingShown, 0},
      {kNotifyListIndex, 1}, {kNotifyFileChange, 0},      {kNotifyClosed, 0},
      {kNotifyOpened, 0},    {kNotifyRecordingShown, 25}, {kNotifyListIndex, 2}};
  EXPECT_EQ(tail, expected);
}

TEST_F(PlayListTest, RangePlayWrapsFromItsEndToItsStart) {
  TestPlayer player(&library, &journal);
  player.SetPlaylist(MakeList(4));
  // With four entries, the range 1..2 is accepted (1). Opening entry 1, which lies inside it,
  // leaves range play on.
  ASSERT_EQ(player.SetRange(1, 2), 1);
  ASSERT_EQ(player.OpenIndex(1), 0);
  EXPECT_TRUE(player.RangePlay());
  ASSERT_EQ(player.Play(), 0);
  // Entry 2, back to 1, and 2 again.
  auto changes = [&] {
    std::vector<int32_t> indices;
    for (const Event& e : journal.Events()) {
      if (e.kind == Event::kNotify && e.a == kNotifyListIndex) indices.push_back(e.b);
    }
    return indices;
  };
  ASSERT_TRUE(WaitUntil([&] { return changes().size() >= 3; }));
  ASSERT_EQ(player.Stop(), 0);
  const auto indices = changes();
  // More index notifications can arrive before Stop takes effect, so only the first three are
  // compared.
  EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.begin() + 3),
            (std::vector<int32_t>{2, 1, 2}));
  const auto runs = Runs(journal.Events(), journal.Events().size());
  ASSERT_GE(runs.size(), 3u);
  for (size_t k = 0; k + 1 < runs.size(); ++k) {  // the last run may be the still of Stop
    // Runs alternate starting from entry 1, the one opened, so even positions are recording 1 and
    // odd ones recording 2. The first run, begun by OpenIndex before Play, is not required to
    // start at 0 and rise.
    EXPECT_EQ(runs[k].id, k % 2 == 0 ? 1 : 2);
    if (k > 0) ExpectStartsAtZeroAndRises(runs[k]);
  }
}

TEST_F(PlayListTest, AOneEntryRangePlaysItsEntryAgainAndAgain) {
  TestPlayer player(&library, &journal);
  player.SetPlaylist(MakeList(4));
  ASSERT_EQ(player.SetRange(2, 2), 1);
  ASSERT_EQ(player.OpenIndex(2), 0);
  ASSERT_EQ(player.Play(), 0);
  auto changes = [&] {
    int n = 0;
    for (const Event& e : journal.Events())
      n += e.kind == Event::kNotify && e.a == kNotifyListIndex ? 1 : 0;
    return n;
  };
  // The entry is opened again twice: three passes.
  ASSERT_TRUE(WaitUntil([&] { return changes() >= 2; }));
  EXPECT_EQ(player.PlayState(), kPlayPlaying);
  const auto events = journal.Events();  // before the still frame that Stop shows
  ASSERT_EQ(player.Stop(), 0);
  // A one-entry range never runs out, so the list never ends.
  EXPECT_FALSE(test::HasNotify(events, kNotifyEndOfList));
  for (const Event& e : events)
    if (e.kind == Event::kNotify && e.a == kNotifyListIndex) {
      EXPECT_EQ(e.b, 2);
    }
  // Every frame shown is the entry's; each pass starts at frame 0 and rises to its last frame.
  std::vector<int32_t> frames;
  for (const Event& e : test::OfKind(events, Event::kVideo)) {
    EXPECT_EQ(e.b, 2);
    frames.push_back(e.a);
  }
  // Passes are counted wherever the frame number fails to rise. For example, frames 0..24, 0..24,
  // 0..5 have two drops and give three passes; each drop must go from 24 to 0.
  int passes = frames.empty() ? 0 : 1;
  for (size_t i = 1; i < frames.size(); ++i) {
    if (frames[i] <= frames[i - 1]) {
      EXPECT_EQ(frames[i - 1], 24) << "pass " << passes << " ended early";
      EXPECT_EQ(frames[i], 0);
      ++passes;
    }
  }
  EXPECT_GE(passes, 3);
  EXPECT_EQ(player.CurrentIndex(), 2);
}

TEST_F(PlayListTest, NextAndPrevMoveThroughTheListAndEndARangeTheyLeave) {
  TestPlayer player(&library, &journal);
  player.SetPlaylist(MakeList(3));
  ASSERT_EQ(player.OpenIndex(0), 0);
  ASSERT_EQ(player.SetRange(0, 1), 1);
  // From entry 0 there is no earlier entry, so Prev fails with -1.
  EXPECT_EQ(player.Prev(), -1);
  ASSERT_EQ(player.Next(), 0);
  EXPECT_EQ(player.CurrentIndex(), 1);
  // Moving from 0 to 1 stays inside the range 0..1, so range play stays on.
  EXPECT_TRUE(player.RangePlay());
  ASSERT_EQ(player.Next(), 0);
  // Next to entry 2 leaves the range, which ends range play.
  EXPECT_FALSE(player.RangePlay());
  // Entry 2 is the last, so Next fails.
  EXPECT_EQ(player.Next(), -1);
  ASSERT_EQ(player.Prev(), 0);
  EXPECT_EQ(player.CurrentIndex(), 1);
  EXPECT_EQ(player.OpenIndex(3), -1);
  // SetRange refuses with 0 here because the end is past the list, and on the next line because
  // the start is after the end.
  EXPECT_EQ(player.SetRange(1, 3), 0);
  EXPECT_EQ(player.SetRange(2, 1), 0);
  // Each open showed the entry's first frame.
  std::vector<int32_t> ids;
  for (const Event& e : test::OfKind(journal.Events(), Event::kVideo)) {
    EXPECT_EQ(e.a, 0);
    ids.push_back(e.b);
  }
  // Only the four successful moves showed a frame: OpenIndex(0), Next to 1, Next to 2 and Prev to
  // 1. The failed calls showed nothing.
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 1}));
}

}  // namespace
}  // namespace trackette
