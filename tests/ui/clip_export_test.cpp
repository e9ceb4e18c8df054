// The clip commands of the main window on simulator recordings on the offscreen platform: the
// group list's "Export clip…" with the dialog answered by code (ffprobe reads the clip), the marks
// setting the dialog's span, cancelling mid-export, and closing the window during an export.
// The simulator names a member "slots": it comes before the Qt headers, which define that word.
#include "sim/sim_recording.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/message_sink.h"
#include "engine/kv.h"
#include "engine/kv_ctrl.h"
#include "engine/media_play_ctrl.h"
#include "format/recording_groups.h"
#include "support/test_support.h"
#include "ui/clip/clip_dialog.h"
#include "ui/clip/clip_texts.h"
#include "ui/command_availability.h"
#include "ui/grid/grid_widgets.h"
#include "ui/main_window.h"
#include "ui/main_window_clip.h"
#include "ui/panels/bitmap_slider.h"
#include "ui/texts/ui_strings.h"
#include "ui/ui_fixtures.h"

namespace trackette {
namespace {

constexpr uint32_t kSeconds = 5;
constexpr uint32_t kFps = 30;

QDateTime At(double t) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(t * 1000)));
}

// Holds the export's thread at a frame until the test lets it go (or five seconds pass).
struct FrameGate {
  uint32_t at = 0;
  std::atomic<bool> open{false};
  void Wait(uint32_t done) {
    if (done != at) return;
    for (int i = 0; i < 500 && !open.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
};

class ClipExport : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", m_dir.path().c_str(), 1);
    MainWindowOptions o;
    o.settings_file = m_dir / "cfg" / "Default_Folder.ini";
    o.sound = false;
    o.screen = {1920, 1080};
    o.search_card_at_start = false;
    o.box = [this](BoxIcon icon, const QString&, const QString& text, bool) {
      boxes.push_back({icon, text});
      return true;
    };
    o.open_folder = [this](const QString& folder) { opened.push_back(folder); };
    o.clip_dialog = [this](CClipDlg& dialog) {
      ++dialogs;
      if (answer) {
        answer(dialog);
      } else {
        dialog.reject();
      }
    };
    window = std::make_unique<ZADIZEZIri>(std::move(o));
    window->show();
    Drop({WriteFile("a.avi", 0), WriteFile("b.avi", kSeconds)});
    ASSERT_EQ(window->Player()->Entries().size(), 2u);
    start = static_cast<double>(TimesOf(window->Player()->Entries().front()).start);
  }
  void TearDown() override { window.reset(); }

  std::string WriteFile(const std::string& name, uint8_t start_second) {
    return test::WriteRecording(
        test::SmallRecording(kSeconds, {24, 5, 17, 11, 0, start_second}, 9u + start_second),
        m_dir / name);
  }

  void Drop(const std::vector<std::string>& paths) { test::DropPaths(window.get(), paths); }

  // Answers the dialog with a span (seconds from the list's start) and a file, and presses OK.
  void AnswerWith(double from, double to, const std::filesystem::path& file, bool hud) {
    answer = [=, this](CClipDlg& d) {
      d.FromEdit()->setDateTime(At(start + from));
      d.ToEdit()->setDateTime(At(start + to));
      d.FileEdit()->setText(QString::fromStdString(file.string()));
      d.HudBox()->setChecked(hud);
      d.OkButton()->click();
    };
  }

  // Waits for the export under way to end; true when it wrote the clip.
  bool WaitForEnd() {
    QSignalSpy ended(window->Clip(), &MainWindowClip::ExportEnded);
    EXPECT_TRUE(ended.wait(120000));
    return !ended.isEmpty() && ended.front().front().toBool();
  }

  bool Shows(int32_t recording, int32_t frame) {
    return test::ShowsFrame(*window, recording, frame);
  }

  void ShowFrame(int32_t recording, int32_t frame) {
    if (window->Player()->CurrentIndex() != recording) kv::OpenIndex(window->Player(), recording);
    kv::SeekTo(window->Player(), frame);
    ASSERT_TRUE(Shows(recording, frame)) << window->Player()->LastDeliveredFrame();
  }

  test::TempDir m_dir;
  std::unique_ptr<ZADIZEZIri> window;
  double start = 0;
  std::function<void(CClipDlg&)> answer;
  int dialogs = 0;
  std::vector<std::pair<BoxIcon, QString>> boxes;
  std::vector<QString> opened;
};

