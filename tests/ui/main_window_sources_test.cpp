// The main window with its recording grid and group list on simulator data: a card opened with
// the Open button through the source dialog, dropped files, the card found at start, a double
// click that plays, the selection following the player, and the card pulled out while playing.
// The simulator names a member "slots": it comes before the Qt headers, which define that word.
#include "sim/sim_card.h"
#include "sim/sim_recording.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "card/card_fixture.h"
#include "engine/kv.h"
#include "support/test_support.h"
#include "ui/command_availability.h"
#include "ui/grid/grid_widgets.h"
#include "ui/grid/recording_browser.h"
#include "ui/main_window.h"
#include "ui/panels/bitmap_slider.h"
#include "ui/panels/video_pane.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_button.h"
#include "ui/source/source_dialog.h"
#include "ui/source/source_opener.h"
#include "ui/ui_fixtures.h"

namespace trackette {
namespace {

// A three-second, 160x120 card recording starting at 10:00:second, with a seed of 20 + slot and
// `lock` as its lock flags.
sim::SimCardRecording Recording(uint32_t slot, uint8_t second, uint8_t lock = 0) {
  sim::SimCardRecording r;
  r.slot = slot;
  r.options.width = 160;
  r.options.height = 120;
  r.options.seconds = 3;
  r.options.quantiser = 24;
  r.options.start = {24, 5, 17, 10, 0, second};
  r.options.seed = 20 + slot;
  r.lock_flags = lock;
  return r;
}

class MainWindowSources : public testing::Test {
 protected:
  // Any state written under XDG_STATE_HOME goes to the test's temporary folder.
  void SetUp() override { setenv("XDG_STATE_HOME", m_dir.path().c_str(), 1); }

  // Writes the card image, with `password` if one is given, and keeps the drive table from
  // UseImages for the rest of the test.
  void WriteCard(std::vector<sim::SimCardRecording> recordings, const std::string& password = "") {
    sim::SimCardOptions options;
    options.recordings = std::move(recordings);
    options.password = password;
    std::string error;
    ASSERT_TRUE(sim::WriteSimCard(options, Image(), nullptr, &error)) << error;
    m_table = test::UseImages({Image()});
  }

  // G1: slots 0 and 1 (gap 2 s), G2: slot 2, locked (gap 1 s).
  void WriteThreeRecordingCard() {
    // Slot 1 starts at 10:00:05 and slot 2 at 10:00:09, and the 0x08 lock flag marks slot 2 as
    // locked.
    WriteCard({Recording(0, 0), Recording(1, 5), Recording(2, 9, 0x08)});
  }

  // `search_at_start` chooses between the card found at start and an empty window that waits for
  // Open or a drop.
  void MakeWindow(bool search_at_start) {
    MainWindowOptions o;
    o.settings_file = m_dir / "cfg" / "Default_Folder.ini";
    o.sound = false;
    o.screen = {1920, 1080};
    o.search_card_at_start = search_at_start;
    // Every box is recorded and answered with true.
    o.box = [this](BoxIcon, const QString&, const QString& text, bool) {
      boxes.push_back(text.toStdString());
      return true;
    };
    // Chooses the first drive, the only image in the table, and types whatever `password` holds
    // when the dialog opens, so a test can set it after MakeWindow.
    o.source_dialog = [this](CSourcegetDlg& dialog) {
      ++dialogs;
      dialog.DriveList()->setCurrentIndex(0);
      dialog.PasswordEdit()->setText(QString::fromStdString(password));
      dialog.ConfirmButton()->click();
    };
    window = std::make_unique<ZADIZEZIri>(std::move(o));
    window->show();
  }

  // Row 0 is the header, and the empty rows that only fill the view are skipped, so only the
  // recordings' labels remain.
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    CRecordingGrid* grid = window->Grid();
    for (int r = 1; r < grid->rowCount(); ++r) {
      if (grid->item(r, 0) != nullptr && !grid->item(r, 0)->text().isEmpty())
        labels.push_back(grid->item(r, 0)->text().toStdString());
    }
    return labels;
  }

  std::vector<std::string> GroupIds() const {
    std::vector<std::string> ids;
    for (int r = 0; r < window->GroupList()->topLevelItemCount(); ++r)
      ids.push_back(window->GroupList()->topLevelItem(r)->text(0).toStdString());
    return ids;
  }

  void Drop(const std::vector<std::string>& paths) { test::DropPaths(window.get(), paths); }

  void TearDown() override { window.reset(); }

  std::filesystem::path Image() const { return m_dir / "card.img"; }

