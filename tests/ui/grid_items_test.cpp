// The grid item table, the grouping rule and the group-list texts, on recording lists built in
// memory; the expected values are worked out by hand from the recorder's timing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "ui/grid/grid_items.h"

namespace trackette {
namespace {

// One recording to turn into a card entry; the defaults give 30 fps, no lock, no damage, group key
// 1, resolution code 1 and 10 MiB.
struct Rec {
  const char* start;  // "HH:MM:SS" on 2024-05-17, or "+N" seconds after the previous start
  uint32_t frames;
  uint8_t fps = 30;
  uint8_t lock = 0;
  uint8_t damaged = 0;
  uint8_t key = 1;
  uint8_t resolution = 1;
  uint16_t mib = 10;
};

std::time_t Clock(int h, int m, int s) {
  const uint8_t stamp[6] = {
      24, 5, 17, static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s)};
  return StampToTime(stamp);
}

// Slots count up from 0 in list order, and a "+N" start is taken from the previous record's start,
// not its end: "+61" after 1799 frames lands 2 seconds after the 59 whole seconds it covers.
std::vector<KVFileInfo> Entries(const std::vector<Rec>& recs) {
  std::vector<KVFileInfo> out;
  std::time_t previous = 0;
  uint8_t slot = 0;
  for (const Rec& r : recs) {
    std::time_t t = 0;
    if (r.start[0] == '+') {
      t = previous + std::stoi(r.start + 1);
    } else {
      int h = 0, m = 0, s = 0;
      std::sscanf(r.start, "%d:%d:%d", &h, &m, &s);
      t = Clock(h, m, s);
    }
    previous = t;
    KVFileInfo info{};
    const DateTimeStamp stamp = TimeToStamp(t);
    std::memcpy(info.start, stamp.data(), 6);
    info.total_frames = r.frames;
    info.fps = r.fps;
    info.lock_flags = r.lock;
    info.damaged = r.damaged;
    info.group_key = r.key;
    info.resolution = r.resolution;
    info.size_mib = r.mib;
    info.slot = slot++;
    out.push_back(info);
  }
  return out;
}

// The items are packed: their fields are read by value, never bound to references.
template <class T>
T V(T value) {
  return value;
}

// Lists the zero-based group of every item, in order, for comparison with the expected lists.
std::vector<int> Groups(const GridBuild& b) {
  std::vector<int> g;
  for (const GridItem& i : b.items)
    g.push_back(V(i.group));
  return g;
}

struct GroupingCase {
  const char* name;
  std::vector<Rec> recs;
  std::vector<int> groups;
};

// The cases bear out this rule: a record ends at its start plus whole seconds of frames, and the
// gap is the next start minus that end, one less when the end had a fraction. 1800 frames from
// 10:00:00 end at 10:01:00, so 10:01:02 is gap 2 and joins; 1740 frames then end at 10:02:00, and
// 10:02:04 is gap 4, which opens. Gap 3 opens too; a negative gap joins.
TEST(GridItems, GroupingRule) {
  const std::vector<GroupingCase> cases = {
      {"gaps of 2 and 4 seconds",
       {{"10:00:00", 1800}, {"10:01:02", 1740}, {"10:02:04", 1680}},
       {0, 0, 1}},
      {"1799 frames: the fraction lowers the gap by a second",
       {{"10:00:00", 1799}, {"+61", 1800}},
       {0, 0}},
      {"whole seconds and a gap of 3 opens a group", {{"10:00:00", 1800}, {"+63", 300}}, {0, 1}},
      {"a locked recording between unlocked ones",
       {{"10:00:00", 300}, {"+11", 300, 30, 0x02}, {"+11", 300}},
       {0, 1, 2}},
      {"lock bit 0x08 counts, other bits do not",
       {{"10:00:00", 300, 30, 0x01}, {"+10", 300, 30, 0x08}, {"+10", 300, 30, 0x0A}},
       {0, 1, 1}},
      {"a damaged recording opens a group even at gap 0",
       {{"10:00:00", 300}, {"+10", 300, 30, 0, 1}, {"+10", 300}},
       {0, 1, 1}},
      {"a group key change opens a group", {{"10:00:00", 300}, {"+10", 300, 30, 0, 0, 2}}, {0, 1}},
      {"an overlap (negative gap) joins", {{"10:00:00", 300}, {"+5", 300}}, {0, 0}},
      {"a frame rate of 0 counts as no frames", {{"10:00:00", 300, 0}, {"+2", 300}}, {0, 0}},
  };
  // A change of lock state (bit 0x02 or 0x08), a damaged record or a new group key opens a group
  // whatever the gap; the record after a damaged one can still join it.
  for (const GroupingCase& c : cases) {
    const GridBuild b = BuildGridItems(Entries(c.recs), GroupSuffixes());
    EXPECT_EQ(Groups(b), c.groups) << c.name;
    // Groups are numbered densely from 0, so the last expected number plus one is the group count.
    ASSERT_EQ(b.groups.size(), static_cast<size_t>(c.groups.back() + 1)) << c.name;
    // Opening indices: the own index of every record that opens a later group.
    for (size_t i = 0; i < b.items.size(); ++i) {
      const bool opens = i > 0 && c.groups[i] != c.groups[i - 1];
      EXPECT_EQ(V(b.items[i].opening_index), opens ? static_cast<int>(i) : 0) << c.name << " " << i;
    }
  }
}

TEST(GridItems, TimesAndShownStarts) {
  // 1799 frames: 59 whole seconds and a fraction; the next one 61 s later joins. A joiner whose
  // own fraction is 0.1 or more starts a second after the previous shown end.
  const GridBuild b = BuildGridItems(
      Entries({{"10:00:00", 1799}, {"+61", 1800}, {"+60", 1795}, {"+60", 30}}), GroupSuffixes());
  const int64_t t0 = Clock(10, 0, 0);
  ASSERT_EQ(b.items.size(), 4u);
  EXPECT_EQ(V(b.items[0].start), t0);
  EXPECT_EQ(V(b.items[0].end), t0 + 59);
  EXPECT_NEAR(V(b.items[0].fraction), 29.0 / 30.0, 1e-9);
  // Shown times chain from the previous shown end, not from each record's own start: item 1 starts
  // at t0 + 61 but is shown from t0 + 59.
  EXPECT_EQ(V(b.items[0].shown_start), t0);
  EXPECT_EQ(V(b.items[0].shown_end), t0 + 59);
  EXPECT_EQ(V(b.items[1].shown_start), t0 + 59);  // own fraction 0
  EXPECT_EQ(V(b.items[1].shown_end), t0 + 119);
  EXPECT_EQ(V(b.items[2].shown_start), t0 + 120);  // 1795 / 30 = 59.83: one second later
  EXPECT_EQ(V(b.items[2].shown_end), t0 + 179);
  EXPECT_EQ(V(b.items[3].group), 0);  // gap 181 - 180 - 1 = 0
  EXPECT_EQ(V(b.items[3].shown_start), t0 + 179);
  // The duration counts whole seconds only: 1795 frames give 59, not 59.83.
  EXPECT_DOUBLE_EQ(V(b.items[2].duration), 59);
  EXPECT_EQ(V(b.items[1].slot), 1);
}

TEST(GridItems, GroupRowTexts) {
  GroupSuffixes suffixes;
  suffixes.locked = " -L";
  suffixes.damaged = " -D";
  // The first two records abut at gap 0 and join; the 0x08 lock, the damaged record, key 2 and key
  // 3 each open a group, giving five rows.
  const GridBuild b = BuildGridItems(Entries({
                                         {"10:00:00", 1800, 30, 0, 0, 1, 1, 12},
                                         {"+60", 1800, 30, 0, 0, 1, 1, 13},
                                         {"+70", 300, 30, 0x08, 0, 1, 7, 3},
                                         {"+10", 0, 30, 0, 1, 1, 8, 0},
                                         {"+30", 2700000, 30, 0, 0, 2, 5, 500},
                                         {"+90000", 300, 30, 0, 0, 3, 9, 4},
                                     }),
                                     suffixes);
  struct Expect {
    const char* id;
    int image;
    const char* resolution;
    const char* start;
    const char* length;
    const char* size;
    int first;
    int count;
  };
  // Group 1 adds 12 + 13 MiB and spans 10:00:00 to 10:02:00. The 0-frame damaged group still shows
  // 1 MB; 2700000 frames at 30 fps is 90000 s, shown as 25:00:00 without wrapping, and 90000 s
  // later falls on the next day. Resolutions come from codes 7, 8, 5 and 9.
  const std::vector<Expect> expected = {
      {"001", kImageNone, "720H", "2024/05/17 10:00:00", "00:02:00", "25 MB", 0, 2},
      {"002 -L", kImageLockedGroup, "", "2024/05/17 10:02:10", "00:00:10", "3 MB", 2, 1},
      {"003 -D", kImageDamaged, "Full HD", "2024/05/17 10:02:20", "00:00:00", "1 MB", 3, 1},
      {"004", kImageNone, "2CH", "2024/05/17 10:02:50", "25:00:00", "500 MB", 4, 1},
      {"005", kImageNone, "2CH", "2024/05/18 11:02:50", "00:00:10", "4 MB", 5, 1},
  };
  ASSERT_EQ(b.groups.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const GroupRow& g = b.groups[i];
    EXPECT_EQ(g.id, expected[i].id) << i;
    EXPECT_EQ(g.image, expected[i].image) << i;
    EXPECT_EQ(g.resolution, expected[i].resolution) << i;
    EXPECT_EQ(g.start, expected[i].start) << i;
    EXPECT_EQ(g.length, expected[i].length) << i;
    EXPECT_EQ(g.size, expected[i].size) << i;
    EXPECT_EQ(g.first, expected[i].first) << i;
    EXPECT_EQ(g.count, expected[i].count) << i;
  }
}

// Codes 5 and 9 both give 2CH; 0, 7 and anything from 10 up give an empty text.
TEST(GridItems, ResolutionTexts) {
  const std::vector<std::pair<int, const char*>> cases = {
      {0, ""},     {1, "720H"}, {2, "VGA"},     {3, "NTSC"}, {4, "PAL"}, {5, "2CH"},
      {6, "WVGA"}, {7, ""},     {8, "Full HD"}, {9, "2CH"},  {10, ""},   {255, ""}};
  for (const auto& [code, text] : cases)
    EXPECT_EQ(ResolutionText(static_cast<uint8_t>(code)), text) << code;
}

// 10-second records at +10 abut and join, while +30 and +60 leave gaps of 20 and 50 and open
// groups, so groups start at records 0, 2 and 4.
TEST(GridItems, GroupFirstRecordingFollowsOpeningIndices) {
  const GridBuild b = BuildGridItems(
      Entries({{"10:00:00", 300}, {"+10", 300}, {"+30", 300}, {"+10", 300}, {"+60", 300}}),
      GroupSuffixes());
  EXPECT_EQ(GroupFirstRecording(b.items, 0), 0);
  EXPECT_EQ(GroupFirstRecording(b.items, 1), 2);
  EXPECT_EQ(GroupFirstRecording(b.items, 2), 4);
  // A row past the last group, a negative row or an empty item list each give -1.
  EXPECT_EQ(GroupFirstRecording(b.items, 3), -1);
  EXPECT_EQ(GroupFirstRecording(b.items, -1), -1);
  EXPECT_EQ(GroupFirstRecording({}, 0), -1);
}

// Widens each byte to one UTF-16 unit, enough for the ASCII paths here.
std::u16string U16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

std::u16string PathOf(const JobRecord& r) {
  return std::u16string(r.output_path);
}

TEST(GridItems, JobRecordsOfCheckedRows) {
  // Groups: [0,1] from 10:00:00, [2] locked from 10:02:10, [3,4] from 10:05:00 (shown start of
  // the group's first recording), [5] from 11:00:00.
  std::vector<KVFileInfo> entries = Entries({{"10:00:00", 1800},
                                             {"+60", 300},
                                             {"+70", 600, 30, 0x02},
                                             {"10:05:00", 900},
                                             {"+30", 900},
                                             {"11:00:00", 300}});
  // Slots moved off their list positions show that a record's ordinal is the slot of its group's
  // first recording.
  entries[2].slot = 40;
  entries[3].slot = 17;
  const GridBuild b = BuildGridItems(entries, GroupSuffixes());
  ASSERT_EQ(b.groups.size(), 4u);
  double progress = 0;
  // Row 9 names no group and is passed over, leaving two records.
  const std::vector<JobRecord> records =
      JobRecordsForRows(b, {1, 2, 9}, U16("/backup/"), &progress);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].first, 2);
  EXPECT_EQ(records[0].count, 1);
  EXPECT_EQ(records[0].ordinal, 40);
  EXPECT_EQ(PathOf(records[0]), U16("/backup/G2024-05-17-10-02-10"));
  EXPECT_EQ(records[1].first, 3);
  EXPECT_EQ(records[1].count, 2);
  EXPECT_EQ(records[1].ordinal, 17);
  EXPECT_EQ(PathOf(records[1]), U16("/backup/G2024-05-17-10-05-00"));
  for (const JobRecord& r : records) {
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.title[0], '\0');
  }
  // Progress sums the seconds of the chosen groups: 600 frames in row 1 give 20, and 900 plus 900
  // frames in row 2 give 30 + 30.
  EXPECT_DOUBLE_EQ(progress, 20 + 30 + 30);

  // A folder too long for the record leaves the group out rather than cutting its path.
  const std::u16string long_folder(250, u'a');
  // The call also takes a null progress pointer.
  EXPECT_TRUE(JobRecordsForRows(b, {0}, long_folder, nullptr).empty());
}

}  // namespace
}  // namespace trackette
