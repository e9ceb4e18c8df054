// The facade and its flat interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "engine/kv.h"
#include "kv_recording_fixture.h"
#include "media_play_fixture.h"
#include "support/test_support.h"

namespace trackette {
namespace {

// Stands in for the sound device: it records each Configure and SetVolume call and counts resets,
// and it refuses every frame.
class RecordingSound : public SoundOutput {
 public:
  bool Configure(uint32_t tag_channels, uint32_t rate, uint32_t bits) override {
    std::lock_guard lock(m_mutex);
    configured.push_back({tag_channels, rate, bits});
    return true;
  }
  // Reports zero latency and returns -1 for each frame it is handed.
  int Process(const _frame_t*, int32_t* latency_ms) override {
    *latency_ms = 0;
    return -1;
  }
  void Reset() override {
    std::lock_guard lock(m_mutex);
    ++resets;
  }
  void SetVolume(int32_t hundredths_db) override {
    std::lock_guard lock(m_mutex);
    volumes.push_back(hundredths_db);
  }
  // Guards the recorded lists, which player threads may append to while the test reads them.
  std::mutex m_mutex;
  std::vector<std::vector<uint32_t>> configured;
  std::vector<int32_t> volumes;
  int resets = 0;
};

// Creates the facade and player through the flat interface, with the trace file in a scratch
// folder, and destroys them again.
class FlatInterface : public testing::Test {
 protected:
  // Points XDG_STATE_HOME at a scratch folder so that the facade's trace file lands there. It
  // registers the queue sink with id 7 and gets the player from the facade after the video context
  // and sound output are set.
  void SetUp() override {
    setenv("XDG_STATE_HOME", m_state.path().c_str(), 1);
    facade = kv::CreatePlayer();
    kv::SetNotifyWindow(facade, &sink, 7);
    facade->SetVideoContext(0, &video);
    facade->SetSoundOutput(&sound);
    player = kv::GetMediaPlayer(facade);
  }
  // Releases the player before the facade that created it, then closes the sink.
  void TearDown() override {
    kv::ReleaseMediaPlayer(player);
    kv::DestroyPlayer(facade);
    sink.Close();
  }

