// The recording grid, the job requests and the command line's card listing group one card's
// recordings the same way, on a card whose recordings exercise every reason to open a group.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "engine/kv.h"
#include "engine/recording_sensors.h"
#include "format/recording_groups.h"
#include "jobs/job_fixture.h"
#include "platform/sound_device.h"
#include "ui/grid/grid_items.h"
#include "ui/list_events_cache.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;

struct Placed {
  uint32_t slot;
  uint8_t minute, second;
  uint8_t key;
  uint8_t lock = 0;
  bool power_cut = false;
};

// Slot -> group number as worked out by hand from the rule.
const std::map<uint32_t, int> kExpectedGroups = {
    {0, 1},  {1, 1},   // back to back
    {2, 2},            // 8 s gap
    {3, 3},  {4, 3},   // a damaged recording opens a group; the next one joins it
    {5, 4},            // key change
    {6, 5},  {7, 5},   // lock change, then a joining locked one
    {8, 6},  {10, 6},  // interleaved keys 3 and 4: the player gathers key 3 first
    {9, 7},  {11, 7},  // then key 4
    {12, 8}, {13, 9},  // one key, minutes apart
};

class GroupingAgreement : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    const std::vector<Placed> placed = {
        {0, 0, 0, 1},  {1, 0, 1, 1},   {2, 0, 10, 1},       {3, 0, 11, 1, 0, true},
        {4, 0, 12, 1}, {5, 0, 13, 2},  {6, 0, 14, 2, 0x08}, {7, 0, 15, 2, 0x02},
        {8, 0, 30, 3}, {9, 0, 31, 4},  {10, 0, 32, 3},      {11, 0, 33, 4},
        {12, 1, 0, 5}, {13, 20, 0, 5},
    };
    std::vector<sim::SimCardRecording> recordings;
    for (const Placed& p : placed) {
      sim::SimCardRecording r;
      r.slot = p.slot;
      r.options = test::SmallScenario().base;
      r.options.seconds = 1;
      r.options.start = {24, 5, 17, 8, p.minute, p.second};
      r.options.group_key = p.key;
      r.options.seed = p.slot + 1;
      r.lock_flags = p.lock;
      r.power_cut = p.power_cut;
      recordings.push_back(r);
    }
    ASSERT_TRUE(test::WriteCard(recordings, Image(), &card));
    ASSERT_EQ(cards.Open(Image()), 14);
  }

  fs::path Image() const { return dir / "card.img"; }

  test::TempDir dir;
  sim::SimCardResult card;
  test::CardPlayer cards;
  MediaPlayCtrl*& player = cards.player;
};

TEST_F(GroupingAgreement, GridJobsAndCardListNameTheSameGroups) {
  const std::vector<KVFileInfo>& entries = player->Entries();

  // The grid's group rows.
  std::map<uint32_t, int> grid;
  const GridBuild build = BuildGridItems(entries, GroupSuffixes());
  for (size_t row = 0; row < build.groups.size(); ++row) {
    const int first = GroupFirstRecording(build.items, static_cast<int>(row));
    ASSERT_EQ(first, build.groups[row].first);
    for (int i = first; i < first + build.groups[row].count; ++i)
      grid[entries[static_cast<size_t>(i)].slot] = static_cast<int>(row) + 1;
  }
  EXPECT_EQ(grid, kExpectedGroups);

  // The groups the jobs and the command line's --groups take.
  std::map<uint32_t, int> jobs;
  const std::vector<RecordingGroup> groups = GroupRecordingList(entries);
  for (size_t g = 0; g < groups.size(); ++g) {
    for (int i = groups[g].first; i < groups[g].first + groups[g].count; ++i)
      jobs[entries[static_cast<size_t>(i)].slot] = static_cast<int>(g) + 1;
  }
  EXPECT_EQ(jobs, kExpectedGroups);

  // The grid's job records name the same first recordings and counts.
  std::vector<int> rows;
  for (size_t g = 0; g < groups.size(); ++g)
    rows.push_back(static_cast<int>(g));
  const std::vector<JobRecord> records = JobRecordsForRows(build, rows, u"/backup/", nullptr);
  ASSERT_EQ(records.size(), groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    EXPECT_EQ(records[g].first, groups[g].first);
    EXPECT_EQ(records[g].count, groups[g].count);
    EXPECT_EQ(records[g].ordinal, groups[g].slot);
  }

  // The card listing of the command line, in text and JSON.
  const test::CommandResult listed =
      test::RunCommand(test::CliPath() + " card list --json " + test::ShellQuote(Image()));
  ASSERT_EQ(listed.exit_code, 0);
  std::map<uint32_t, int> cli;
  for (const auto& r : nlohmann::json::parse(listed.out))
    cli[r.at("slot").get<uint32_t>()] = r.at("group").get<int>();
  EXPECT_EQ(cli, kExpectedGroups);
}

// The trips the window works out on a thread of its own, with card readers of their own while the
// player plays the card, are the group list's rows.
TEST_F(GroupingAgreement, TripsReadBesideThePlayerAreTheGroupRows) {
  const std::vector<KVFileInfo>& entries = player->Entries();
  kv::OpenIndex(player, 0);
  kv::Play(player);
  ListEventsResult result;
  const std::atomic<bool> cancelled{false};
  std::thread reader([&] {
    result = SummariseList(ReadListSensorsOnOwnReaders(*player, cancelled), EventThresholds{});
  });
  reader.join();
  kv::Stop(player);

  const GridBuild build = BuildGridItems(entries, GroupSuffixes());
  ASSERT_EQ(result.trips.size(), build.groups.size());
  for (size_t g = 0; g < build.groups.size(); ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(result.trips[g].first, build.groups[g].first);
    EXPECT_EQ(result.trips[g].count, build.groups[g].count);
    EXPECT_EQ(result.trips[g].locked, build.groups[g].locked);
  }
  // The scratch-reader path of the next-event keys reads the same.
  const ListEventsResult same = SummariseList(ReadListSensors(*player), EventThresholds{});
  ASSERT_EQ(same.events.size(), result.events.size());
  for (size_t i = 0; i < same.events.size(); ++i) {
    EXPECT_EQ(same.events[i].recording, result.events[i].recording);
    EXPECT_EQ(same.events[i].frame, result.events[i].frame);
  }
  EXPECT_FALSE(result.events.empty());
}

}  // namespace
}  // namespace trackette