  // A recording on the PC: `seconds` long, starting at 11:00 + `start_second`.
  std::string WriteFile(const std::string& name, uint32_t width, uint32_t height, uint32_t seconds,
                        uint8_t start_second) {
    sim::SimOptions o =
        test::SmallRecording(seconds, {24, 5, 17, 11, 0, start_second}, 5u + start_second);
    o.width = width;
    o.height = height;
    return test::WriteRecording(o, m_dir / name);
  }

  // Whether any pixel of the pane's picture in columns [from, to) is brighter than black.
  bool AnyLightIn(int from, int to) const {
    const QImage picture = window->Pane()->Picture();
    for (int y = 0; y < picture.height(); ++y)
      for (int x = std::max(from, 0); x < std::min(to, picture.width()); ++x) {
        const QRgb p = picture.pixel(x, y);
        if (qRed(p) > 24 || qGreen(p) > 24 || qBlue(p) > 24) return true;
      }
    return false;
  }

  // Plays from the start until the end of the list pauses the window.
  void PlayToTheEnd() {
    // Starts from the paused state; the end of the list pauses again, within 20 s.
    QTest::keyClick(window.get(), Qt::Key_Space);
    ASSERT_EQ(window->Paused(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Paused() == 1; }, 20000));
    QTest::qWait(100);  // the last picture's repaint
  }

  // Clicks the check box of a group-list row.
  void ClickCheckBox(int row) {
    // Builds the style option as the view's delegate would, so subElementRect gives the check
    // box's rectangle in the current style and the click hits the box, not the row.
    CGroupList* list = window->GroupList();
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(item);
    // The layout of the check indicator depends on the text and icon as well, so these features
    // and fields are filled in too.
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                      QStyleOptionViewItem::HasDecoration;
    option.decorationSize = list->iconSize();
    option.text = item->text(0);
    option.icon = item->icon(0);
    option.checkState = item->checkState(0);
    const QRect box =
        list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
  }

  test::TempDir m_dir;
  std::shared_ptr<const DriveTable> m_table;
  std::unique_ptr<ZADIZEZIri> window;
  std::vector<std::string> boxes;
  std::string password;
  int dialogs = 0;
};

TEST_F(MainWindowSources, OpenButtonOpensACardThroughTheDialogIntoGridAndGroupList) {
  WriteThreeRecordingCard();
  MakeWindow(false);
  EXPECT_TRUE(window->Grid()->isVisible());
  // The grid already shows empty rows before any source is open.
  EXPECT_GE(window->Grid()->rowCount(), 2);  // the empty visible rows
  QTest::mouseClick(window->Button(kIdOpen), Qt::LeftButton);
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(window->ButtonState(), kStateCard);
  // 'C' marks a card source, and the card opens paused.
  EXPECT_EQ(window->SourceKind(), 'C');
  EXPECT_EQ(window->Paused(), 1);
  EXPECT_TRUE(window->Button(kIdPlayPause)->isEnabled());
  EXPECT_EQ(Labels(), (std::vector<std::string>{"G1-1", "G1-2", "G2-1"}));
  EXPECT_EQ(GroupIds(), (std::vector<std::string>{"001", "002 -Locked"}));
  // Row 3 is G2-1, the locked recording, whose cell shows kImageLock08 on a light yellow
  // background.
  EXPECT_EQ(window->Grid()->CellImage(3, 1), kImageLock08);
  EXPECT_EQ(window->Grid()->item(3, 1)->background().color(), QColor(0xFF, 0xFF, 0xCC));
  // Group 001 runs from 10:00:00 until slot 1 ends at 10:00:05 + 3 s, so it lasts 00:00:08.
  EXPECT_EQ(window->GroupList()->topLevelItem(0)->text(3).toStdString(), "00:00:08");
}

TEST_F(MainWindowSources, AWrongPasswordShows321AndLeavesTheWindowEmpty) {
  WriteCard({Recording(0, 0)}, "secret");
  MakeWindow(true);  // passed over at start: it has a password
  EXPECT_TRUE(Labels().empty());
  password = "guess";
  // Opens the dialog hook again, which now types the wrong password.
  window->OpenCommand();
  ASSERT_EQ(boxes.size(), 1u);
  // The box text is exactly this string.
  EXPECT_EQ(boxes[0], "Wrong password !!\"");
  // The window falls back to the no-source state with Open still available.
  EXPECT_EQ(window->ButtonState(), kStateNoSource);
  EXPECT_TRUE(window->Button(kIdOpen)->isEnabled());
  EXPECT_TRUE(Labels().empty());
  EXPECT_EQ(window->GroupList()->topLevelItemCount(), 0);
}

