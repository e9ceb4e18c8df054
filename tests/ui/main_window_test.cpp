/*
 * Drives the main window with Qt Test key and mouse events, then checks its button states, speed
 * steps, full-screen pane, view sizes, pane menu, error boxes and the settings file it writes.
 * SetUp builds a fresh fixture over a new temporary directory and shows its window before each
 * test body, and TearDown destroys that fixture again. Tests read the box texts the window raised
 * from the fixture's boxes list. Availability is always compared with CommandBuilt, so the
 * expectations hold whichever commands the build includes.
 */
#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ui/command_availability.h"
#include "ui/panels/bitmap_slider.h"
#include "ui/panels/video_pane.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_button.h"
#include "ui/source/source_dialog.h"
#include "ui/texts/ui_strings.h"
#include "ui/ui_fixtures.h"

namespace trackette {
namespace {

using test::IniValue;
using test::SimulatedRecording;
using test::TempDir;
using test::WindowFixture;
using test::WriteFileBytes;

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture is built from this path before anything is written there, so every test starts
    // from a window that had no settings file.
    settings = dir / "cfg" / "Default_Folder.ini";
    f = std::make_unique<WindowFixture>(settings);
    w = f->window.get();
    w->show();
  }
  // Destroys the fixture, and the window it holds, before the temporary directory member goes.
  void TearDown() override { f.reset(); }

  // Opens the recording and starts playing it.
  void OpenAndPlay() {
    // An ASSERT failing here returns only from this helper, so callers keep running after it.
    ASSERT_TRUE(w->OpenPaths(std::vector<std::string>{SimulatedRecording().string()}));
    EXPECT_EQ(w->ButtonState(), kStateFiles);
    // A freshly opened recording starts paused; the Space key below is what starts playback.
    EXPECT_EQ(w->Paused(), 1);
    QTest::keyClick(w, Qt::Key_Space);
    ASSERT_EQ(w->Paused(), 0);
  }
  // Left-clicks the skin button that the window holds for the given control id.
  void Click(int32_t control) { QTest::mouseClick(w->Button(control), Qt::LeftButton); }

  TempDir dir;
  std::filesystem::path settings;
  std::unique_ptr<WindowFixture> f;
  // Non-owning; it points at the fixture's window and dangles once the fixture is reset.
  ZADIZEZIri* w = nullptr;
};

TEST_F(MainWindowTest, StartWithoutSettingsWritesTheDefaults) {
  EXPECT_EQ(IniValue(settings, "GoogleMap", "Enable"), "1");
  EXPECT_EQ(IniValue(settings, "GSensor", "Enable"), "1");
  EXPECT_EQ(IniValue(settings, "FolderPath", "Path"), "");
  // The test compares against "<absent>" for a missing key, so Select and LanguageID must not be
  // among the defaults written at start.
  EXPECT_EQ(IniValue(settings, "GoogleMap", "Select"), "<absent>");
  EXPECT_EQ(IniValue(settings, "System", "LanguageID"), "<absent>");
  // State 0: Open usable, playback greyed; the map default switched the GPS panel on.
  EXPECT_EQ(w->ButtonState(), kStateStart);
  EXPECT_TRUE(w->Button(kIdOpen)->isEnabled());
  for (int32_t id : {kIdPlayPause, kIdStop, kIdSnapshot, kIdFast, kIdSlow, kIdRepeat})
    EXPECT_FALSE(w->Button(id)->isEnabled()) << id;
  EXPECT_EQ(w->GpsPanelFlag(), 5);
  // The small view size; the double click in the view-size test returns to the same 936 by 625.
  EXPECT_EQ(w->size(), QSize(936, 625));
  EXPECT_TRUE(f->boxes.empty());
}

TEST_F(MainWindowTest, SpaceTogglesPlayAndPositionMessagesMoveTheSlider) {
  OpenAndPlay();
  BitmapSlider* slider = w->PositionSlider();
  EXPECT_TRUE(QTest::qWaitFor([&] { return slider->Position() > 30; }, 8000)) << slider->Position();
  EXPECT_GT(slider->Maximum(), 100);  // 6 s of frames
  EXPECT_GT(w->Pane()->PresentCount(), 0);
  EXPECT_EQ(w->Button(kIdPlayPause)->toolTip(), LoadUiString(107));
  QTest::keyClick(w, Qt::Key_Space);
  EXPECT_EQ(w->Paused(), 1);
  EXPECT_EQ(w->Button(kIdPlayPause)->toolTip(), LoadUiString(108));
  // The wait lets position messages already sent reach the slider, so the next reading is taken
  // after playback really stopped.
  QTest::qWait(300);
  const int32_t stopped_at = slider->Position();
  QTest::qWait(400);
  // A drift of up to 2 positions is tolerated over the 400 ms window.
  EXPECT_LE(std::abs(slider->Position() - stopped_at), 2);
}

