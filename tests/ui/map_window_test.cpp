// The main window's map switch without a browser: the network checks and their boxes, the
// GPS-panel flag, closing by the switch, by Escape and on a lost network, docking, a changed map
// service, the states the window gives the map and the Enable setting written on exit.
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include "engine/kv.h"
#include "platform/profile_file.h"
#include "ui/map/google_map_dlg.h"
#include "ui/map/map_network.h"
#include "ui/map/map_services.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_button.h"
#include "ui/texts/ui_strings.h"
#include "ui/ui_fixtures.h"

namespace trackette {
namespace {

// Connected as told; the tile host is tried for real.
class TestNetwork : public MapNetwork {
 public:
  bool connected = true;
  bool Connected() override { return connected; }
  bool Reachable(const std::string& host, uint16_t port, int32_t timeout_ms) override {
    last_host = host;
    last_port = port;
    return SystemMapNetwork()->Reachable(host, port, timeout_ms);
  }
  std::string last_host;
  uint16_t last_port = 0;
};

class MapWindowTest : public testing::Test {
 protected:
  // The map is enabled at start unless the settings say otherwise; its tiles come from a local
  // server that listens while `listening`.
  void Make(bool listening = true) {
    server.listen(QHostAddress::LocalHost, 0);
    const uint16_t port = server.serverPort();
    if (!listening) server.close();
    const ProfileFile file(settings);
    for (int n = 0; n < kMapServiceCount; ++n)
      ASSERT_TRUE(file.Write("GoogleMap", "TileUrl" + std::to_string(n),
                             "http://127.0.0.1:" + std::to_string(port) + "/{z}/{x}/{y}.png"));
    MainWindowOptions o;
    o.settings_file = settings;
    o.sound = false;
    o.screen = {1920, 1080};
    o.search_card_at_start = false;
    o.map_network = network;
    o.box = [this](BoxIcon, const QString&, const QString& text, bool) {
      boxes.push_back(text);
      return true;
    };
    window = std::make_unique<ZADIZEZIri>(std::move(o));
    w = window.get();
    w->show();
  }

  void Click(int32_t control) { QTest::mouseClick(w->Button(control), Qt::LeftButton); }

  test::TempDir dir;
  std::filesystem::path settings = dir / "Default_Folder.ini";
  std::shared_ptr<TestNetwork> network = std::make_shared<TestNetwork>();
  QTcpServer server;
  std::vector<QString> boxes;
  std::unique_ptr<ZADIZEZIri> window;
  ZADIZEZIri* w = nullptr;
};

TEST_F(MapWindowTest, NoNetworkShows329AndLeavesTheMapClosed) {
  network->connected = false;
  Make();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], LoadUiString(329));
  EXPECT_EQ(w->MapWindow(), nullptr);
  EXPECT_EQ(w->GpsPanelFlag(), 5);  // the panel stays as the switch left it
  // The next switch only clears the flag; the one after tries again.
  Click(kIdMap);
  EXPECT_EQ(w->GpsPanelFlag(), 0);
  EXPECT_EQ(boxes.size(), 1u);
  Click(kIdMap);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(w->MapWindow(), nullptr);
  w->close();
  EXPECT_EQ(test::IniValue(settings, "GoogleMap", "Enable"), "0");
}

TEST_F(MapWindowTest, UnreachableTileHostShows157) {
  Make(false);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], LoadUiString(157));
  EXPECT_EQ(w->MapWindow(), nullptr);
  EXPECT_EQ(network->last_host, "127.0.0.1");  // service 1 by default, its configured host
}

TEST_F(MapWindowTest, SwitchOpensDockedClosesAndEnableFollowsOnExit) {
  Make();
  EXPECT_TRUE(boxes.empty());
  CGoogleMapDlg* map = w->MapWindow();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(network->last_port, server.serverPort());
  EXPECT_EQ(map->Service().number, 1);
  EXPECT_EQ(map->Values().map_status, "init");
  EXPECT_EQ(map->Values().map_showInfo, 5);
  // Docked at the top of the grid column, whose grid now starts below it.
  EXPECT_FALSE(map->isWindow());
  const LayoutResult& l = w->Layout();
  EXPECT_TRUE(l.map_shown);
  EXPECT_EQ(map->geometry(), QRect(l.map.left, l.map.top, l.map.width(), l.map.height()));
  EXPECT_EQ(w->GridArea()->geometry().top(), l.map.bottom);
  Click(kIdMap);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w->MapWindow(), nullptr);
  EXPECT_EQ(w->GpsPanelFlag(), 0);
  EXPECT_FALSE(w->Layout().map_shown);
  Click(kIdMap);
  ASSERT_NE(w->MapWindow(), nullptr);
  EXPECT_EQ(w->GpsPanelFlag(), 5);
  w->close();
  EXPECT_EQ(test::IniValue(settings, "GoogleMap", "Enable"), "1");
}