TEST_F(MainWindowSources, TheCardFoundAtStartOpensWithoutTheDialog) {
  WriteThreeRecordingCard();
  MakeWindow(true);
  // The card found at start opens without the source dialog.
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(window->ButtonState(), kStateCard);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"G1-1", "G1-2", "G2-1"}));
}

TEST_F(MainWindowSources, DroppedFilesOpenAsAListInDropOrderEvenWithACardOpen) {
  WriteThreeRecordingCard();
  MakeWindow(true);
  ASSERT_EQ(window->SourceKind(), 'C');
  std::vector<std::string> dropped;
  for (int i = 0; i < 3; ++i) {
    sim::SimOptions o = Recording(0, 0).options;
    o.seconds = 1;
    // Starts at 11:30, 11:20 and 11:10: later files start earlier, so the list keeps the drop
    // order, not the time order.
    o.start = {24, 5, 17, 11, static_cast<uint8_t>(30 - 10 * i), 0};
    const std::filesystem::path path = m_dir / ("drop" + std::to_string(i) + ".avi");
    std::string error;
    ASSERT_TRUE(sim::WriteSimRecording(o, path, nullptr, &error)) << error;
    dropped.push_back(path.string());
  }
  // Both are switched on here, so the drop can be seen to switch them off.
  window->ToggleRotation();
  window->ToggleRepeat();
  ASSERT_TRUE(window->Rotation());
  ASSERT_TRUE(window->Repeat());
  Drop(dropped);
  EXPECT_FALSE(window->Rotation());  // opening switches both off
  EXPECT_FALSE(window->Repeat());
  EXPECT_EQ(dialogs, 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(window->SourceKind(), 'L');
  EXPECT_EQ(window->Opener()->DropList(), dropped);
  EXPECT_EQ(window->ButtonState(), kStateFiles);
  // Each dropped file forms a group of its own.
  EXPECT_EQ(Labels(), (std::vector<std::string>{"G1-1", "G2-1", "G3-1"}));
  EXPECT_EQ(window->Player()->SourceTypeValue(), kSourcePcFiles);
}

TEST_F(MainWindowSources, DoubleClickPlaysAndTheSelectionFollowsThePlayer) {
  WriteThreeRecordingCard();
  MakeWindow(true);
  CRecordingGrid* grid = window->Grid();
  // Grid row 2 holds recording index 1.
  const QPoint row2 = grid->visualItemRect(grid->item(2, 1)).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row2);
  EXPECT_EQ(window->Player()->CurrentIndex(), 1);
  EXPECT_EQ(window->Paused(), 1);
  // One click only selects and stays paused; the double click plays.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row2);
  EXPECT_EQ(window->Paused(), 0);
  EXPECT_TRUE(kv::IsPlaying(window->Player()));
  // The second recording plays into the third, which opens the locked group.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->Browser()->CurrentRow() == 3; }, 20000));
  EXPECT_EQ(grid->currentRow(), 3);
  // The focused group row follows to 1, the locked group.
  EXPECT_EQ(window->GroupList()->FocusedRow(), 1);
}

TEST_F(MainWindowSources, PullingTheCardOutWhilePlayingResetsTheWindow) {
  std::vector<sim::SimCardRecording> r = {Recording(0, 0)};
  // Twelve seconds, so playing is still under way when the image goes.
  r[0].options.seconds = 12;
  WriteCard(r);
  MakeWindow(true);
  ASSERT_EQ(window->ButtonState(), kStateCard);
  QTest::keyClick(window.get(), Qt::Key_Space);
  ASSERT_EQ(window->Paused(), 0);
  // Removing the image file stands for pulling the card out.
  std::filesystem::remove(Image());
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->ButtonState() == kStateNoSource; }, 10000));
  EXPECT_TRUE(window->Button(kIdOpen)->isEnabled());
  EXPECT_FALSE(window->Button(kIdPlayPause)->isEnabled());
  EXPECT_EQ(window->Paused(), 1);
  EXPECT_TRUE(Labels().empty());
  EXPECT_EQ(window->GroupList()->topLevelItemCount(), 0);
  EXPECT_FALSE(kv::IsPlaying(window->Player()));
}

TEST_F(MainWindowSources, APasswordCardNamedAtStartIsPassedOverSilently) {
  WriteCard({Recording(0, 0)}, "secret");
  MakeWindow(false);
  // Naming a password card directly returns false with no box and leaves the start state.
  EXPECT_FALSE(window->OpenCardSource(Image().string()));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(window->ButtonState(), kStateStart);
  EXPECT_TRUE(Labels().empty());
  // The Open command asks for it, and the right password opens it.
  password = "secret";
  window->OpenCommand();
  EXPECT_TRUE(boxes.empty());
  // No box, and the card opens with its one recording.
  EXPECT_EQ(Labels(), std::vector<std::string>{"G1-1"});
}

