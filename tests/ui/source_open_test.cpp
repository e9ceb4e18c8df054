// Opening sources in a window around the real player: a simulated card through the source
// dialog, dropped files, the start-up card search, wrong passwords, clicks and double clicks in
// the grid, playing across recordings, and the card pulled out while playing.
// The simulator names a member "slots": it comes before the Qt headers, which define that word.
#include "sim/sim_card.h"
#include "sim/sim_recording.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "card/card_fixture.h"
#include "engine/media_play_ctrl.h"
#include "support/test_support.h"
#include "ui/source_texts.h"
#include "ui/source_window_fixture.h"

namespace trackette {
namespace {

using test::TestSourceWindow;

sim::SimOptions Small(uint8_t minute, uint8_t second, uint8_t key = 1, uint32_t width = 640,
                      uint32_t height = 480) {
  sim::SimOptions o;
  o.width = width;
  o.height = height;
  o.seconds = 3;
  o.quantiser = 24;
  o.start = {24, 5, 17, 10, minute, second};
  o.group_key = key;
  return o;
}

// The day on the card, slot by slot: a gap of 2 s, a gap of 4 s, a recording locked with bit
// 0x02 between unlocked ones at 1-second gaps, one cut by a power loss (damaged, no frames), then
// two with another group key, the second locked with both bits.
std::vector<sim::SimCardRecording> CardDay(uint32_t width = 640, uint32_t height = 480) {
  std::vector<sim::SimCardRecording> r(8);
  const std::vector<std::pair<uint8_t, uint8_t>> starts = {{0, 0},  {0, 5},  {0, 12}, {0, 16},
                                                           {0, 20}, {0, 24}, {1, 0},  {1, 4}};
  for (uint32_t i = 0; i < r.size(); ++i) {
    r[i].slot = i;
    r[i].options = Small(starts[i].first, starts[i].second, i >= 6 ? 2 : 1, width, height);
    r[i].options.seed = 10 + i;
  }
  r[3].lock_flags = 0x02;
  r[5].power_cut = true;
  r[7].lock_flags = 0x0A;
  return r;
}

class SourceOpen : public testing::Test {
 protected:
  void SetUp() override { setenv("XDG_STATE_HOME", m_dir.path().c_str(), 1); }

  void WriteCard(const std::vector<sim::SimCardRecording>& recordings,
                 const std::string& password = "") {
    sim::SimCardOptions options;
    options.recordings = recordings;
    options.password = password;
    std::string error;
    ASSERT_TRUE(sim::WriteSimCard(options, Image(), nullptr, &error)) << error;
    m_table = test::UseImages({Image()});
  }

  std::filesystem::path Image() const { return m_dir / "card.img"; }

  // Opens the card through the dialog: the first drive, an optional password, Open.
  void OpenCardThroughDialog(TestSourceWindow& w, const std::string& password = "") {
    w.dialog_script = [password](CSourcegetDlg& dialog) {
      dialog.DriveList()->setCurrentIndex(0);
      dialog.PasswordEdit()->setText(QString::fromStdString(password));
      dialog.ConfirmButton()->click();
    };
    w.opener->OpenCommand();
  }