TEST_F(ClipExport, GroupMenuExportsTheDialogsSpanThatFfprobeReads) {
  if (!test::HaveProgram("ffprobe")) GTEST_SKIP();
  const std::filesystem::path out = m_dir / "crossing";
  QString first_file;
  QDateTime first_from, first_to;
  QString end_error, outside_error;
  answer = [&](CClipDlg& d) {
    first_file = d.FileEdit()->text();
    first_from = d.FromEdit()->dateTime();
    first_to = d.ToEdit()->dateTime();
    // Refused: an end before the start, then a span past the list's end.
    d.FromEdit()->setDateTime(At(start + 4));
    d.ToEdit()->setDateTime(At(start + 3));
    d.OkButton()->click();
    end_error = d.ErrorText();
    d.ToEdit()->setDateTime(At(start + 2 * kSeconds + 2));
    d.OkButton()->click();
    outside_error = d.ErrorText();
    // Accepted: 3.5 seconds across the boundary between the recordings, with the display.
    d.FromEdit()->setDateTime(At(start + 3.5));
    d.ToEdit()->setDateTime(At(start + 7));
    d.FileEdit()->setText(QString::fromStdString(out.string()));
    d.HudBox()->setChecked(true);
    d.OkButton()->click();
  };

  CGroupList* list = window->GroupList();
  ASSERT_GE(list->topLevelItemCount(), 1);
  emit list->customContextMenuRequested(list->visualItemRect(list->topLevelItem(0)).center());
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), LoadUiString(kTextExportClip));
  ASSERT_TRUE(menu->actions()[0]->isEnabled());
  menu->actions()[0]->trigger();
  menu->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs == 1; }, 5000));
  ASSERT_TRUE(WaitForEnd()) << window->Clip()->LastResult().error;

  // The dialog started with the clicked group's whole span and a file named by its start.
  EXPECT_EQ(first_from, At(start));
  EXPECT_EQ(first_to, At(start + 2 * kSeconds));
  EXPECT_TRUE(first_file.endsWith(QStringLiteral("/G2024-05-17-11-00-00.mp4")))
      << first_file.toStdString();
  EXPECT_EQ(end_error, LoadUiString(kTextClipEndBeforeStart));
  EXPECT_TRUE(outside_error.startsWith(LoadUiString(kTextClipOutsideList).section('%', 0, 0)))
      << outside_error.toStdString();

  // ".mp4" was appended; the end box names the file and opens its folder.
  const std::filesystem::path written = m_dir / "crossing.mp4";
  ASSERT_TRUE(std::filesystem::exists(written));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].second, LoadUiString(kTextClipWritten).arg(QString::fromStdString(written)));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QString::fromStdString(m_dir.path().string()));

  const test::CommandResult probe = test::RunCommand(
      "ffprobe -v error -count_frames -show_entries "
      "stream=codec_name,codec_type,r_frame_rate,nb_read_frames -of csv=p=0 " +
      test::ShellQuote(written.string()));
  ASSERT_EQ(probe.exit_code, 0);
  bool video = false, audio = false;
  std::istringstream lines(probe.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("h264,video,30/1,", 0) == 0) {
      video = true;
      // 3.5 seconds at 30 frames a second, across the boundary without a gap.
      EXPECT_EQ(line.substr(line.rfind(',') + 1), "105") << line;
    }
    if (line.rfind("aac,audio,", 0) == 0) audio = true;
  }
  EXPECT_TRUE(video) << probe.out;
  EXPECT_TRUE(audio) << probe.out;
}

TEST_F(ClipExport, MarksInAndOutSetTheDialogsSpan) {
  // The simulator's recordings are entered at whole seconds.
  ShowFrame(0, 60);
  QTest::keyClick(window.get(), Qt::Key_I);
  ShowFrame(1, 30);
  window->RunMenuCommand(kMenuMarkOut);
  MainWindowClip* clip = window->Clip();
  const double out_time = start + kSeconds + 31.0 / kFps;
  ASSERT_TRUE(clip->In() && clip->Out());
  // In at the start of the shown frame, out at the end of the shown frame.
  EXPECT_DOUBLE_EQ(*clip->In(), start + 2.0);
  EXPECT_DOUBLE_EQ(*clip->Out(), out_time);
  EXPECT_DOUBLE_EQ(clip->SetupForRow(0).span.from, start + 2.0);
  EXPECT_DOUBLE_EQ(clip->SetupForRow(0).span.to, out_time);
  const QString tip = window->PositionSlider()->toolTip();
  EXPECT_TRUE(tip.contains(LoadUiString(kTextMarkIn)) && tip.contains(LoadUiString(kTextMarkOut)))
      << tip.toStdString();

  // The dialog takes the marks exactly, so the clip holds the marked frames and no more. The
  // file there is replaced once the person agrees.
  const std::filesystem::path out = m_dir / "marked.mp4";
  test::WriteFileBytes(out, {1, 2, 3});
  ClipRequest asked;
  answer = [&](CClipDlg& d) {
    d.FileEdit()->setText(QString::fromStdString(out.string()));
    d.OkButton()->click();
    asked = d.Request();
  };
  ASSERT_TRUE(clip->ExportClipOfRow(0));
  ASSERT_TRUE(WaitForEnd()) << clip->LastResult().error;
  EXPECT_DOUBLE_EQ(asked.from, start + 2.0);
  EXPECT_DOUBLE_EQ(asked.to, out_time);
  EXPECT_EQ(clip->LastResult().frames, 90u + 31u);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].second, LoadUiString(kTextSureToOverwrite));
  EXPECT_GT(std::filesystem::file_size(out), 3u);

  // Marks in the wrong order leave the group's span.
  ShowFrame(1, 60);
  QTest::keyClick(window.get(), Qt::Key_I);
  EXPECT_DOUBLE_EQ(clip->SetupForRow(0).span.from, start);
  EXPECT_DOUBLE_EQ(clip->SetupForRow(0).span.to, start + 2 * kSeconds);

  // Another source forgets the marks.
  Drop({WriteFile("c.avi", 30)});
  EXPECT_FALSE(clip->In() || clip->Out());
  EXPECT_TRUE(window->PositionSlider()->toolTip().isEmpty());
}

