// The job context: its card directory, the order of its list, the thread's life and messages.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "card/card_fixture.h"
#include "common/byte_order.h"
#include "engine/kv.h"
#include "jobs/group_jobs.h"
#include "jobs/job_fixture.h"
#include "jobs/job_records.h"
#include "jobs/source_box_ctx.h"
#include "support/test_support.h"

namespace trackette {
namespace {

using test::Bytes;

// The first sector of a recording: start stamp, group key, picture size, rate, frames.
Bytes RecordingHeaderSector(uint8_t minute, uint8_t group_key, uint32_t frames = 60) {
  // One 512-byte sector, zeroed so that every field not stored below reads as zero.
  Bytes s(512, 0);
  std::memcpy(&s[0], "RIFF", 4);
  // Frame count, little-endian at byte 48; the default 60 comes back as total_frames in the list
  // test.
  StoreLE32(&s[48], frames);
  // Width 640 at byte 64 and height 480 at byte 68; the list test expects this size to be listed
  // as resolution 2.
  StoreLE32(&s[64], 640);
  StoreLE32(&s[68], 480);
  // Rate byte at 132, read back as fps 30.
  s[132] = 30;
  // Six stamp bytes at 310; only the fifth, the minute, varies, so the slots' minutes alone decide
  // time order.
  const uint8_t stamp[6] = {24, 5, 17, 8, minute, 0};
  std::memcpy(&s[310], stamp, 6);
  // Group key byte; recordings with equal keys are gathered together in the listed order.
  s[321] = group_key;
  return s;
}

// One directory slot of a test card and the header its recording gets.
struct Slot {
  const char* name;  // 11 characters; the first is the directory tag
  uint8_t minute;
  uint8_t group_key;
  // When false no header sector is written, so the recording's first sector stays zero and holds
  // no RIFF.
  bool riff = true;
};

// A card with the slots at directory positions 0.., recording n at cluster 3 + 4096 n.
uint64_t MakeCard(const std::filesystem::path& path, const std::vector<Slot>& slots,
                  const Bytes& lock_map = {}) {
  std::vector<Bytes> entries;
  // Slot i goes to directory position i with attribute 0x20 and first cluster 3 + 4096 i, so each
  // recording owns 4096 clusters.
  for (size_t i = 0; i < slots.size(); ++i)
    entries.push_back(
        test::DirEntryBytes(slots[i].name, 0x20, static_cast<uint32_t>(3 + 4096 * i)));
  // Image size is 0x8000000 plus 0x8000000 per slot and one more; 4096 clusters of 0x8000 bytes
  // are exactly 0x8000000, so two slots give 0x20000000 bytes. The returned d is the base that
  // cluster offsets are counted from below.
  const uint64_t d = test::MakeMiniCard(path, entries, lock_map, {},
                                        0x8000000 + 0x8000000ull * (slots.size() + 1));
  for (size_t i = 0; i < slots.size(); ++i) {
    // Clusters count from 2, so cluster 3 + 4096 i lies 1 + 4096 i clusters past d; slot 1 starts
    // at d + 4097 * 0x8000.
    const uint64_t start = d + (1 + 4096 * i) * 0x8000ull;
    if (slots[i].riff)
      test::PutAt(path, start, RecordingHeaderSector(slots[i].minute, slots[i].group_key));
  }
  return d;
}

// Each test gets its own temporary directory and a FakeOwner that queues the context's messages.
class JobContext : public testing::Test {
 protected:
  test::TempDir dir;
  test::FakeOwner owner;
};

TEST_F(JobContext, ListIsInThePlayersOrderWithLockBytesByDirectorySlot) {
  Bytes lock_map(512, 0);
  // Two lock bytes per directory slot, the second of each pair used: slot 1 gets 0x02, slot 3 gets
  // 0x08.
  lock_map[2 * 1 + 1] = 0x02;
  lock_map[2 * 3 + 1] = 0x08;
  // Group keys interleave in time: 1 at :00, 2 at :01, 1 at :02, free slot, 2 at :03.
  MakeCard(dir / "card.img",
           {{"PICT0001AVI", 0, 1},
            {"PICT0002AVI", 1, 2},
            {"PICT0003AVI", 2, 1},
            {"PICT0004AVI", 0, 0, false},
            {"PICT0005AVI", 3, 2}},
           lock_map);
  // Makes this image the card the context opens.
  test::UseImages({dir / "card.img"});
  CSourceBoxCtx ctx(&owner);
  ASSERT_EQ(ctx.LoadDirectory(), 0);
  std::vector<int> ordinals;
  std::vector<int> locks;
  // EntryList holds only the recordings that loaded, in listed order; ordinal is the directory
  // position.
  for (const JobFileEntry* e : ctx.EntryList()) {
    ordinals.push_back(e->ordinal);
    locks.push_back(e->lock);
  }
  // Time order gathered by group: key 1 (slots 0, 2), then key 2 (slots 1, 4).
  EXPECT_EQ(ordinals, (std::vector<int>{0, 2, 1, 4}));
  // Slot 1, third in the list, carries 0x02; slot 3 has no RIFF and is not listed, so its 0x08
  // never shows.
  EXPECT_EQ(locks, (std::vector<int>{0, 0, 0x02, 0}));
  const JobFileEntry& e = *ctx.EntryList()[0];
  // From slot 0's header: 640 by 480 is resolution 2, 30 fps, 60 frames, and its first cluster is
  // 3 + 4096 * 0.
  EXPECT_EQ(e.resolution, 2);
  EXPECT_EQ(e.fps, 30);
  EXPECT_EQ(e.total_frames, 60u);
  EXPECT_EQ(e.unfinished, 0);
  EXPECT_EQ(e.FirstCluster(), 3u);
}

TEST_F(JobContext, DirectoryLoadEdgeCases) {
  struct Case {
    const char* what;
    std::vector<Slot> slots;
    int result;
    size_t listed;
    bool device_open;
  };
  // Each case gives the load's result, how many recordings it lists and whether the device is
  // still open after it; only the X tag aborts with -1 and closes it.
  const Case cases[] = {
      {"first slot tag 0: empty list", {{"\0ICT0001AVI", 0, 1}}, 0, 0, true},
      {"free slots are skipped",
       {{"DICT0001AVI", 0, 1}, {"\xE5ICT0002AVI", 1, 1}, {"PICT0003AVI", 2, 1}},
       0,
       1,
       true},
      {"a recording without RIFF is left out",
       {{"PICT0001AVI", 0, 1, false}, {"PICT0002AVI", 1, 1}},
       0,
       1,
       true},
      {"any other tag aborts and closes the device",
       {{"PICT0001AVI", 0, 1}, {"XICT0002AVI", 1, 1}},
       -1,
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto image = dir / "edge.img";
    // Removed first so MakeCard builds each case's image from nothing.
    std::filesystem::remove(image);
    std::vector<Slot> slots = c.slots;
    MakeCard(image, slots);
    // Slot 0's tag byte is set to zero directly at the start of the data region, where position
    // 0's entry begins.
    if (slots[0].name[0] == '\0') test::PutAt(image, test::DataRegionOf({}), Bytes(1, 0));
    test::UseImages({image});
    CSourceBoxCtx ctx(&owner);
    EXPECT_EQ(ctx.LoadDirectory(), c.result);
    EXPECT_EQ(ctx.EntryList().size(), c.listed);
    EXPECT_EQ(ctx.IsOpen(), c.device_open);
  }
}

TEST_F(JobContext, CardsNotInTheRecordersFormatAreRefused) {
  const auto image = dir / "pc.img";
  MakeCard(image, {{"PICT0001AVI", 0, 1}});
  // Five bytes written at offset 43 of the image are enough for the loader to answer
  // kLoadNotRecorder and leave the device closed.
  test::PutAt(image, 43, "NOTKV", 5);
  test::UseImages({image});
  CSourceBoxCtx ctx(&owner);
  EXPECT_EQ(ctx.LoadDirectory(), CSourceBoxCtx::kLoadNotRecorder);
  EXPECT_FALSE(ctx.IsOpen());
  // No drive behind the source.
  owner.drive = -1;
  EXPECT_EQ(ctx.LoadDirectory(), CSourceBoxCtx::kLoadDevice);
}

TEST_F(JobContext, OnlyTheFirstDigitOfTheDriveNumberCounts) {
  MakeCard(dir / "a.img", {{"PICT0001AVI", 0, 1}});
  MakeCard(dir / "b.img", {{"PICT0001AVI", 0, 1}, {"PICT0002AVI", 1, 1}});
  test::UseImages({dir / "a.img", dir / "b.img"});
  // Goes through the player facade, which parses the source string into the drive number.
  KVCtrl* facade = kv::CreatePlayer();
  MediaPlayCtrl* player = kv::GetMediaPlayer(facade);
  kv::SetSourceType(player, kSourceCard);
  // Only the 1 of 12 counts, so drive 1 is the second image, the one with two recordings.
  kv::SetSource(facade, "car2://12");
  EXPECT_EQ(facade->SourceDriveNumber(), 1);
  EXPECT_EQ(facade->JobContext().LoadDirectory(), 0);
  EXPECT_EQ(facade->JobContext().EntryList().size(), 2u);
  // A folder path gives no drive number.
  kv::SetSource(facade, "/some/folder");
  EXPECT_EQ(facade->SourceDriveNumber(), -1);
  // The player is released before the facade is destroyed.
  kv::ReleaseMediaPlayer(player);
  kv::DestroyPlayer(facade);
}

TEST_F(JobContext, StopOnAnIdleContextLeavesItIdle) {
  CSourceBoxCtx ctx(&owner);
  // Stop with nothing started: afterwards no event, no thread handle, not busy, and Close leaves
  // the device closed.
  ctx.Stop(10000);
  EXPECT_EQ(ctx.Event(), 0);
  EXPECT_FALSE(ctx.HasThreadHandle());
  EXPECT_FALSE(ctx.Busy());
  ctx.Close();
  EXPECT_FALSE(ctx.IsOpen());
}

TEST_F(JobContext, StartFailsWithoutAThreadWhenTheDirectoryCannotLoad) {
  // The X tag in slot 1 makes the directory load fail, so Start returns false, creates no thread
  // and posts no message.
  MakeCard(dir / "card.img", {{"PICT0001AVI", 0, 1}, {"XICT0002AVI", 1, 1}});
  test::UseImages({dir / "card.img"});
  CSourceBoxCtx ctx(&owner);
  JobRecord record = MakeJobRecord(RecordingGroup{0, 1, 0, false, false, 1}, "x");
  // One record, with the unlock kind.
  ctx.SetJob(&record, 1, AVI_EVENT_UNLOCK_BY_GROUP);
  EXPECT_FALSE(ctx.Start());
  EXPECT_FALSE(ctx.HasThreadHandle());
  EXPECT_TRUE(owner.Drain(ctx).empty());
}

TEST_F(JobContext, DeleteOfAnEmptyCardFailsWith8032) {
  // The only slot has no RIFF, so the card lists no recordings.
  MakeCard(dir / "card.img", {{"PICT0001AVI", 0, 1, false}});
  test::UseImages({dir / "card.img"});
  CSourceBoxCtx ctx(&owner);
  // The volume path is this same image, so the job reaches the card.
  ctx.SetVolumePath((dir / "card.img").string());
  JobRecord record = MakeJobRecord(RecordingGroup{0, 1, 0, false, false, 1}, "x");
  ctx.SetJob(&record, 1, AVI_EVENT_DELETE_BY_GROUP);
  ASSERT_TRUE(ctx.Start());
  const auto messages = owner.Drain(ctx);
  EXPECT_EQ(test::Numbers(messages), (std::vector<uint32_t>{kMsgJobFailed}));
  // The failure message carries -9 in lparam.
  EXPECT_EQ(messages[0].lparam, -9);
}

TEST_F(JobContext, AVolumeOutsideTheDriveTableIsNeverOpened) {
  MakeCard(dir / "card.img", {{"PICT0001AVI", 0, 1}});
  test::UseImages({dir / "card.img"});
  CSourceBoxCtx ctx(&owner);
  // Points the job at a file not among the images given to UseImages.
  ctx.SetVolumePath((dir / "elsewhere.img").string());
  test::CreateSparse(dir / "elsewhere.img", 4096);
  JobRecord record = MakeJobRecord(RecordingGroup{0, 1, 0, false, false, 1}, "x");
  ctx.SetJob(&record, 1, AVI_EVENT_DELETE_BY_GROUP);
  // The sector at d + 0x8000, recording 0's first sector, is read before and compared after to
  // show the delete never wrote to the card.
  const Bytes before = test::GetAt(dir / "card.img", test::DataRegionOf({}) + 0x8000, 512);
  ASSERT_TRUE(ctx.Start());
  EXPECT_EQ(test::Numbers(owner.Drain(ctx)), (std::vector<uint32_t>{kMsgJobFailed}));
  EXPECT_EQ(test::GetAt(dir / "card.img", test::DataRegionOf({}) + 0x8000, 512), before);
}

// A KML export over many groups: messages in order, and a stop in the middle ends the job after
// the group in hand, leaving every file it began complete.
TEST_F(JobContext, MessagesArriveInOrderAndACancelLeavesCompleteFiles) {
  // With reads_card false the recordings' GPS records are taken from the owner's ReadRecordingGps,
  // by list index.
  owner.reads_card = false;
  owner.list_kind = 1;
  GpsRecord fix{};
  // Status B with 33.8688 S and 151.2093 E is written as 151.209300,-33.868800,30, the line
  // counted at the end.
  fix.status = 'B';
  fix.lat_whole = 33;
  fix.lat_fraction = 8688;
  fix.lat_digits = 4;
  fix.lat_hemisphere = 'S';
  fix.lon_whole = 151;
  fix.lon_fraction = 2093;
  fix.lon_digits = 4;
  fix.lon_hemisphere = 'E';
  // Indices 0 to 19 each hold three identical GPS records.
  for (int i = 0; i < 20; ++i)
    owner.gps[i] = std::vector<GpsRecord>(3, fix);
  CSourceBoxCtx ctx(&owner);
  // Reading index 4, the first of group 2, requests a stop from the job's own thread.
  owner.on_read = [&](int32_t index) {
    if (index == 4) ctx.RequestStop();
  };
  std::vector<JobRecord> records;
  for (int g = 0; g < 10; ++g) {
    // Group g takes the two recordings from index 2 g; each output is named g0, g1 and so on, with
    // .kml added by the job.
    records.push_back(MakeJobRecord(RecordingGroup{2 * g, 2, 0, false, false, 1},
                                    (dir / std::string("g").append(std::to_string(g))).string()));
  }
  ctx.SetJob(records.data(), 10, AVI_EVENT_KML_BY_GROUP);
  ASSERT_TRUE(ctx.Start());
  // Drain collects messages until the context is no longer busy.
  const auto messages = owner.Drain(ctx);
  // Start, groups 0, 1 and 2 (cut after its first recording), then the end.
  EXPECT_EQ(test::Numbers(messages),
            (std::vector<uint32_t>{kMsgJobProgress, kMsgJobProgress, kMsgJobProgress,
                                   kMsgJobProgress, kMsgJobFinished}));
  for (int g = 0; g < 3; ++g)
    EXPECT_TRUE(
        std::filesystem::exists(dir / std::string("g").append(std::to_string(g)).append(".kml")))
        << g;
  // Group 3 is never begun.
  EXPECT_FALSE(std::filesystem::exists(dir / "g3.kml"));
  if (test::HaveProgram("xmllint")) {
    EXPECT_EQ(test::RunCommand("xmllint --noout " + test::ShellQuote((dir / "g2.kml").string()))
                  .exit_code,
              0);
  }
  // Group 2 holds the fixes of its first recording only.
  const std::string text = test::ReadFileText(dir / "g2.kml");
  size_t lines = 0;
  // Each occurrence of the point line is one GPS record written.
  for (size_t at = text.find("151.209300,-33.868800,30"); at != std::string::npos;
       at = text.find("151.209300,-33.868800,30", at + 1))
    ++lines;
  // Three lines: only recording 4 was read before the stop took effect, and the file was still
  // closed whole.
  EXPECT_EQ(lines, 3u);
  // Event is 0 again once the thread has ended.
  EXPECT_EQ(ctx.Event(), 0);
}

}  // namespace
}  // namespace trackette