  test::TempDir m_dir;
  std::shared_ptr<const DriveTable> m_table;
};

std::string Cell(const TestSourceWindow& w, int row, int column) {
  const QTableWidgetItem* cell = w.grid.item(row, column);
  return cell == nullptr ? std::string() : cell->text().toStdString();
}

TEST_F(SourceOpen, CardThroughTheDialogFillsGridAndGroupList) {
  WriteCard(CardDay());
  TestSourceWindow w;
  OpenCardThroughDialog(w);

  EXPECT_EQ(w.dialog_runs, 1);
  EXPECT_FALSE(w.password_enabled);  // the search found a card without a password
  EXPECT_TRUE(w.boxes.empty()) << w.boxes.front().text.toStdString();
  EXPECT_EQ(w.ui_state, kUiStateCard);
  EXPECT_TRUE(w.opener->SourceOpen());
  EXPECT_EQ(w.opener->Selection().card_source, "car2://0");
  EXPECT_EQ(w.opener->Selection().source_name, "Working");
  EXPECT_GE(w.opener->TimeZoneValue(), 0);
  EXPECT_TRUE(w.grid.isEnabled());
  EXPECT_TRUE(w.list.isEnabled());

  // The grid: one row per recording, labelled by group and position, locked and damaged ones
  // marked with their images and colours; the rest of the visible rows empty.
  EXPECT_EQ(w.GridLabels(), (std::vector<std::string>{"G1-1", "G1-2", "G2-1", "G3-1", "G4-1",
                                                      "G5-1", "G6-1", "G7-1"}));
  EXPECT_EQ(Cell(w, 0, 0), "ID");
  EXPECT_EQ(Cell(w, 0, 1), "Date/Time");
  EXPECT_EQ(Cell(w, 1, 1), "        2024/05/17  10:00:00 ");
  EXPECT_EQ(Cell(w, 2, 1), "        2024/05/17  10:00:05 ");
  EXPECT_EQ(Cell(w, 4, 1), " 2024/05/17  10:00:16 ");
  EXPECT_EQ(Cell(w, 6, 1), " 2024/05/17  10:00:24 ");
  EXPECT_EQ(Cell(w, 8, 1), " 2024/05/17  10:01:04 ");
  const std::vector<int> images = {-1, -1, -1, kImageLock02, -1, kImageDamaged, -1, kImageLockBoth};
  for (int r = 1; r <= 8; ++r) {
    EXPECT_EQ(w.grid.CellImage(r, 1), images[static_cast<size_t>(r - 1)]) << r;
    const QColor back = w.grid.item(r, 1)->background().color();
    const QColor expected =
        images[static_cast<size_t>(r - 1)] == kImageDamaged  ? QColor(255, 204, 204)
        : images[static_cast<size_t>(r - 1)] >= kImageLock02 ? QColor(255, 255, 204)
                                                             : QColor(255, 255, 255);
    EXPECT_EQ(back, expected) << r;
  }
  ASSERT_EQ(w.grid.rowCount(), 11);  // the visible rows of a grid 10 rows high
  EXPECT_EQ(Cell(w, 9, 0), "");
  EXPECT_EQ(Cell(w, 10, 1), "");

  // The group list: ids, resolutions, starts, lengths and sizes.
  const std::vector<KVFileInfo>& entries = w.Player()->Entries();
  ASSERT_EQ(entries.size(), 8u);
  auto mib = [&](size_t i) { return std::to_string(entries[i].size_mib); };
  const std::string size01 = std::to_string(entries[0].size_mib + entries[1].size_mib) + " MB";
  struct Row {
    std::string id, resolution, start, length, size;
    int image;
  };
  const std::vector<Row> expected = {
      {"001", "VGA", "2024/05/17 10:00:00", "00:00:08", size01, kImageNone},
      {"002", "VGA", "2024/05/17 10:00:12", "00:00:03", mib(2) + " MB", kImageNone},
      {"003 -Locked", "VGA", "2024/05/17 10:00:16", "00:00:03", mib(3) + " MB", kImageLockedGroup},
      {"004", "VGA", "2024/05/17 10:00:20", "00:00:03", mib(4) + " MB", kImageNone},
      {"005 -Damaged", "VGA", "2024/05/17 10:00:24", "00:00:00", "1 MB", kImageDamaged},
      {"006", "VGA", "2024/05/17 10:01:00", "00:00:03", mib(6) + " MB", kImageNone},
      {"007 -Locked", "VGA", "2024/05/17 10:01:04", "00:00:03", mib(7) + " MB", kImageLockedGroup},
  };
  ASSERT_EQ(w.list.topLevelItemCount(), static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const QTreeWidgetItem* item = w.list.topLevelItem(static_cast<int>(i));
    EXPECT_EQ(item->text(0).toStdString(), expected[i].id) << i;
    EXPECT_EQ(item->text(1).toStdString(), expected[i].resolution) << i;
    EXPECT_EQ(item->text(2).toStdString(), expected[i].start) << i;
    EXPECT_EQ(item->text(3).toStdString(), expected[i].length) << i;
    EXPECT_EQ(item->text(4).toStdString(), expected[i].size) << i;
    EXPECT_EQ(w.list.CellImage(static_cast<int>(i)), expected[i].image) << i;
  }
  EXPECT_GT(entries[0].size_mib, 0);

  // Checking rows 2 and 3 of the group list gives one job record per group.
  w.list.SetRowChecked(1, true);
  w.list.SetRowChecked(2, true);
  double seconds = 0;
  const std::vector<JobRecord> jobs = w.browser->CheckedJobRecords(u"/backup/", &seconds);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].first, 2);
  EXPECT_EQ(jobs[0].count, 1);
  EXPECT_EQ(jobs[0].ordinal, 2);
  EXPECT_EQ(std::u16string(jobs[0].output_path), u"/backup/G2024-05-17-10-00-12");
  EXPECT_EQ(jobs[1].first, 3);
  EXPECT_EQ(jobs[1].count, 1);
  EXPECT_EQ(jobs[1].ordinal, 3);
  EXPECT_EQ(std::u16string(jobs[1].output_path), u"/backup/G2024-05-17-10-00-16");
  EXPECT_EQ(jobs[1].title[0], '\0');
  EXPECT_DOUBLE_EQ(seconds, 6);
}