TEST_F(ClipExport, CancelMidExportLeavesNoFileAndTheWindowUsable) {
  FrameGate gate;
  gate.at = 10;
  window->Clip()->SetFrameHook([&gate](uint32_t done) { gate.Wait(done); });
  const std::filesystem::path out = m_dir / "cancelled.mp4";
  AnswerWith(0, 2 * kSeconds, out, false);
  window->TogglePlay();
  ASSERT_EQ(window->Paused(), 0);
  ASSERT_TRUE(window->Clip()->ExportClipOfRow(0));
  // Playback waits while the clip is written; the progress shows the frames.
  EXPECT_NE(window->Paused(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Clip()->FramesDone() == 10; }, 10000));
  QProgressDialog* progress = window->Clip()->Progress();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_TRUE(progress->isModal());
  QPushButton* cancel = progress->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), LoadUiString(kTextCancel));
  cancel->click();
  gate.open = true;
  EXPECT_FALSE(WaitForEnd());
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(boxes.empty()) << boxes.front().second.toStdString();
  EXPECT_EQ(window->Clip()->Progress(), nullptr);
  EXPECT_EQ(window->Paused(), 0);

  // The window goes on: another export runs to its end.
  window->Clip()->SetFrameHook(nullptr);
  AnswerWith(1, 2, m_dir / "after.mp4", false);
  ASSERT_TRUE(window->Clip()->ExportClipOfRow(0));
  EXPECT_TRUE(WaitForEnd()) << window->Clip()->LastResult().error;
  EXPECT_EQ(window->Clip()->LastResult().frames, 30u);
}

TEST_F(ClipExport, ClosingTheWindowDuringAnExportCancelsIt) {
  window->Clip()->SetFrameHook(
      [](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
  const std::filesystem::path out = m_dir / "closed.mp4";
  AnswerWith(0, 2 * kSeconds, out, true);
  ASSERT_TRUE(window->Clip()->ExportClipOfRow(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Clip()->FramesDone() >= 5; }, 10000));
  ASSERT_TRUE(window->Clip()->Running());
  window->close();
  EXPECT_FALSE(window->Clip()->Running());
  window.reset();
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ClipExport, ASourceLostDuringAnExportEndsItBeforeTheListGoes) {
  window->Clip()->SetFrameHook(
      [](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
  const std::filesystem::path out = m_dir / "lost.mp4";
  AnswerWith(0, 2 * kSeconds, out, true);
  ASSERT_TRUE(window->Clip()->ExportClipOfRow(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Clip()->FramesDone() >= 5; }, 10000));
  window->Facade()->PostMessage(kMsgCardRemoved, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->ButtonState() == kStateNoSource; }, 10000));
  EXPECT_FALSE(window->Clip()->Running());
  EXPECT_EQ(window->Clip()->Progress(), nullptr);
  EXPECT_EQ(window->GroupList()->topLevelItemCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Under Xvfb: the clip dialog and the export's progress, as trackette-clip-dialog.png and
// trackette-clip-progress.png.
TEST_F(ClipExport, ScreenshotsOfTheDialogAndTheProgress) {
  const char* dir = std::getenv("TRACKETTE_SCREENSHOT_DIR");
  if (dir == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "runs under Xvfb only";
  const QString folder = QString::fromUtf8(dir);
  FrameGate gate;
  gate.at = 120;
  window->Clip()->SetFrameHook([&gate](uint32_t done) { gate.Wait(done); });
  answer = [&](CClipDlg& d) {
    d.FileEdit()->setText(QString::fromStdString((m_dir / "shot.mp4").string()));
    d.HudBox()->setChecked(true);
    d.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
    QTest::qWait(200);
    EXPECT_TRUE(d.grab().save(folder + QStringLiteral("/trackette-clip-dialog.png")));
    // With a span past the list's end the dialog says why it stays open.
    const QDateTime to = d.ToEdit()->dateTime();
    d.ToEdit()->setDateTime(At(start + 60));
    d.OkButton()->click();
    QTest::qWait(200);
    EXPECT_TRUE(d.grab().save(folder + QStringLiteral("/trackette-clip-dialog-error.png")));
    d.ToEdit()->setDateTime(to);
    d.OkButton()->click();
  };
  ASSERT_TRUE(window->Clip()->ExportClipOfRow(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Clip()->FramesDone() == 120; }, 20000));
  QTest::qWait(300);
  QProgressDialog* progress = window->Clip()->Progress();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->grab().save(folder + QStringLiteral("/trackette-clip-progress.png")));
  gate.open = true;
  EXPECT_TRUE(WaitForEnd());
}

}  // namespace
}  // namespace trackette
