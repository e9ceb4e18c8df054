// Jobs on a card whose device fails a read or a write at a chosen sector: the job ends with the
// stated messages, writes nothing after the failure, closes the device, and the card still lists.
#include <gtest/gtest.h>

#include <cstdlib>

#include "card/qdisk_system.h"
#include "jobs/job_fixture.h"
#include "jobs/job_records.h"

namespace trackette {
namespace {

using test::Bytes;

// The job context over a device that fails one kind of transfer touching one sector.
class FailingCtx : public CSourceBoxCtx {
 public:
  using CSourceBoxCtx::CSourceBoxCtx;
  // Closes the device before the base part of the context is destroyed.
  ~FailingCtx() override { Close(); }

  bool ReadAt(uint64_t address, void* buffer, uint32_t count) override {
    // Fails only once armed, only for reads, and only for a transfer covering the chosen sector.
    if (armed && fail_read && Touches(address, count)) return false;
    return CSourceBoxCtx::ReadAt(address, buffer, count);
  }
  bool WriteAt(uint64_t address, const void* buffer, uint32_t count) override {
    // Every write is recorded, the failing one too, so failed_write equals the number of writes
    // only when none followed it.
    writes.push_back(address);
    if (armed && !fail_read && Touches(address, count)) {
      failed_write = static_cast<int>(writes.size());
      return false;
    }
    return CSourceBoxCtx::WriteAt(address, buffer, count);
  }

  // Set after LoadDirectory so the directory load itself never fails.
  bool armed = false;  // after the directory load
  bool fail_read = false;
  // A byte address on a sector boundary, compared with each transfer's byte range.
  uint64_t sector = ~0ull;
  std::vector<uint64_t> writes;
  int failed_write = 0;  // 1-based number of the write that failed

 private:
  bool Touches(uint64_t address, uint32_t count) const {
    // from is address rounded down to 512; a transfer of 24 bytes at 1000 gives from 512 and so
    // touches sector 512.
    const uint64_t from = address / 512 * 512;
    return sector >= from && sector < address + count;
  }
};

class JobFaults : public testing::Test {
 protected:
  void SetUp() override {
    sim::SimCardScenario sc = test::SmallScenario();
    // One-second recordings in one group of two; the second has its power cut, and slot 0 gets
    // lock byte 0x02.
    sc.base.seconds = 1;
    sc.groups = {2};
    sc.power_cut = {1};
    sc.locks = {{0, 0x02}};
    std::vector<sim::SimCardRecording> recordings;
    std::string error;
    ASSERT_TRUE(sim::BuildSimCardRecordings(sc, &recordings, &error)) << error;
    ASSERT_TRUE(test::WriteCard(recordings, Image(), &card));
    test::UseImages({Image()});
    // A copy restored before each case, so every case starts from the same card.
    test::CopySparse(Image(), dir / "before.img");
  }
  std::filesystem::path Image() const { return dir / "card.img"; }
  uint64_t Start(uint32_t slot) const { return test::SlotStart(card, Image(), slot); }

  // The card lists as before through the player's card file system.
  size_t ListedRecordings() {
    QDiskSystem disk;
    // Lists through QDiskSystem as drive D and counts the entries whose first cluster, read from
    // the image directly, starts with RIFF.
    if (disk.Init('D') != 0) return 0;
    size_t n = 0;
    for (const DirFileEntry& e : disk.Entries()) {
      const Bytes head =
          test::GetAt(Image(), card.data_region + (uint64_t{FirstCluster(e)} - 2) * 0x8000, 4);
      if (head == Bytes{'R', 'I', 'F', 'F'}) ++n;
    }
    return n;
  }

  test::TempDir dir;
  sim::SimCardResult card;
  test::FakeOwner owner;
};

TEST_F(JobFaults, EachFailureEndsTheJobAsStatedAndWritesNothingAfterIt) {
  struct Case {
    const char* what;
    int32_t kind;
    bool fail_read;
    uint64_t sector;
    std::vector<uint32_t> messages;
  };
  // Byte address of the lock map sector used by the delete and unlock cases.
  const uint64_t lock_map = card.data_region + 8192;
  const uint64_t cut = Start(1);
  // The cut recording's index lies at the 32-bit offset stored at byte 504, counted from byte 500.
  const uint64_t cut_index = cut + 500 + LoadLE32(test::GetAt(Image(), cut + 504, 4).data());
  const Case cases[] = {
      {"repair: header read",
       AVI_EVENT_REPAIR_BY_GROUP,
       true,
       cut,
       {kMsgJobProgress, kMsgJobFailed}},
      {"repair: index write",
       AVI_EVENT_REPAIR_BY_GROUP,
       false,
       cut_index,
       {kMsgJobProgress, kMsgJobFailed}},
      {"delete: lock map read", AVI_EVENT_DELETE_BY_GROUP, true, lock_map, {kMsgJobFailed}},
      {"delete: lock map write",
       AVI_EVENT_DELETE_BY_GROUP,
       false,
       lock_map,
       {kMsgJobFinished, kMsgJobFailed}},
      {"delete: second recording's first sector",
       AVI_EVENT_DELETE_BY_GROUP,
       false,
       cut,
       {kMsgJobProgress, kMsgJobFailed}},
      {"unlock: lock map write",
       AVI_EVENT_UNLOCK_BY_GROUP,
       false,
       lock_map,
       {kMsgJobFinished, kMsgJobFailed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CopySparse(dir / "before.img", Image());
    FailingCtx ctx(&owner);
    ctx.SetVolumePath(Image().string());
    ctx.fail_read = c.fail_read;
    ctx.sector = c.sector;
    // Delete and unlock take the group; the repair the cut recording.
    JobRecord record = c.kind == AVI_EVENT_REPAIR_BY_GROUP
                           ? MakeJobRecord(RecordingGroup{1, 1, 1, false, false, 1}, "x")
                           : MakeJobRecord(RecordingGroup{0, 2, 0, true, false, 1}, "x");
    // The directory loads while unarmed.
    ASSERT_EQ(ctx.LoadDirectory(), 0);
    ctx.armed = true;
    ctx.SetJob(&record, 1, c.kind);
    ASSERT_TRUE(ctx.Start());
    EXPECT_EQ(test::Numbers(owner.Drain(ctx)), c.messages);
    // After a failed write no further write may follow.
    if (!c.fail_read) {
      EXPECT_EQ(ctx.failed_write, static_cast<int>(ctx.writes.size()))
          << "a write after the failure";
    }
    EXPECT_FALSE(ctx.IsOpen()) << "the device is closed after a failure";
    // Only the delete failing at the second recording's first sector ends with one recording
    // listed; every other case leaves both.
    EXPECT_EQ(ListedRecordings(),
              c.what == std::string("delete: second recording's first sector") ? 1u : 2u);
  }
}

}  // namespace
}  // namespace trackette
