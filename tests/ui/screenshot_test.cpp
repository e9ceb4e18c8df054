// Under a real X server (Xvfb) the window plays a simulator recording and is grabbed to a PNG in
// the build folder. Skipped unless TRACKETTE_SCREENSHOT_DIR names where the picture goes.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cstdlib>

#include <gtest/gtest.h>

#include "ui/panels/bitmap_slider.h"
#include "ui/panels/video_pane.h"
#include "ui/ui_fixtures.h"

namespace trackette {
namespace {

TEST(Screenshot, WindowPlayingARecording) {
  const char* out = std::getenv("TRACKETTE_SCREENSHOT_DIR");
  if (out == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "runs under Xvfb only";
  test::TempDir dir;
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

}  // namespace
}  // namespace trackette