TEST_F(MainWindowTest, SpeedStepsStopAtTheEndsAndGateSnapshot) {
  OpenAndPlay();
  // Normal speed is step 4: Faster climbs to 8 and stays there (5, 6, 7, 8, 8), Slower falls to 0
  // and stays there, and Faster from 0 gives 1.
  const std::pair<int32_t, int32_t> steps[] = {
      {kIdFast, 5}, {kIdFast, 6}, {kIdFast, 7}, {kIdFast, 8}, {kIdFast, 8},
      {kIdSlow, 7}, {kIdSlow, 6}, {kIdSlow, 5}, {kIdSlow, 4}, {kIdSlow, 3},
      {kIdSlow, 2}, {kIdSlow, 1}, {kIdSlow, 0}, {kIdSlow, 0}, {kIdFast, 1}};
  for (const auto& [button, step] : steps) {
    Click(button);
    EXPECT_EQ(w->SpeedStep(), step);
    // Snapshot is usable only at step 4, and only when that command is built.
    EXPECT_EQ(w->Button(kIdSnapshot)->isEnabled(), step == 4 && CommandBuilt(kIdSnapshot)) << step;
  }
}

TEST_F(MainWindowTest, PausingAtAFastStepReturnsToNormal) {
  OpenAndPlay();
  Click(kIdFast);
  Click(kIdFast);
  ASSERT_EQ(w->SpeedStep(), 6);
  EXPECT_FALSE(w->Button(kIdSnapshot)->isEnabled());
  QTest::keyClick(w, Qt::Key_Space);
  EXPECT_EQ(w->Paused(), 1);
  // Pausing from step 6 puts the speed back to the normal step 4, which is what lets Snapshot come
  // back.
  EXPECT_EQ(w->SpeedStep(), 4);
  EXPECT_EQ(w->Button(kIdSnapshot)->isEnabled(), CommandBuilt(kIdSnapshot));
  // Faster and Slower do nothing while paused.
  Click(kIdFast);
  EXPECT_EQ(w->SpeedStep(), 4);
}