TEST_F(MainWindowSources, TickingAGroupOnlyTicks) {
  WriteThreeRecordingCard();
  MakeWindow(true);
  CRecordingGrid* grid = window->Grid();
  // Recording index 1 is in grid row 2.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualItemRect(grid->item(2, 1)).center());
  ASSERT_EQ(window->Player()->CurrentIndex(), 1);
  QTest::keyClick(window.get(), Qt::Key_Space);
  ASSERT_EQ(window->Paused(), 0);
  BitmapSlider* slider = window->PositionSlider();
  // The slider must have moved to at least 20 first, so a rewind would show as a smaller position.
  ASSERT_TRUE(QTest::qWaitFor([&] { return slider->Position() >= 20; }, 8000));
  for (int row : {1, 0}) {
    const int32_t before = slider->Position();
    // Rows 1 and then 0 are ticked, one after the other, while playing.
    ClickCheckBox(row);
    EXPECT_EQ(window->GroupList()->topLevelItem(row)->checkState(0), Qt::Checked) << row;
    // Still the same recording, still playing, not rewound.
    EXPECT_EQ(window->Player()->CurrentIndex(), 1);
    EXPECT_EQ(window->Paused(), 0);
    EXPECT_TRUE(kv::IsPlaying(window->Player()));
    // Not smaller than before the click: the tick did not rewind.
    EXPECT_GE(slider->Position(), before);
    EXPECT_EQ(window->Browser()->CurrentRow(), 2);
  }
  EXPECT_EQ(window->GroupList()->CheckedRows(), (std::vector<int>{0, 1}));
  // A click on the row itself (not its box) still chooses the group.
  const QRect row = window->GroupList()->visualItemRect(window->GroupList()->topLevelItem(1));
  // 100 pixels in from the row's left edge, beyond the check box, the click chooses group 002:
  // recording index 2, paused.
  QTest::mouseClick(window->GroupList()->viewport(), Qt::LeftButton, {},
                    QPoint(row.left() + 100, row.center().y()));
  EXPECT_EQ(window->Player()->CurrentIndex(), 2);
  EXPECT_EQ(window->Paused(), 1);
}

TEST_F(MainWindowSources, ArrowKeysMoveThePlayerWithTheHighlight) {
  WriteThreeRecordingCard();
  MakeWindow(true);
  CRecordingGrid* grid = window->Grid();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualItemRect(grid->item(1, 1)).center());
  ASSERT_EQ(window->Player()->CurrentIndex(), 0);
  struct Step {
    Qt::Key key;
    // The grid row is the recording index + 1, because row 0 is the header.
    int row;  // the grid row highlighted and the player's recording + 1
    int group;
  };
  // Down past the last recording keeps it; Home would reach the header row and keeps it too.
  const Step steps[] = {{Qt::Key_Down, 2, 0}, {Qt::Key_Down, 3, 1}, {Qt::Key_Down, 3, 1},
                        {Qt::Key_Up, 2, 0},   {Qt::Key_Home, 2, 0}, {Qt::Key_End, 2, 0}};
  for (const Step& step : steps) {
    QTest::keyClick(grid, step.key);
    EXPECT_EQ(grid->currentRow(), step.row) << step.key;
    EXPECT_EQ(window->Player()->CurrentIndex(), step.row - 1) << step.key;
    EXPECT_EQ(window->Browser()->CurrentRow(), step.row) << step.key;
    EXPECT_EQ(window->GroupList()->FocusedRow(), step.group) << step.key;
  }
  // Space plays what is highlighted.
  QTest::keyClick(window.get(), Qt::Key_Space);
  EXPECT_EQ(window->Paused(), 0);
  // Playing starts at the highlighted row's recording.
  EXPECT_EQ(window->Player()->CurrentIndex(), grid->currentRow() - 1);
}

