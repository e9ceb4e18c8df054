// The player over a simulated card image, through the flat interface: the card's recordings
// listed with their slots and lock flags, then played across recording changes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "card/card_fixture.h"
#include "engine/kv.h"
#include "platform/sound_device.h"
#include "platform/video_target.h"
#include "sim/sim_card.h"
#include "support/test_support.h"

namespace trackette {
namespace {

class CardPlay : public testing::Test {
 protected:
  void SetUp() override {
    // The player's state goes into the temporary directory, so runs do not share or leave state.
    setenv("XDG_STATE_HOME", m_dir.path().c_str(), 1);
    sim::SimCardScenario scenario;
    scenario.base.width = 640;
    scenario.base.height = 480;
    scenario.base.seconds = 2;
    scenario.base.quantiser = 20;
    scenario.base.user_data = {{1, 20}};
    scenario.groups = {2, 1};
    scenario.free_slots = {1};
    // With these groups, the free slot and the lock, the card lists recordings in slots 0, 2 and
    // 3, and only slot 2 has lock flag 0x02.
    scenario.locks = {{2, 0x02}};
    std::vector<sim::SimCardRecording> recordings;
    std::string error;
    ASSERT_TRUE(sim::BuildSimCardRecordings(scenario, &recordings, &error)) << error;
    sim::SimCardOptions options;
    options.recordings = recordings;
    ASSERT_TRUE(sim::WriteSimCard(options, Image(), &m_card, &error)) << error;
    // The drive table is kept for the life of the test, so drive D keeps pointing at this image.
    m_table = test::UseImages({Image()});

    facade = kv::CreatePlayer();
    kv::SetNotifyWindow(facade, &sink, 0);
    kv::SetVideoWindows(facade, &window, nullptr);
    kv::SetSoundDevice(facade, std::make_unique<NullSoundDevice>());
    player = kv::GetMediaPlayer(facade);
  }
  void TearDown() override {
    // The card is closed before the player and the facade are released. GPS messages carry a heap
    // entry in lparam that the receiver must delete, so the queue is drained of them.
    kv::CloseCard();
    kv::ReleaseMediaPlayer(player);
    kv::DestroyPlayer(facade);
    while (auto m = sink.TryTake()) {
      if (m->msg == kMsgGps) delete reinterpret_cast<_GpsValEntry*>(m->lparam);
    }
    sink.Close();
  }
  std::filesystem::path Image() const { return m_dir / "card.img"; }

  test::TempDir m_dir;
  sim::SimCardResult m_card;
  std::shared_ptr<const DriveTable> m_table;
  QueueMessageSink sink;
  HeadlessVideoTarget window;
  KVCtrl* facade = nullptr;
  MediaPlayCtrl* player = nullptr;
};

TEST_F(CardPlay, ListsTheCardAndPlaysItWithEachRecordingsData) {
  ASSERT_EQ(kv::SetSource(facade, "car2://0"), 1);
  ASSERT_EQ(kv::OpenCard("D", ""), 0);
  ASSERT_EQ(kv::SetSourceType(player, kSourceCard), 0);
  // The one free slot leaves three recordings to list.
  ASSERT_EQ(kv::LoadFileList(player, std::string()), 3);

  // In time order, with the directory's slot and lock flags.
  std::map<uint32_t, const sim::SimCardSlot*> by_slot;
  for (const auto& s : m_card.slots)
    by_slot[s.slot] = &s;
  std::vector<uint8_t> slots;
  int32_t status = -1;
  for (KVFileInfo* e = kv::FirstEntry(player, &status); e != nullptr;
       e = kv::NextEntry(player, e)) {
    slots.push_back(e->slot);
    // The name begins with "PICT000" followed by the slot plus one, so slot 2 gives PICT0003.
    EXPECT_EQ(e->path.substr(0, 8), "PICT000" + std::to_string(e->slot + 1));
    EXPECT_EQ(e->lock_flags, e->slot == 2 ? 0x02 : 0);
    EXPECT_EQ(e->IsLocked(), e->slot == 2);
    ASSERT_EQ(by_slot.count(e->slot), 1u);
    EXPECT_EQ(e->total_frames, by_slot[e->slot]->frames);
  }
  EXPECT_EQ(slots, (std::vector<uint8_t>{0, 2, 3}));

  // Play the list to its end.
  ASSERT_EQ(kv::OpenIndex(player, 0), 0);
  // The messages from opening entry 0 are dropped here. Because of this, current starts at 0 below
  // and entry 0 never appears in entries_seen.
  while (auto m = sink.TryTake()) {
    if (m->msg == kMsgGps) delete reinterpret_cast<_GpsValEntry*>(m->lparam);
  }
  ASSERT_EQ(kv::Play(player), 0);
  std::vector<Message> messages;
  std::vector<_GpsValEntry> fixes;  // of the 8031 messages, in order
  // The loop ends on the playlist-end message or after 90 seconds, whichever comes first.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < deadline) {
    auto m = sink.TakeFor(std::chrono::milliseconds(100));
    if (!m) continue;
    if (m->msg == kMsgGps) {
      // The entry is copied out and then freed when e goes out of scope.
      std::unique_ptr<_GpsValEntry> e(reinterpret_cast<_GpsValEntry*>(m->lparam));
      fixes.push_back(*e);
    }
    messages.push_back(*m);
    if (m->msg == kMsgPlaylistEnd) break;
  }
  ASSERT_FALSE(messages.empty());
  ASSERT_EQ(messages.back().msg, kMsgPlaylistEnd);

