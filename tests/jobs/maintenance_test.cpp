// Repair, delete and unlock on simulated cards through the flat interface: what the card holds
// afterwards, sector by sector, and how the player lists it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "card/kv_card_avi_codec.h"
#include "card/qdisk_system.h"
#include "engine/kv.h"
#include "format/kv_avi_codec.h"
#include "jobs/job_fixture.h"
#include "jobs/job_records.h"
#include "platform/sound_device.h"
#include "sim/sim_test_util.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

constexpr uint64_t kGSensorBlock = 0x7FF0000;
constexpr uint64_t kGpsBlock = 0x7FF8000;

class CardJobs : public testing::Test {
 protected:
  void SetUp() override { setenv("XDG_STATE_HOME", dir.path().c_str(), 1); }
  void TearDown() override { Close(); }

  // Writes the card; `keys` and `locks` by slot override the scenario's.
  void MakeCard(sim::SimCardScenario sc, const std::map<uint32_t, uint8_t>& keys = {}) {
    std::vector<sim::SimCardRecording> recordings;
    std::string error;
    ASSERT_TRUE(sim::BuildSimCardRecordings(sc, &recordings, &error)) << error;
    for (auto& r : recordings) {
      if (auto it = keys.find(r.slot); it != keys.end()) r.options.group_key = it->second;
    }
    m_recordings = recordings;
    ASSERT_TRUE(test::WriteCard(recordings, Image(), &card));
  }

  // Opens the card in the player as the program does and lists it.
  void Open() {
    test::UseImages({Image()});
    facade = kv::CreatePlayer();
    kv::SetNotifyWindow(facade, &sink, 0);
    kv::SetSoundDevice(facade, std::make_unique<NullSoundDevice>());
    player = kv::GetMediaPlayer(facade);
    ASSERT_EQ(kv::SetSource(facade, "car2://0"), 1);
    ASSERT_EQ(kv::OpenCard("D", ""), 0);
    kv::SetVolumePath(facade, Image().string());
    kv::SetSourceType(player, kSourceCard);
    ASSERT_GT(kv::LoadFileList(player, std::string()), 0);
  }
  void Close() {
    if (facade == nullptr) return;
    kv::CloseCard();
    kv::ReleaseMediaPlayer(player);
    kv::DestroyPlayer(facade);
    facade = nullptr;
  }
  // The list as the player shows it after the card's entries were reloaded.
  void Relist() {
    ASSERT_EQ(kv::ReloadCardEntries(), 0);
    kv::SetSourceType(player, kSourceCard);
    kv::LoadFileList(player, std::string());
  }
  std::vector<RecordingGroup> Groups() { return GroupRecordingList(player->Entries()); }
  std::vector<int> ListedSlots() {
    std::vector<int> out;
    for (const KVFileInfo& e : player->Entries())
      out.push_back(e.slot);
    return out;
  }

  // Runs a job to its end, answering its sent messages.
  std::vector<Message> Run(int32_t (*start)(JobRecord*, int32_t, int32_t),
                           std::vector<JobRecord>& records) {
    kv::CloseJob(facade);
    EXPECT_NE(start(records.data(), static_cast<int32_t>(records.size()), 3), 0);
    std::vector<Message> out;
    CSourceBoxCtx& ctx = facade->JobContext();
    for (;;) {
      if (auto m = sink.TakeFor(std::chrono::milliseconds(20))) {
        out.push_back(*m);
      } else if (!ctx.Busy()) {
        while (auto rest = sink.TryTake())
          out.push_back(*rest);
        return out;
      }
    }
  }

  fs::path Image() const { return dir / "card.img"; }
  fs::path Before() const { return dir / "before.img"; }
  uint64_t Start(uint32_t slot) const { return test::SlotStart(card, Image(), slot); }
  uint64_t LockMapSector() const { return card.data_region + 8192; }

  test::TempDir dir;
  sim::SimCardResult card;
  std::vector<sim::SimCardRecording> m_recordings;
  QueueMessageSink sink;
  KVCtrl* facade = nullptr;
  MediaPlayCtrl* player = nullptr;
};

// Keys interleave in time (slots 0..3 at t0..t3 with keys 1, 2, 1, 2); slots 1 and 3 are locked,
// slot 2 too by hand. The player lists slot 0, slot 2, then slots 1 and 3: three groups.
class InterleavedCard : public CardJobs {
 protected:
  void SetUp() override {
    CardJobs::SetUp();
    sim::SimCardScenario sc = test::SmallScenario();
    sc.base.seconds = 1;
    sc.groups = {4};
    sc.locks = {{1, 0x02}, {2, 0x08}, {3, 0x02}};
    MakeCard(sc, {{0, 1}, {1, 2}, {2, 1}, {3, 2}});
    Open();
    ASSERT_EQ(ListedSlots(), (std::vector<int>{0, 2, 1, 3}));
    ASSERT_EQ(Groups().size(), 3u);
    test::CopySparse(Image(), Before());
  }
};

