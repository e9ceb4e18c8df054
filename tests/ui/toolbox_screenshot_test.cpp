// Under a real X server (Xvfb) the tool box and the About box are grabbed to PNGs. Skipped unless
// TRACKETTE_SCREENSHOT_DIR names where the pictures go.
#include "toolbox_fixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#include "ui/toolbox/about_box.h"

namespace trackette {
namespace {

class ToolBoxScreenshot : public test::ToolBoxFixture {
 protected:
  void Grab(QWidget& w, const char* name) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(200);
    const QPixmap shot = w.screen()->grabWindow(w.winId());
    const QString path = QString::fromUtf8(std::getenv("TRACKETTE_SCREENSHOT_DIR")) +
                         QStringLiteral("/") + QString::fromUtf8(name);
    ASSERT_TRUE(shot.save(path, "PNG")) << path.toStdString();
    EXPECT_EQ(shot.size(), w.size());
  }
};

TEST_F(ToolBoxScreenshot, ToolBoxAndAboutBox) {
  if (std::getenv("TRACKETTE_SCREENSHOT_DIR") == nullptr ||
      QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "runs under Xvfb only";
  WriteCard();
  MakeDialog(251);
  Grab(*dialog, "trackette-toolbox.png");
  CAboutDlg about;
  Grab(about, "trackette-about.png");
}

}  // namespace
}  // namespace trackette
