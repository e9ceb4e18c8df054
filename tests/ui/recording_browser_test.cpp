// Selection upkeep of the grid and the group list against a recording host: jumps, the header
// row, the double-click rule, repeat, group-list clicks and the player moving on.
#include <gtest/gtest.h>

#include <QTest>
#include <cstring>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "ui/grid/grid_widgets.h"
#include "ui/grid/recording_browser.h"

namespace trackette {
namespace {

// Records each call the browser makes, in order, so tests can compare them. RepeatOn reports the
// repeat field, and SwitchRepeatOff clears it and counts the call. JumpToRecording keeps each
// recording index it is given.
struct Host : BrowserHost {
  bool repeat = false;
  int repeat_offs = 0;
  std::vector<int> jumps;
  int plays = 0;
  std::vector<std::string> map;
  int createlines = 0;

  bool RepeatOn() const override { return repeat; }
  void SwitchRepeatOff() override {
    repeat = false;
    ++repeat_offs;
  }
  void JumpToRecording(int index) override { jumps.push_back(index); }
  void PlayPositioned() override { ++plays; }
  void SetMapState(const char* state) override { map.push_back(state); }
  void MapCreateline() override { ++createlines; }
};

// Groups of 2, 1 and 3 recordings.
GridBuild SixRecordings() {
  // Every recording is 300 frames at 30 fps, 10 s long. Starts 0 and 10 abut, 60 stands apart, and
  // 120, 130 and 140 abut, matching the groups of 2, 1 and 3.
  std::vector<KVFileInfo> entries(6);
  const int seconds[6] = {0, 10, 60, 120, 130, 140};
  for (size_t i = 0; i < entries.size(); ++i) {
    const DateTimeStamp stamp = TimeToStamp(1716000000 + seconds[i]);
    std::memcpy(entries[i].start, stamp.data(), 6);
    entries[i].total_frames = 300;
    entries[i].fps = 30;
    entries[i].slot = static_cast<uint8_t>(i);
  }
  return BuildGridItems(entries, GroupSuffixes());
}

struct BrowserTest : testing::Test {
  // host, grid and list are declared before browser, so they are fully built when their addresses
  // are passed here, and they outlive it.
  BrowserTest() : browser(&grid, &list, &host) {
    // The grid's height decides how many rows it builds: here 9 (header, six recordings, two
    // empty), as LoadSetsTheFields checks.
    grid.resize(300, 24 * 8 + 23);
    list.resize(600, 200);
    grid.show();
    list.show();
    browser.Load(SixRecordings());
    browser.SetGridDate();
    // The click tests need this, because Qt sends no mouse events to a disabled widget.
    grid.setEnabled(true);
  }
  // Clicks column 1 of the given grid row; row 0 is the header, so row r is recording r-1.
  void ClickGridRow(int row) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualItemRect(grid.item(row, 1)).center());
  }
  void DoubleClickGridRow(int row) {
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {},
                       grid.visualItemRect(grid.item(row, 1)).center());
  }
  void ClickListRow(int row) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.topLevelItem(row)).center());
  }

  Host host;
  CRecordingGrid grid;
  CGroupList list;
  CRecordingBrowser browser;
};

TEST_F(BrowserTest, LoadSetsTheFields) {
  EXPECT_EQ(browser.RecordingCount(), 6);
  EXPECT_EQ(browser.LastFileIndex(), 5);
  // After loading, the first recording row (row 1) is current. LastFileIndex is count minus one.
  EXPECT_EQ(browser.CurrentRow(), 1);
  ASSERT_EQ(list.topLevelItemCount(), 3);
  EXPECT_EQ(grid.rowCount(), 9);
  browser.Clear();
  EXPECT_EQ(browser.LastFileIndex(), -1);
  EXPECT_EQ(browser.CurrentRow(), 0);
  EXPECT_EQ(list.topLevelItemCount(), 0);
  // Clearing empties the cells but keeps the grid's row count.
  EXPECT_EQ(grid.rowCount(), 9);  // the visible rows, empty
  EXPECT_TRUE(grid.item(1, 0)->text().isEmpty());
}

TEST_F(BrowserTest, CheckGridFileIndxRecordsTheJump) {
  struct Step {
    int row;
    int direction;
    int distance;
    int list_row;
  };
  const std::vector<Step> steps = {
      {4, kJumpForward, 3, 2}, {4, kJumpSame, 0, 2}, {2, kJumpBack, 2, 0}, {3, kJumpForward, 1, 1}};
  for (const Step& s : steps) {
    browser.CheckGridFileIndx(s.row);
    EXPECT_EQ(browser.CurrentRow(), s.row);
    EXPECT_EQ(browser.JumpDirectionValue(), s.direction) << s.row;
    EXPECT_EQ(browser.JumpDistance(), s.distance) << s.row;
    EXPECT_EQ(list.FocusedRow(), s.list_row) << s.row;
    EXPECT_EQ(list.selectedItems().size(), 1) << s.row;
  }
  browser.CheckGridFileIndx(0);  // the header row is no recording
  EXPECT_EQ(browser.CurrentRow(), 3);
}

TEST_F(BrowserTest, AClickJumpsAndSwitchesRepeatOff) {
  host.repeat = true;
  ClickGridRow(5);
  EXPECT_EQ(host.repeat_offs, 1);
  // Row 5 jumps to recording 4, and its group, the third, gets the list focus.
  EXPECT_EQ(host.jumps, std::vector<int>{4});
  EXPECT_EQ(browser.CurrentRow(), 5);
  EXPECT_EQ(list.FocusedRow(), 2);
  EXPECT_EQ(host.createlines, 1);
  EXPECT_TRUE(grid.isEnabled());
  EXPECT_TRUE(list.isEnabled());
}