  // Each new recording: 8038 with its frames, 8039, 8037 0, 8027 with its index; its user data
  // block once the video passes it; every shown frame's GPS with the recording's fix in force.
  int32_t current = 0;
  size_t gps_at = 0;
  std::vector<int64_t> entries_seen;
  std::vector<int> user_data(3, 0);
  std::vector<int> gps_per_recording(3, 0);
  for (size_t i = 0; i < messages.size(); ++i) {
    const Message& m = messages[i];
    // A frame count starts each new recording's sequence. The fourth message of that sequence
    // names the new current entry, and it is checked against the slot's frame count.
    if (m.msg == kMsgFrameCount) {
      ASSERT_LT(i + 3, messages.size());
      EXPECT_EQ(messages[i + 1].msg, kMsgPositionReset);
      EXPECT_EQ(messages[i + 2].msg, kMsgPosition);
      EXPECT_EQ(messages[i + 2].lparam, 0);
      EXPECT_EQ(messages[i + 3].msg, kMsgCurrentEntry);
      current = static_cast<int32_t>(messages[i + 3].lparam);
      const auto& slot = *by_slot[player->Entries()[static_cast<size_t>(current)].slot];
      EXPECT_EQ(m.lparam, slot.frames);
    }
    if (m.msg == kMsgCurrentEntry) entries_seen.push_back(m.lparam);
    if (m.msg == kMsgUserData) ++user_data[static_cast<size_t>(current)];
    if (m.msg == kMsgGps) {
      // The fixes were stored in the order the GPS messages arrived, so gps_at walks both in step.
      const _GpsValEntry& got = fixes[gps_at++];
      ++gps_per_recording[static_cast<size_t>(current)];
      const auto& slot = *by_slot[player->Entries()[static_cast<size_t>(current)].slot];
      const std::vector<_GpsValEntry> decoded =
          DecodeGps(slot.recording.gps.data(), slot.recording.gps.size() * sizeof(GpsRecord));
      const _GpsValEntry* in_force = nullptr;
      for (const auto& f : decoded) {
        // The fix in force is the last decoded fix, in record order, whose time key is not after
        // the reported one.
        if (f.time_key <= got.time_key) in_force = &f;
      }
      ASSERT_NE(in_force, nullptr);
      ASSERT_EQ(got.valid, 1);
      EXPECT_DOUBLE_EQ(got.latitude, in_force->latitude);
      EXPECT_DOUBLE_EQ(got.longitude, in_force->longitude);
      EXPECT_DOUBLE_EQ(got.speed, in_force->speed);
    }
  }
  // Only entries 1 and 2 are seen, because entry 0's own messages were dropped before Play.
  EXPECT_EQ(entries_seen, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(user_data, (std::vector<int>{1, 1, 1}));
  for (int n : gps_per_recording)
    EXPECT_GT(n, 30);
}

TEST_F(CardPlay, TheCardOpensOnlyWithItsPassword) {
  std::string error;
  sim::SimCardOptions options;
  options.password = "secret";
  sim::SimCardRecording r;
  r.options.width = 640;
  r.options.height = 480;
  r.options.seconds = 1;
  options.recordings = {r};
  ASSERT_TRUE(sim::WriteSimCard(options, Image(), nullptr, &error)) << error;
  m_table = test::UseImages({Image()});
  // A wrong password, an empty password and an empty drive name each give -99. Only the right
  // password mounts the card.
  EXPECT_EQ(kv::OpenCard("D", "wrong"), -99);
  EXPECT_EQ(kv::OpenCard("D", ""), -99);
  EXPECT_EQ(kv::OpenCard("", "secret"), -99);
  EXPECT_EQ(kv::OpenCard("D", "secret"), 0);
  EXPECT_TRUE(kv::CardFileSystem().IsMounted());
}

}  // namespace
}  // namespace trackette