  test::TempDir m_state;
  QueueMessageSink sink;
  test::CapturingSink video;
  RecordingSound sound;
  KVCtrl* facade = nullptr;
  MediaPlayCtrl* player = nullptr;
};

TEST_F(FlatInterface, VolumeLevelsBecomeHundredthsOfADecibel) {
  // Levels 1 to 9 map to -(10 - level) * 200, so 5 gives -1000. Level 0 gives -10000 as silence,
  // and out-of-range levels clamp: -3 acts as 0 and 42 as 10.
  const struct {
    int32_t level;
    int32_t db;
  } cases[] = {{0, -10000}, {1, -1800}, {5, -1000}, {9, -200}, {10, 0}, {-3, -10000}, {42, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    kv::SetVolume(player, c.level);
    ASSERT_FALSE(sound.volumes.empty());
    EXPECT_EQ(sound.volumes.back(), c.db);
    EXPECT_EQ(facade->m_volume_db, c.db);
  }
}

TEST_F(FlatInterface, SpeedIndexStoresItsCode) {
  // Speed code per speed index: indexes 0 to 3 give 9 down to 6, index 4 gives the default code 1,
  // and indexes 5 to 8 give 2 to 5.
  const int32_t codes[] = {9, 8, 7, 6, 1, 2, 3, 4, 5};
  EXPECT_EQ(facade->m_speed_code.load(), 1);  // the default
  for (int32_t index = 8; index >= 0; --index) {
    SCOPED_TRACE(index);
    kv::SetSpeed(player, index);
    EXPECT_EQ(facade->m_speed_code.load(), codes[index]);
    EXPECT_EQ(player->SpeedIndex(), index);
  }
  kv::SetSpeed(player, 8);
  EXPECT_EQ(facade->m_speed_code.load(), 5);
}

TEST_F(FlatInterface, ASecondGetMediaPlayerReturnsTheSameControllerAndCreatesNothing) {
  // The queues and pacer exist once the player has been obtained; the pacer's period of 1000 / 30
  // ms is about 33.3 ms. A second GetMediaPlayer must return the same objects, not new ones.
  CVBuffer2* queue = facade->VideoQueue(0);
  CFpsCtrl* pacer = facade->FpsCtrl(1);
  ASSERT_NE(queue, nullptr);
  ASSERT_NE(pacer, nullptr);
  EXPECT_EQ(queue->ArenaBytes(), KVCtrl::kVideoQueueArena);
  EXPECT_EQ(facade->AudioQueue(1)->ArenaBytes(), KVCtrl::kAudioQueueArena);
  EXPECT_DOUBLE_EQ(pacer->PeriodMs(), 1000.0 / 30.0);
  EXPECT_EQ(kv::GetMediaPlayer(facade), player);
  EXPECT_EQ(facade->VideoQueue(0), queue);
  EXPECT_EQ(facade->FpsCtrl(1), pacer);
  EXPECT_EQ(kv::CurrentPlayer(), player);
  EXPECT_EQ(kv::CurrentFacade(), facade);
}

TEST_F(FlatInterface, SourceTextNamesACardOrAPath) {
  const struct {
    const char* text;
    int32_t card;
    const char* path;
  } cases[] = {{"car2://1", 1, "1"},
               {"  car2://3\t\n", 1, "3"},
               {"/home/me/videos/", 0, "/home/me/videos/"},
               {"file:///tmp/x.avi", 0, "/tmp/x.avi"},
               {"  ", 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kv::SetSource(facade, c.text), c.card);
    EXPECT_EQ(facade->CardSourceFlag(), c.card);
    EXPECT_EQ(facade->SourcePath(), c.path);
    EXPECT_EQ(facade->m_player_state.load(), kFacadeStopped);
  }
}

// An empty path is refused with 0. The first request with a path returns 1 and marks channels 0
// and 1 pending, and further requests return 0 while those stay pending.
TEST_F(FlatInterface, SnapshotRequestsWaitForBothChannels) {
  EXPECT_EQ(kv::RequestSnapshot(1, 2, 3, ""), 0);
  EXPECT_EQ(kv::RequestSnapshot(1, 2, 3, "/tmp/a.jpg"), 1);
  EXPECT_TRUE(facade->Presentation().SnapshotPending(0));
  EXPECT_TRUE(facade->Presentation().SnapshotPending(1));
  EXPECT_EQ(kv::RequestSnapshot(4, 5, 6, "/tmp/b.jpg"), 0);  // both still pending
}

TEST_F(FlatInterface, DisplaySettingsReachTheVideoContexts) {
  // The flat setters write into the facade's PresentationState; SetSpeed with index 0 stores code
  // 9 there as well.
  kv::SetColour(10, -20, 30);
  kv::SetDisplayMode(2);
  kv::SetFlip(1);
  kv::SetRatioMode(1);
  kv::SetSpeed(player, 0);
  const PresentationState& p = facade->Presentation();
  EXPECT_EQ(p.brightness.load(), 10);
  EXPECT_EQ(p.contrast.load(), -20);
  EXPECT_EQ(p.saturation.load(), 30);
  EXPECT_EQ(p.display_mode.load(), 2);
  EXPECT_TRUE(p.flip.load());
  EXPECT_EQ(p.ratio_mode.load(), 1);
  EXPECT_EQ(p.speed_code.load(), 9);
  EXPECT_EQ(p.channel1_queue.load(), facade->VideoQueue(0));
}

// Fifteen frames at the fixture's 30 fps make one second, so the recording has a single audio
// chunk.
TEST_F(FlatInterface, PlayingThroughTheFlatInterfaceMirrorsTheStateAndConfiguresTheSound) {
  test::TempDir dir;
  test::RecordingSpec spec;
  spec.frames = 15;
  test::WriteKvRecording(dir / "r.avi", spec);
  EXPECT_EQ(kv::SetSourceType(player, kSourcePcFiles), 0);
  ASSERT_EQ(kv::LoadFileList(player, dir.path().string()), 1);
  ASSERT_EQ(kv::OpenIndex(player, 0), 0);
  EXPECT_TRUE(kv::IsOpen(player));
  {
    std::lock_guard lock(sound.m_mutex);
    // Opening the file configures the sound output exactly once.
    ASSERT_EQ(sound.configured.size(), 1u);
    // One channel of 16-bit PCM at 16,160 Hz.
    EXPECT_EQ(sound.configured[0], (std::vector<uint32_t>{65536 + 1, 16160, 16}));
  }
  EXPECT_EQ(kv::Play(player), 0);
  EXPECT_EQ(facade->m_player_state.load(), kFacadePlaying);
  // The end of the list is reported, with the facade as sender.
  bool ended = false;
  // Waits up to 600 polls of 100 ms, about a minute, for the end of the list, discarding any other
  // messages.
  for (int i = 0; i < 600 && !ended; ++i) {
    auto m = sink.TakeFor(std::chrono::milliseconds(100));
    if (m && m->msg == kMsgPlaylistEnd) {
      ended = true;
      EXPECT_EQ(m->wparam, reinterpret_cast<intptr_t>(facade));
    }
  }
  EXPECT_TRUE(ended);
  // After the list has ended, the player no longer plays, yet Stop still succeeds and sets the
  // facade to stopped.
  EXPECT_FALSE(kv::IsPlaying(player));
  EXPECT_EQ(kv::Stop(player), 0);
  EXPECT_EQ(facade->m_player_state.load(), kFacadeStopped);
}

TEST(Facade, UtcOffsetMatchesTheSystemClock) {
  test::TempDir state;
  setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  KVCtrl facade;
  // date +%z prints a sign and HHMM; "-0530", for example, gives -(5 * 3600 + 30 * 60) = -19800
  // seconds.
  const test::CommandResult r = test::RunCommand("date +%z");
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_GE(r.out.size(), 5u);
  const int sign = r.out[0] == '-' ? -1 : 1;
  const int hours = std::stoi(r.out.substr(1, 2));
  const int minutes = std::stoi(r.out.substr(3, 2));
  int expected = sign * (hours * 3600 + minutes * 60);
  // Days are not compared: offsets beyond the date line come out a day apart.
  if (expected > 12 * 3600) expected -= 24 * 3600;
  if (expected < -12 * 3600) expected += 24 * 3600;
  int got = KVCtrl::UtcOffset();
  if (got > 12 * 3600) got -= 24 * 3600;
  if (got < -12 * 3600) got += 24 * 3600;
  EXPECT_EQ(got, expected);
  // The facade replaced the trace file.
  EXPECT_TRUE(std::filesystem::exists(state / "trackette" / "debug.txt"));
}

}  // namespace
}  // namespace trackette