TEST_F(MapWindowTest, EscapeInTheMapClosesTheMapNotTheWindow) {
  Make();
  ASSERT_NE(w->MapWindow(), nullptr);
  w->activateWindow();
  w->MapWindow()->setFocus();
  QTest::keyClick(w->MapWindow(), Qt::Key_Escape);
  EXPECT_EQ(w->MapWindow(), nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->GpsPanelFlag(), 0);
}

TEST_F(MapWindowTest, DockButtonUndocksAndDocksInTheSmallerSizesOnly) {
  Make();
  CGoogleMapDlg* map = w->MapWindow();
  ASSERT_NE(map, nullptr);
  const QPoint docked_at = map->mapToGlobal(QPoint(0, 0));
  QTest::mouseClick(map->DockButton(), Qt::LeftButton);
  EXPECT_TRUE(w->MapUndocked());
  EXPECT_TRUE(map->isWindow());
  EXPECT_EQ(map->minimumSize(), map->maximumSize());  // the frame does not resize it
  EXPECT_EQ(map->pos(), docked_at);
  EXPECT_FALSE(w->Layout().map_shown);
  EXPECT_EQ(w->GridArea()->geometry().top(), w->Layout().video.top);
  QTest::mouseDClick(map->findChild<QWidget*>(QStringLiteral("mapBar")), Qt::LeftButton);
  EXPECT_FALSE(w->MapUndocked());
  EXPECT_FALSE(map->isWindow());
  // In the large size the map floats and docking does nothing.
  w->ChangeViewSize(kViewLarge);
  EXPECT_TRUE(map->isWindow());
  EXPECT_TRUE(w->Layout().map_floating);
  EXPECT_FALSE(map->DockButton()->isVisible());
  w->ToggleMapDock();
  EXPECT_FALSE(w->MapUndocked());
  w->ChangeViewSize(kViewSmall);
  EXPECT_FALSE(map->isWindow());
}

TEST_F(MapWindowTest, ChangedServiceReopensTheMapAndIsStored) {
  Make();
  CGoogleMapDlg* before = w->MapWindow();
  ASSERT_NE(before, nullptr);
  w->SetMapService(1);  // unchanged: nothing happens
  EXPECT_EQ(w->MapWindow(), before);
  w->SetMapService(2);
  ASSERT_NE(w->MapWindow(), nullptr);
  EXPECT_NE(w->MapWindow(), before);
  EXPECT_EQ(w->MapWindow()->Service().number, 2);
  EXPECT_EQ(w->GpsPanelFlag(), 5);
  w->close();
  EXPECT_EQ(test::IniValue(settings, "GoogleMap", "Select"), "2");
  EXPECT_EQ(test::IniValue(settings, "GoogleMap", "Enable"), "1");
}

TEST_F(MapWindowTest, PlaybackStatesReachTheMapAndALostNetworkClosesIt) {
  ASSERT_TRUE(ProfileFile(settings).Write("GoogleMap", "Select", "2"));
  Make();
  ASSERT_TRUE(w->OpenPaths(std::vector<std::string>{test::SimulatedRecording().string()}));
  CGoogleMapDlg* map = w->MapWindow();
  ASSERT_NE(map, nullptr);
  w->TogglePlay();
  ASSERT_TRUE(QTest::qWaitFor([&] { return map->Values().map_status == "running"; }, 8000));
  EXPECT_NE(map->Values().map_y, 0);
  w->TogglePlay();
  EXPECT_EQ(map->Values().map_status, "pause");
  w->StopCommand();
  EXPECT_EQ(map->Values().map_status, "stop");
  EXPECT_EQ(map->Values().map_x, 0);  // "ready" came first
  // Playing without the network: the next fix closes the map with 329.
  w->TogglePlay();
  network->connected = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->MapWindow() == nullptr; }, 8000));
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), LoadUiString(329));
  EXPECT_EQ(w->GpsPanelFlag(), 0);
}

}  // namespace
}  // namespace trackette