TEST_F(InterleavedCard, DeletingTheThirdGroupChangesItsRecordingsAndLockBytesOnly) {
  std::vector<JobRecord> records = {MakeJobRecord(Groups()[2], "delete")};
  EXPECT_EQ(records[0].first, 2);
  EXPECT_EQ(records[0].ordinal, 1);
  const auto messages = Run(&kv::StartDeleteJob, records);
  EXPECT_EQ(test::Numbers(messages),
            (std::vector<uint32_t>{kMsgJobProgress, kMsgJobProgress, kMsgJobFinished}));

  EXPECT_EQ(test::ChangedSectors(Before(), Image()),
            (std::set<uint64_t>{LockMapSector(), Start(1), Start(3)}));
  const Bytes lock_map = test::GetAt(Image(), LockMapSector(), 512);
  EXPECT_EQ(lock_map[2 * 1 + 1], 0);
  EXPECT_EQ(lock_map[2 * 2 + 1], 0x08) << "a recording of another group keeps its lock";
  EXPECT_EQ(lock_map[2 * 3 + 1], 0);
  EXPECT_EQ(test::GetAt(Image(), Start(1), 512), Bytes(512, 0));

  Relist();
  EXPECT_EQ(ListedSlots(), (std::vector<int>{0, 2}));
  EXPECT_TRUE(player->Entries()[1].IsLocked());
}

TEST_F(InterleavedCard, BackingUpTheThirdGroupWritesItsRecordingsOnly) {
  std::vector<JobRecord> records = {MakeJobRecord(Groups()[2], (dir / "G").string())};
  const auto messages = Run(&kv::StartBackupJob, records);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().msg, kMsgJobFinished);
  EXPECT_TRUE(test::ChangedSectors(Before(), Image()).empty());
  KVAVICodec out;
  ASSERT_EQ(out.Reader().Open(dir / "G-0.avi", true), 0);
  EXPECT_EQ(out.GetTotalFrames(), 60u);
  uint32_t size = 0;
  uint8_t* header = out.ReadHeader(&size);
  ASSERT_NE(header, nullptr);
  ASSERT_EQ(size, sizeof(RecordingHeader));
  RecordingHeader h;
  std::memcpy(&h, header, sizeof h);
  out.FreeBuffer(header);
  // The output starts with slot 1's recording, the group's first; slot 2's would start earlier.
  EXPECT_EQ(0, std::memcmp(h.start, m_recordings[1].options.start.data(), 6));
  EXPECT_EQ(h.group_key, 2);
  EXPECT_FALSE(fs::exists(dir / "G-1.avi"));
}

TEST_F(InterleavedCard, UnlockingTheThirdGroupChangesItsLockBytesOnly) {
  std::vector<JobRecord> records = {MakeJobRecord(Groups()[2], "unlock")};
  const auto messages = Run(&kv::StartUnlockJob, records);
  EXPECT_EQ(test::Numbers(messages), (std::vector<uint32_t>{kMsgJobFinished}));
  EXPECT_EQ(test::ChangedSectors(Before(), Image()), (std::set<uint64_t>{LockMapSector()}));
  Relist();
  std::vector<bool> locked;
  for (const KVFileInfo& e : player->Entries())
    locked.push_back(e.IsLocked());
  EXPECT_EQ(ListedSlots(), (std::vector<int>{0, 2, 1, 3}));
  EXPECT_EQ(locked, (std::vector<bool>{false, true, false, false}));
}

TEST_F(InterleavedCard, UnlockingAGroupThatIsNotProtectedChangesNothing) {
  std::vector<JobRecord> records = {MakeJobRecord(Groups()[0], "unlock")};
  EXPECT_EQ(test::Numbers(Run(&kv::StartUnlockJob, records)),
            (std::vector<uint32_t>{kMsgJobFinished}));
  EXPECT_TRUE(test::ChangedSectors(Before(), Image()).empty());
}

TEST_F(InterleavedCard, DeletingAnUnprotectedGroupLeavesTheLockMap) {
  std::vector<JobRecord> records = {MakeJobRecord(Groups()[0], "delete")};
  Run(&kv::StartDeleteJob, records);
  EXPECT_EQ(test::ChangedSectors(Before(), Image()), (std::set<uint64_t>{Start(0)}));
}

// A power cut after two whole seconds and fifteen pictures of the third.
class PowerCutCard : public CardJobs {
 protected:
  void SetUp() override {
    CardJobs::SetUp();
    sim::SimCardScenario sc = test::SmallScenario();
    sc.groups = {2};
    sc.power_cut = {1};
    MakeCard(sc);
    // Marks in the G-sensor and GPS blocks, which the power cut left empty.
    test::PutAt(Image(), Start(1) + kGSensorBlock + 0x7E00, Bytes(512, 0x5A));
    test::PutAt(Image(), Start(1) + kGpsBlock, Bytes(4096, 0xA5));
    Open();
    test::CopySparse(Image(), Before());
  }
};

