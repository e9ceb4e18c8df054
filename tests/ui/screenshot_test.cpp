// Under a real X server (Xvfb) the window plays a simulator recording and is grabbed to a PNG in
// the build folder. Skipped unless TRACKETTE_SCREENSHOT_DIR names where the picture goes.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cstdlib>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolTip>
#include <fstream>

#include "ui/panels/bitmap_slider.h"
#include "ui/panels/video_pane.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_button.h"
#include "ui/source_window_fixture.h"
#include "ui/texts/text_direction.h"
#include "ui/texts/ui_strings.h"
#include "ui/ui_fixtures.h"

namespace trackette {
namespace {

TEST(Screenshot, WindowPlayingARecording) {
  const char* out = std::getenv("TRACKETTE_SCREENSHOT_DIR");
  if (out == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "runs under Xvfb only";
  test::TempDir dir;
  // The map has its own screenshot in the browser tests; here it would be an empty box.
  std::ofstream(dir / "Default_Folder.ini") << "[GoogleMap]\nEnable=0\n";
  test::WindowFixture f(dir / "Default_Folder.ini");
  ZADIZEZIri* w = f.window.get();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  ASSERT_TRUE(w->OpenPaths(std::vector<std::string>{test::SimulatedRecording().string()}));
  QTest::keyClick(w, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->PositionSlider()->Position() > 60; }, 10000));
  QTest::qWait(200);
  const QPixmap shot = w->screen()->grabWindow(w->winId());
  const QString path = QString::fromUtf8(out) + QStringLiteral("/trackette-window.png");
  ASSERT_TRUE(shot.save(path, "PNG")) << path.toStdString();
  EXPECT_EQ(shot.size(), w->size());
  // The video area shows a picture, not black.
  const QImage video = shot.toImage().copy(w->Pane()->geometry());
  int lit = 0;
  for (int y = 0; y < video.height(); y += 8)
    for (int x = 0; x < video.width(); x += 8)
      if (qGray(video.pixel(x, y)) > 40) ++lit;
  EXPECT_GT(lit, (video.width() / 8) * (video.height() / 8) / 4);
}

// The window in Japanese and in Arabic with a recording loaded, its Play tool-tip shown, and the
// source dialog beside it: trackette-window-<language>.png and trackette-source-<language>.png.
TEST(Screenshot, WindowInJapaneseAndArabic) {
  const char* out = std::getenv("TRACKETTE_SCREENSHOT_DIR");
  if (out == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "runs under Xvfb only";
  const uint16_t before = UiLanguage();
  for (uint16_t language : {uint16_t{1041}, uint16_t{14337}}) {
    SCOPED_TRACE(language);
    test::TempDir dir;
    std::ofstream(dir / "Default_Folder.ini")
        << "[System]\nLanguageID=" << language << "\n[GoogleMap]\nEnable=0\n";
    test::WindowFixture f(dir / "Default_Folder.ini");
    ZADIZEZIri* w = f.window.get();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_TRUE(w->OpenPaths(std::vector<std::string>{test::SimulatedRecording().string()}));
    QWidget* play = w->Button(kIdPlayPause);
    QToolTip::showText(play->mapToGlobal(QPoint(play->width() / 2, play->height())),
                       play->toolTip(), play);
    QTest::qWait(300);
    const QString suffix = QString::number(language) + QStringLiteral(".png");
    const QPixmap shot = w->screen()->grabWindow(0, w->x(), w->y(), w->width(), w->height() + 40);
    EXPECT_TRUE(shot.save(QString::fromUtf8(out) + QStringLiteral("/trackette-window-") + suffix));
    QToolTip::hideText();

    test::ScriptedDialogServices services;
    DriveEntry drive;
    drive.number = 1;
    drive.letter = 'E';
    drive.path = "/tmp/e.img";
    drive.size = 4ull << 30;
    drive.description = "card";
    services.drives = {drive};
    SourceSelection selection;
    selection.card_needs_password = true;
    CSourcegetDlg dialog(&selection, &services, w);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(100);
    EXPECT_TRUE(
        dialog.grab().save(QString::fromUtf8(out) + QStringLiteral("/trackette-source-") + suffix));
  }
  SetUiLanguage(before);
  ApplyTextDirection();
}

}  // namespace
}  // namespace trackette