TEST_F(MainWindowSources, RepeatPlaysOneRecordingAgainAndAgainUntilSwitchedOff) {
  MakeWindow(false);
  // One two-second file, dropped into an empty window.
  Drop({WriteFile("one.avi", 160, 120, 2, 0)});
  ASSERT_EQ(window->ButtonState(), kStateFiles);
  QTest::keyClick(window.get(), Qt::Key_Space);
  QTest::mouseClick(window->Button(kIdRepeat), Qt::LeftButton);
  ASSERT_TRUE(window->Repeat());
  EXPECT_TRUE(window->Button(kIdRepeat)->isChecked());  // shown pressed
  EXPECT_EQ(window->Paused(), 0);
  for (int i = 0; i < 4; ++i)
    QTest::mouseClick(window->Button(kIdFast), Qt::LeftButton);  // five times as fast
  BitmapSlider* slider = window->PositionSlider();
  int wraps = 0;
  // Counts a pass each time the slider falls back towards the start.
  int32_t last = slider->Position();
  QElapsedTimer clock;
  clock.start();
  // Stops after three passes or 30 s, but at least two must be seen.
  while (wraps < 3 && clock.elapsed() < 30000) {
    QTest::qWait(10);
    const int32_t now = slider->Position();
    // Only a drop of more than 15 counts, so small back-and-forth in the position is not taken for
    // a pass.
    if (now + 15 < last) ++wraps;  // back to the start
    last = now;
    // The window must never pause between passes.
    ASSERT_EQ(window->Paused(), 0) << "after " << wraps << " passes";
  }
  EXPECT_GE(wraps, 2);
  EXPECT_TRUE(kv::IsPlaying(window->Player()));
  EXPECT_TRUE(boxes.empty());
  // Off: the pass under way is the last.
  QTest::mouseClick(window->Button(kIdRepeat), Qt::LeftButton);
  EXPECT_FALSE(window->Repeat());
  EXPECT_FALSE(window->Button(kIdRepeat)->isChecked());
  // With Repeat off, the end of the pass under way pauses the window.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->Paused() == 1; }, 10000));
}

TEST_F(MainWindowSources, TheMarginsAreBlackWhenASmallerPictureFollows) {
  MakeWindow(false);
  // A 1280x720 file and then a 640x480 one, each a second long.
  Drop({WriteFile("hd.avi", 1280, 720, 1, 0), WriteFile("vga.avi", 640, 480, 1, 2)});
  ASSERT_EQ(window->ButtonState(), kStateFiles);
  const int width = window->Pane()->width();
  // A tenth of the pane's width is checked at each edge.
  const int edge = width / 10;
  // The 720p picture fills the pane's width.
  ASSERT_TRUE(QTest::qWaitFor([&] { return AnyLightIn(0, edge); }, 5000));
  PlayToTheEnd();
  ASSERT_EQ(window->Player()->CurrentIndex(), 1);
  // The 4:3 picture is narrower: nothing of the earlier pictures remains beside it.
  EXPECT_FALSE(AnyLightIn(0, edge));
  EXPECT_FALSE(AnyLightIn(width - edge, width));
  // The narrower picture still lights the middle of the pane.
  EXPECT_TRUE(AnyLightIn(width / 2 - edge, width / 2 + edge));
}

TEST_F(MainWindowSources, TheChannelChoiceGoesBackToBothOnAOneCameraRecording) {
  MakeWindow(false);
  Drop({WriteFile("two.avi", 1280, 480, 1, 0), WriteFile("one.avi", 1280, 720, 1, 2)});
  ASSERT_EQ(window->ButtonState(), kStateFiles);
  // Finds the menu item for a command. If none exists it adds a failure and returns a disabled,
  // unchecked item, so the checks that follow fail without a crash.
  auto item = [&](int32_t command) {
    for (const auto& i : window->PaneMenuItems())
      if (i.command == command) return i;
    ADD_FAILURE() << "no menu item " << command;
    return ZADIZEZIri::MenuItem{command, QString(), false};
  };
  // The two-camera recording's first picture is shown: both channels can be chosen.
  ASSERT_TRUE(QTest::qWaitFor([&] { return item(kMenuChannel2).enabled; }, 5000));
  window->RunMenuCommand(kMenuChannel2);
  EXPECT_EQ(window->DisplayMode(), 2);
  EXPECT_TRUE(item(kMenuChannel2).checked);
  EXPECT_FALSE(item(kMenuChannelBoth).checked);
  PlayToTheEnd();
  ASSERT_EQ(window->Player()->CurrentIndex(), 1);
  // The one-camera recording shows its whole picture, and the menu says so.
  EXPECT_EQ(window->DisplayMode(), 0);
  EXPECT_TRUE(item(kMenuChannelBoth).checked);
  EXPECT_FALSE(item(kMenuChannel2).checked);
  EXPECT_FALSE(item(kMenuChannel1).enabled);
  EXPECT_FALSE(item(kMenuChannel2).enabled);
  const int width = window->Pane()->width();
  // The wide picture reaches both edges of the pane.
  EXPECT_TRUE(AnyLightIn(0, width / 10));
  EXPECT_TRUE(AnyLightIn(width - width / 10, width));
}

}  // namespace
}  // namespace trackette