TEST_F(PowerCutCard, RepairedRecordingPlaysEveryFrameThroughTheCardReader) {
  ASSERT_EQ(ListedSlots(), (std::vector<int>{0, 1}));
  EXPECT_EQ(player->Entries()[1].damaged, 1);
  std::vector<JobRecord> records = {
      MakeJobRecord(RecordingGroup{1, 1, 1, false, false, 1}, "repair")};
  const auto messages = Run(&kv::StartRepairJob, records);
  EXPECT_EQ(test::Numbers(messages), (std::vector<uint32_t>{kMsgJobProgress, kMsgJobProgress,
                                                            kMsgRepairFinished, kMsgJobFinished}));

  // Only the header, the index and the G-sensor block changed; the GPS block is intact.
  const uint64_t s = Start(1);
  const uint32_t movi = LoadLE32(test::GetAt(Image(), s + 504, 4).data());
  const uint64_t index_at = s + 500 + movi;
  for (uint64_t sector : test::ChangedSectors(Before(), Image())) {
    const bool expected = sector == s || (sector >= index_at && sector < index_at + 4096) ||
                          sector == s + kGSensorBlock + 0x7E00;
    EXPECT_TRUE(expected) << std::hex << sector - s;
  }
  EXPECT_EQ(test::GetAt(Image(), s + kGSensorBlock + 0x7E00, 512), Bytes(512, 0));
  EXPECT_EQ(test::GetAt(Image(), s + kGpsBlock, 4096), Bytes(4096, 0xA5));

  // Two whole seconds and 14 of the 15 pictures of the cut second, with two sound chunks.
  const Bytes header = test::GetAt(Image(), s, 512);
  EXPECT_EQ(LoadLE32(&header[48]), 74u);
  EXPECT_EQ(LoadLE32(&header[140]), 74u);
  sim::SimOptions whole = m_recordings[1].options;
  sim::SimRecording whole_rec;
  const fs::path pc = test::WriteRecording(dir, whole, &whole_rec, "two-seconds.avi");
  // The sound length of a finished two-second recording of the same kind.
  EXPECT_EQ(LoadLE32(&header[408]), LoadLE32(test::ReadFileBytes(pc).data() + 408));
  // The RIFF form ends with the index, as the recorder ends a finished recording.
  EXPECT_EQ(LoadLE32(&header[4]), index_at - s + 16 + 76 * 16 - 8);
  const Bytes index = test::GetAt(Image(), index_at, 16);
  EXPECT_EQ(LoadLE32(&index[8]), FourCC("idx1"));
  EXPECT_EQ(LoadLE32(&index[12]), 76u * 16);

  Relist();
  ASSERT_EQ(ListedSlots(), (std::vector<int>{0, 1}));
  EXPECT_EQ(player->Entries()[1].damaged, 0);

  // Every picture is the recorder's, in order: the first 74 of the same recording made 3 s long.
  whole.seconds = 3;
  const fs::path pc3 = test::WriteRecording(dir, whole, nullptr, "three-seconds.avi");
  KVAVICodec original;
  ASSERT_EQ(original.Reader().Open(pc3, true), 0);
  KVCardAVICodec repaired(&kv::CardFileSystem());
  ASSERT_EQ(repaired.Reader().Open("PICT0002", true), 0);
  EXPECT_EQ(repaired.GetTotalFrames(), 74u);
  VideoChunkDesc* want = nullptr;
  VideoChunkDesc* got = nullptr;
  int frames = 0;
  while (repaired.ReadVideo(&got, 0) == 0) {
    ASSERT_EQ(original.ReadVideo(&want, 0), 0);
    ASSERT_EQ(Bytes(got->buffer, got->buffer + got->size),
              Bytes(want->buffer, want->buffer + want->size))
        << frames;
    ++frames;
  }
  repaired.FreeVideo(got);
  original.FreeVideo(want);
  EXPECT_EQ(frames, 74);
  AudioChunkDesc* audio = nullptr;
  int seconds = 0;
  while (repaired.ReadAudio(&audio) == 0)
    ++seconds;
  repaired.FreeAudio(audio);
  EXPECT_EQ(seconds, 2);
}

TEST_F(PowerCutCard, RepairOfAFinishedRecordingKeepsItsIndex) {
  const uint64_t s = Start(0);
  const uint32_t movi = LoadLE32(test::GetAt(Image(), s + 504, 4).data());
  const Bytes index_before = test::GetAt(Image(), s + 500 + movi, 4096);
  const Bytes riff_before = test::GetAt(Image(), s + 4, 4);
  std::vector<JobRecord> records = {
      MakeJobRecord(RecordingGroup{0, 1, 0, false, false, 1}, "repair")};
  Run(&kv::StartRepairJob, records);
  EXPECT_EQ(LoadLE32(test::GetAt(Image(), s + 504, 4).data()), movi);
  EXPECT_EQ(test::GetAt(Image(), s + 500 + movi, 4096), index_before);
  EXPECT_EQ(test::GetAt(Image(), s + 4, 4), riff_before);
  // The recorder counted 60 pictures; the rebuilt header agrees with the index.
  EXPECT_EQ(LoadLE32(test::GetAt(Image(), s + 48, 4).data()), 60u);
}

}  // namespace
}  // namespace trackette