TEST_F(SourceOpen, WrongPasswordShows321AndLeavesTheWindowEmpty) {
  std::vector<sim::SimCardRecording> day = CardDay(160, 120);
  day.resize(2);
  WriteCard(day, "secret");
  TestSourceWindow w;
  OpenCardThroughDialog(w, "guess");
  EXPECT_TRUE(w.password_enabled);  // no card opened without a password
  ASSERT_EQ(w.BoxIds(), std::vector<int>{text_id::kWrongPassword});
  EXPECT_EQ(w.boxes[0].text.toStdString(), "Wrong password !!\"");
  EXPECT_EQ(w.ui_state, kUiStateOpening);
  EXPECT_TRUE(w.open_enabled);
  EXPECT_FALSE(w.opener->SourceOpen());
  EXPECT_TRUE(w.GridLabels().empty());
  EXPECT_EQ(w.list.topLevelItemCount(), 0);

  // The right password opens it.
  w.boxes.clear();
  OpenCardThroughDialog(w, "secret");
  EXPECT_TRUE(w.boxes.empty());
  EXPECT_EQ(w.GridLabels(), (std::vector<std::string>{"G1-1", "G1-2"}));
  EXPECT_EQ(w.ui_state, kUiStateCard);
}

TEST_F(SourceOpen, StartUpOpensACardWithoutPasswordAtOnce) {
  std::vector<sim::SimCardRecording> day = CardDay(160, 120);
  day.resize(3);
  WriteCard(day);
  TestSourceWindow w;
  EXPECT_TRUE(w.opener->OpenCardAtStart());
  EXPECT_EQ(w.dialog_runs, 0);
  EXPECT_EQ(w.ui_state, kUiStateCard);
  EXPECT_EQ(w.GridLabels(), (std::vector<std::string>{"G1-1", "G1-2", "G2-1"}));
  EXPECT_EQ(w.opener->Selection().volume_path, "\\\\.\\D:");
}

TEST_F(SourceOpen, StartUpPassesOverACardWithAPassword) {
  std::vector<sim::SimCardRecording> day = CardDay(160, 120);
  day.resize(1);
  WriteCard(day, "secret");
  TestSourceWindow w;
  EXPECT_FALSE(w.opener->OpenCardAtStart());
  EXPECT_FALSE(w.opener->SourceOpen());
  EXPECT_TRUE(w.boxes.empty());
  EXPECT_TRUE(w.GridLabels().empty());
}

TEST_F(SourceOpen, DroppedFilesOpenAsAListWithoutTheDialogEvenWithACardOpen) {
  std::vector<sim::SimCardRecording> day = CardDay(160, 120);
  day.resize(2);
  WriteCard(day);
  TestSourceWindow w;
  OpenCardThroughDialog(w);
  ASSERT_TRUE(w.opener->SourceOpen());
  ASSERT_EQ(w.Player()->SourceTypeValue(), kSourceCard);

  // Three recordings on the PC, dropped latest first; the earliest with resolution code 7.
  std::vector<std::string> dropped;
  for (int i = 0; i < 3; ++i) {
    sim::SimOptions o = Small(static_cast<uint8_t>(30 - 10 * i), 0, 1, 320, 240);
    o.seconds = 1;
    if (i == 2) o.resolution_code = 7;
    const std::filesystem::path path = m_dir / ("drop" + std::to_string(i) + ".avi");
    std::string error;
    ASSERT_TRUE(sim::WriteSimRecording(o, path, nullptr, &error)) << error;
    dropped.push_back(path.string());
  }
  w.opener->OpenDropped(dropped);
  EXPECT_EQ(w.dialog_runs, 1);  // only the card's
  EXPECT_TRUE(w.boxes.empty());
  EXPECT_EQ(w.opener->Selection().kind, kSourceKindList);
  EXPECT_EQ(w.opener->DropList(), dropped);
  EXPECT_EQ(w.opener->Selection().file_list, dropped);
  EXPECT_EQ(w.ui_state, kUiStateFiles);
  EXPECT_EQ(w.Player()->SourceTypeValue(), kSourcePcFiles);
  EXPECT_EQ(kv::CardFileSystem().OpenFileCount(), 0u);  // the card's recordings are closed
  EXPECT_EQ(w.GridLabels(), (std::vector<std::string>{"G1-1", "G2-1", "G3-1"}));
  EXPECT_EQ(Cell(w, 1, 1), "        2024/05/17  10:10:00 ");
  const std::vector<KVFileInfo>& entries = w.Player()->Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].path, dropped[2]);
  ASSERT_EQ(w.list.topLevelItemCount(), 3);
  EXPECT_EQ(w.list.topLevelItem(0)->text(1).toStdString(), "");  // code 7 has no name
  EXPECT_EQ(w.list.topLevelItem(1)->text(1).toStdString(), "");  // 320 x 240: other
  EXPECT_EQ(w.list.topLevelItem(0)->text(2).toStdString(), "2024/05/17 10:10:00");
}