TEST_F(BrowserTest, HeaderAndEmptyRowsIgnoreClicks) {
  ClickGridRow(0);
  // Neither row 0 nor row 8 maps to a recording, so no jump is made and row 1 stays current.
  ClickGridRow(8);  // below the six recordings
  EXPECT_TRUE(host.jumps.empty());
  EXPECT_EQ(browser.CurrentRow(), 1);
}

TEST_F(BrowserTest, DoubleClickPlaysWhatTheClickPositioned) {
  ClickGridRow(3);
  // The double click plays the recording the first click already jumped to, without a second jump.
  DoubleClickGridRow(3);
  EXPECT_EQ(host.jumps, std::vector<int>{2});
  EXPECT_EQ(host.plays, 1);
  // The click that completes the double click does not jump again ...
  browser.OnGridClick();
  EXPECT_EQ(host.jumps, std::vector<int>{2});
  // ... and a later click does.
  ClickGridRow(2);
  EXPECT_EQ(host.jumps, (std::vector<int>{2, 1}));
}

TEST_F(BrowserTest, ADoubleClickWithoutItsClosingClickDoesNotSwallowTheNextClick) {
  ClickGridRow(3);
  DoubleClickGridRow(3);  // no release arrives
  ClickGridRow(6);
  // Row 6 still jumps to recording 5, so the click the missing release would have swallowed does
  // not carry over.
  EXPECT_EQ(host.jumps, (std::vector<int>{2, 5}));
}

TEST_F(BrowserTest, GroupListClickPositionsOnTheGroupsFirstRecording) {
  host.repeat = true;
  ClickListRow(2);
  EXPECT_EQ(host.repeat_offs, 1);
  // List row 2 is the third group, whose first recording is index 3, shown on grid row 4.
  EXPECT_EQ(host.jumps, std::vector<int>{3});
  EXPECT_EQ(browser.CurrentRow(), 4);
  EXPECT_EQ(grid.currentRow(), 4);
  EXPECT_EQ(list.FocusedRow(), 2);
  ClickListRow(0);
  EXPECT_EQ(host.jumps, (std::vector<int>{3, 0}));
  EXPECT_EQ(browser.JumpDirectionValue(), kJumpBack);
}

TEST_F(BrowserTest, GroupListDoubleClickPlaysAndEnablesTheListLater) {
  ClickListRow(1);
  browser.OnListDoubleClick();
  EXPECT_EQ(host.plays, 1);
  EXPECT_FALSE(list.isEnabled());
  // The list is re-enabled later from the event loop, which qWaitFor keeps running.
  EXPECT_TRUE(QTest::qWaitFor([&] { return list.isEnabled(); }, 2000));
}

TEST_F(BrowserTest, PlayNextMovesRowsAndMarksGroupChanges) {
  // Recording 1 is in the same group as 0, so the map is neither marked nor given a line.
  browser.OnPlayNext(1);
  EXPECT_EQ(browser.CurrentRow(), 2);
  EXPECT_EQ(grid.currentRow(), 2);
  EXPECT_TRUE(host.map.empty());
  EXPECT_EQ(host.createlines, 0);
  // Recording 2 begins the second group: the list focus moves, the map gets "setmark" and one
  // createline.
  browser.OnPlayNext(2);
  EXPECT_EQ(browser.CurrentRow(), 3);
  EXPECT_EQ(list.FocusedRow(), 1);
  EXPECT_EQ(host.map, std::vector<std::string>{"setmark"});
  EXPECT_EQ(host.createlines, 1);
  // Indices outside the list (a stale notice) change nothing.
  browser.OnPlayNext(6);
  // Valid indices are 0 to 5, so 6 and -1 leave row 3 current.
  browser.OnPlayNext(-1);
  EXPECT_EQ(browser.CurrentRow(), 3);
}

TEST_F(BrowserTest, UpdateFileFocusAdvances) {
  browser.UpdateFileFocus(true);
  EXPECT_EQ(browser.CurrentRow(), 2);
  EXPECT_EQ(grid.currentRow(), 2);
  browser.UpdateFileFocus(true);
  EXPECT_EQ(browser.CurrentRow(), 3);
  EXPECT_EQ(list.FocusedRow(), 1);
  EXPECT_EQ(host.map, std::vector<std::string>{"setmark"});
  // False leaves the row where it is.
  browser.UpdateFileFocus(false);
  EXPECT_EQ(browser.CurrentRow(), 3);
}

TEST_F(BrowserTest, ManyRecordingsAllShow) {
  // 300 recordings 10 s apart and 10 s long form one group, so row 300 is G1-300, and the grid
  // grows past its visible height.
  std::vector<KVFileInfo> entries(300);
  for (size_t i = 0; i < entries.size(); ++i) {
    const DateTimeStamp stamp = TimeToStamp(1716000000 + static_cast<std::time_t>(i) * 10);
    std::memcpy(entries[i].start, stamp.data(), 6);
    entries[i].total_frames = 300;
    entries[i].fps = 30;
  }
  browser.Load(BuildGridItems(entries, GroupSuffixes()));
  browser.SetGridDate();
  ASSERT_EQ(grid.rowCount(), 301);
  EXPECT_EQ(grid.item(300, 0)->text(), "G1-300");
  browser.OnPlayNext(299);
  EXPECT_EQ(browser.CurrentRow(), 300);
}

}  // namespace
}  // namespace trackette