TEST_F(MainWindowTest, EscapeLeavesFullScreenThenClosesTheWindow) {
  ASSERT_TRUE(w->OpenPaths(std::vector<std::string>{SimulatedRecording().string()}));
  // Kept so the pane's place can be compared after it returns from full screen.
  const QRect place = w->Pane()->geometry();
  QTest::mouseDClick(w->Pane(), Qt::LeftButton);
  ASSERT_TRUE(w->FullScreen());
  EXPECT_TRUE(w->Pane()->isWindow());
  // The whole screen the window is on, at its size.
  ASSERT_NE(w->screen(), nullptr);
  EXPECT_EQ(w->Pane()->geometry(), w->screen()->geometry());
  EXPECT_EQ(w->Pane()->screen(), w->screen());
  EXPECT_EQ(w->Pane()->ScreenSize(),
            (PixelSize{w->screen()->geometry().width(), w->screen()->geometry().height()}));
  QTest::keyClick(w->Pane(), Qt::Key_Escape);
  EXPECT_FALSE(w->FullScreen());
  EXPECT_EQ(w->Pane()->parentWidget(), w);
  EXPECT_EQ(w->Pane()->geometry(), place);
  // Back in the window the pane is a plain child again: a native one would make its siblings
  // native too, and the translucent title and panel texts would lose their background.
  EXPECT_FALSE(w->Pane()->testAttribute(Qt::WA_NativeWindow));
  EXPECT_TRUE(w->isVisible());
  // Escape on the window itself, not on the pane, closes it.
  QTest::keyClick(w, Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
  // Closing wrote the settings of the exit.
  EXPECT_EQ(IniValue(settings, "System", "LanguageID"), std::to_string(UiLanguage()));
  EXPECT_EQ(IniValue(settings, "GoogleMap", "Select"), "1");
  EXPECT_EQ(IniValue(settings, "GoogleMap", "Enable"), "1");  // the map was switched on
  EXPECT_EQ(IniValue(settings, "GSensor", "Enable"), "1");    // the chart opened at start
}

TEST_F(MainWindowTest, ExitButtonClosesAndWritesTheSettings) {
  const ProfileFile file(settings);
  // A Select value of 7 written beforehand is replaced by 1 when the window exits.
  ASSERT_TRUE(file.Write("GoogleMap", "Select", "7"));
  Click(kIdExit);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(IniValue(settings, "GoogleMap", "Select"), "1");
  EXPECT_NE(IniValue(settings, "System", "LanguageID"), "<absent>");
}

TEST_F(MainWindowTest, PaneMenuGreysByUiState) {
  // An item is usable when its UI state allows it and its command is built.
  auto enabled = [&](int index) { return w->PaneMenuItems()[static_cast<size_t>(index)].enabled; };
  auto built = [&](int index) {
    return CommandBuilt(w->PaneMenuItems()[static_cast<size_t>(index)].command);
  };
  // PAUSE, STOP, OPEN, SNAPSHOT, FASTPLAY, SLOWPLAY, TOOLBOX, MAP, G-SENSOR.
  const auto items = w->PaneMenuItems();
  ASSERT_GE(items.size(), 9u);
  EXPECT_EQ(items[0].text, LoadUiString(108));
  EXPECT_EQ(items[1].text, LoadUiString(109));
  EXPECT_EQ(items[6].text, LoadUiString(114));
  // Whether each of the nine items' UI state allows it in state 0, in the order of the comment
  // above; the loop then also requires the command to be built.
  const bool state0[] = {false, false, true, false, false, false, false, true, true};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(enabled(i), state0[i] && built(i)) << "state 0 item " << i;
  w->SetButtonState(kStateNoSource);
  // The state is set directly, without opening anything.
  EXPECT_EQ(enabled(6), built(6));  // tool box usable in state 2
  EXPECT_FALSE(enabled(0));
  OpenAndPlay();
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(enabled(i), built(i)) << "state 10 item " << i;
  Click(kIdFast);
  EXPECT_FALSE(enabled(3));  // snapshot greyed away from normal speed
  // The first item's text changes once playback runs, as it did at the start of the test.
  EXPECT_EQ(w->PaneMenuItems()[0].text, LoadUiString(107));
}

TEST_F(MainWindowTest, CommandsNotBuiltAreDisabledInEveryState) {
  const int32_t not_built[] = {kIdSnapshot, kIdSave, kIdToolBox, kIdDelete,  kIdUnlock,   kIdRepair,
                               kIdKml,      kIdMap,  kIdGSensor, kIdDockMap, kIdDockChart};
  auto check = [&](const char* when) {
    for (int32_t id : not_built) {
      // Commands that are built are skipped; only the unbuilt ones must be greyed.
      if (CommandBuilt(id)) continue;
      SkinButton* b = w->Button(id);
      // An ASSERT inside the lambda returns only from the lambda, so the remaining states are
      // still checked.
      ASSERT_NE(b, nullptr) << id;
      EXPECT_FALSE(b->isEnabled()) << when << ": control " << id;
    }
    for (const auto& item : w->PaneMenuItems())
      if (!CommandBuilt(item.command)) {
        EXPECT_FALSE(item.enabled) << when << ": " << item.command;
      }
  };
  check("start");
  for (int32_t state : {kStateCard, kStateFiles, kStateNoSource, kStateJob}) {
    w->SetButtonState(state);
    // The temporary string lives until the end of the full expression, so the pointer stays valid
    // for the whole call.
    check(("state " + std::to_string(state)).c_str());
  }
  OpenAndPlay();
  check("playing");
  // Built commands of those states are usable.
  for (int32_t id : {kIdOpen, kIdPlayPause, kIdStop, kIdFast, kIdSlow, kIdRotation, kIdRepeat})
    EXPECT_TRUE(w->Button(id)->isEnabled()) << id;
}

TEST_F(MainWindowTest, PaneMenuOpenRunsTheOpenCommand) {
  int dialogs = 0;
  // The fixture window is destroyed so that a second window can be built with a source-dialog
  // hook; the local window in this test is the one driven from here on.
  f.reset();
  MainWindowOptions o = test::QuietWindowOptions(settings);
  o.source_dialog = [&](CSourcegetDlg& dialog) {
    ++dialogs;
    // Rejecting the dialog cancels the open, yet the window has already gone to the no-source
    // state.
    dialog.reject();
  };
  ZADIZEZIri window(std::move(o));
  window.RunMenuCommand(kMenuOpen);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(window.ButtonState(), kStateNoSource);  // opening cleared the window first
}

TEST_F(MainWindowTest, ViewSizeButtonsLayTheWindowOutAgain) {
  Click(kIdMedium);
  EXPECT_EQ(w->ViewSize(), kViewMedium);
  EXPECT_EQ(w->size(), QSize(1148, 745));
  EXPECT_EQ(w->Pane()->geometry(), QRect(8, 38, 848, 480));
  // The map (on by default) is docked at the top of the grid column, 280 square.
  EXPECT_EQ(w->GridArea()->geometry(), QRect(856, 38 + 280, 280, 651 - 280));
  Click(kIdLarge);
  EXPECT_EQ(w->size(), QSize(1280, 815));
  // In the large size the grid and list areas are both hidden.
  EXPECT_FALSE(w->GridArea()->isVisible());
  EXPECT_FALSE(w->ListArea()->isVisible());
  // A double click on the background goes from large to small.
  QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(600, 10));
  EXPECT_EQ(w->ViewSize(), kViewSmall);
  EXPECT_EQ(w->size(), QSize(936, 625));
}