TEST_F(SourceOpen, ClicksPositionDoubleClicksPlayAndTheSelectionFollowsThePlayer) {
  std::vector<sim::SimCardRecording> day = CardDay(160, 120);
  day.resize(3);  // G1: two recordings 2 s apart, G2 after a 4 s gap
  WriteCard(day);
  TestSourceWindow w;
  OpenCardThroughDialog(w);
  ASSERT_TRUE(w.opener->SourceOpen());
  w.DrainAll();

  // A click on the third row positions the player on the third recording, paused.
  const QRect row3 = w.grid.visualItemRect(w.grid.item(3, 1));
  QTest::mouseClick(w.grid.viewport(), Qt::LeftButton, {}, row3.center());
  EXPECT_EQ(w.browser->CurrentRow(), 3);
  EXPECT_EQ(w.browser->JumpDirectionValue(), kJumpForward);
  EXPECT_EQ(w.browser->JumpDistance(), 2);
  EXPECT_EQ(w.Player()->CurrentIndex(), 2);
  EXPECT_FALSE(kv::IsPlaying(w.Player()));
  EXPECT_TRUE(w.opener->Paused());
  EXPECT_EQ(w.list.FocusedRow(), 1);

  // A click on an empty row below the recordings does nothing.
  const QRect empty = w.grid.visualItemRect(w.grid.item(7, 1));
  QTest::mouseClick(w.grid.viewport(), Qt::LeftButton, {}, empty.center());
  EXPECT_EQ(w.browser->CurrentRow(), 3);
  EXPECT_EQ(w.Player()->CurrentIndex(), 2);

  // Back to the first row; a double click there plays it.
  const QRect row1 = w.grid.visualItemRect(w.grid.item(1, 1));
  QTest::mouseClick(w.grid.viewport(), Qt::LeftButton, {}, row1.center());
  EXPECT_EQ(w.browser->JumpDirectionValue(), kJumpBack);
  EXPECT_EQ(w.Player()->CurrentIndex(), 0);
  QTest::mouseDClick(w.grid.viewport(), Qt::LeftButton, {}, row1.center());
  EXPECT_TRUE(kv::IsPlaying(w.Player()));
  EXPECT_FALSE(w.opener->Paused());

  // Playing on into the second recording moves the grid row; into the third, the group row.
  ASSERT_TRUE(w.Pump(std::chrono::seconds(20),
                     [](const Message& m) { return m.msg == kMsgCurrentEntry && m.lparam == 1; }));
  EXPECT_EQ(w.browser->CurrentRow(), 2);
  EXPECT_EQ(w.grid.currentRow(), 2);
  EXPECT_EQ(w.list.FocusedRow(), 0);
  w.map_states.clear();
  ASSERT_TRUE(w.Pump(std::chrono::seconds(20),
                     [](const Message& m) { return m.msg == kMsgCurrentEntry && m.lparam == 2; }));
  EXPECT_EQ(w.browser->CurrentRow(), 3);
  EXPECT_EQ(w.grid.currentRow(), 3);
  EXPECT_EQ(w.list.FocusedRow(), 1);
  EXPECT_NE(std::find(w.map_states.begin(), w.map_states.end(), "setmark"), w.map_states.end());
  kv::Stop(w.Player());
}

TEST_F(SourceOpen, PullingTheCardOutWhilePlayingResetsTheWindow) {
  std::vector<sim::SimCardRecording> day = CardDay(160, 120);
  day.resize(2);
  day[0].options.seconds = 10;
  day[1].options.start = {24, 5, 17, 10, 0, 10};
  WriteCard(day);
  TestSourceWindow w;
  OpenCardThroughDialog(w);
  ASSERT_TRUE(w.opener->SourceOpen());
  w.opener->PlayPositioned();
  ASSERT_TRUE(kv::IsPlaying(w.Player()));

  std::filesystem::remove(Image());
  ASSERT_TRUE(
      w.Pump(std::chrono::seconds(10), [](const Message& m) { return m.msg == kMsgCardRemoved; }));
  EXPECT_EQ(w.ui_state, kUiStateOpening);
  EXPECT_TRUE(w.open_enabled);
  EXPECT_FALSE(w.opener->SourceOpen());
  EXPECT_TRUE(w.opener->Paused());
  EXPECT_FALSE(kv::IsPlaying(w.Player()));
  EXPECT_TRUE(w.GridLabels().empty());
  EXPECT_EQ(w.list.topLevelItemCount(), 0);
  EXPECT_EQ(w.browser->LastFileIndex(), -1);
  EXPECT_EQ(w.opener->Selection().source_name, "");
  EXPECT_EQ(kv::CardFileSystem().OpenFileCount(), 0u);
}

}  // namespace
}  // namespace trackette