TEST_F(MainWindowTest, PlaylistEndPausesAtNormalSpeed) {
  OpenAndPlay();
  Click(kIdFast);
  Click(kIdFast);
  Click(kIdFast);
  // From step 4, four Faster clicks reach step 8.
  Click(kIdFast);  // 5x: six seconds pass quickly
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->Paused() == 1; }, 15000));
  // Reaching the end of the list also puts the speed back to the normal step 4.
  EXPECT_EQ(w->SpeedStep(), 4);
  EXPECT_EQ(w->Button(kIdSnapshot)->isEnabled(), CommandBuilt(kIdSnapshot));
}

TEST_F(MainWindowTest, ABrokenFileSaysWhyAndLeavesStateTwo) {
  // The recorder simulator makes the AVI files; the others are written here.
  auto simulate = [&](const std::string& name, const std::string& options) {
    const auto path = dir / name;
    // Runs the command-line recorder simulator for one second of 640 by 480 video; the extra
    // options make the two broken variants.
    const test::CommandResult r = test::RunCommand(test::ShellQuote(test::CliPath()) +
                                                   " simulate file --seconds 1 --size 640x480 " +
                                                   options + " " + test::ShellQuote(path.string()));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return path;
  };
  const auto empty = dir / "empty.avi";
  WriteFileBytes(empty, {});
  const auto junk = dir / "junk.avi";
  WriteFileBytes(junk, {'J', 'P', 'E', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9});
  struct Case {
    std::filesystem::path path;
    // Any other value is the string id of the reason line expected under the file's name.
    int reason;  // 0: no such file, "File not found" alone
  };
  const Case cases[] = {
      {dir / "nowhere.avi", 0},
      {empty, 463},
      {junk, 464},
      {simulate("bare.avi", "--no-header"), 465},
      {simulate("old.avi", "--header-size 20"), 466},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    // Cleared per case so that the size check counts only the box raised by this open.
    f->boxes.clear();
    EXPECT_FALSE(w->OpenPaths(std::vector<std::string>{c.path.string()}));
    ASSERT_EQ(f->boxes.size(), 1u);
    if (c.reason == 0) {
      // A missing file gives a single line, with no reason line under it.
      EXPECT_EQ(f->boxes[0], LoadUiString(355));
    } else {
      const QStringList lines = f->boxes[0].split(QLatin1Char('\n'));
      ASSERT_EQ(lines.size(), 2);
      EXPECT_TRUE(lines[0].startsWith(LoadUiString(460))) << lines[0].toStdString();
      EXPECT_TRUE(lines[0].contains(QString::fromStdString(c.path.filename().string())));
      // The second line must be exactly the reason string for this case.
      EXPECT_EQ(lines[1], LoadUiString(static_cast<uint32_t>(c.reason)));
    }
    // Every failed open leaves the window in the no-source state with Open usable and playback
    // greyed.
    EXPECT_EQ(w->ButtonState(), kStateNoSource);
    EXPECT_TRUE(w->Button(kIdOpen)->isEnabled());
    EXPECT_FALSE(w->Button(kIdPlayPause)->isEnabled());
  }
}

TEST_F(MainWindowTest, ACutCopyOfARecordingPlaysByWalkingItsFrames) {
  // A copy that stopped 60 % of the way: its index and the recorder's header after it are gone.
  const auto cut = dir / "cut.avi";
  {
    std::ifstream in(SimulatedRecording(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeps the first 60 % of the bytes: for example 1,000,000 becomes 600,000; multiplying before
    // dividing keeps integer rounding small.
    bytes.resize(bytes.size() * 6 / 10);
    std::ofstream(cut, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_TRUE(w->OpenPaths(std::vector<std::string>{cut.string()})) << f->boxes.size();
  // The cut file opens with no box at all, and the window goes to the files state.
  EXPECT_TRUE(f->boxes.empty());
  EXPECT_EQ(w->ButtonState(), kStateFiles);
  QTest::keyClick(w, Qt::Key_Space);
  ASSERT_EQ(w->Paused(), 0);
  // It plays on through its frames, then the end of the list pauses the window.
  BitmapSlider* slider = w->PositionSlider();
  EXPECT_TRUE(QTest::qWaitFor([&] { return slider->Position() > 30; }, 8000)) << slider->Position();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->Paused() == 1; }, 15000));
  // More than 30 frames must have reached the pane even though the file has lost its index.
  EXPECT_GT(w->Pane()->PresentCount(), 30);
}

}  // namespace
}  // namespace trackette
