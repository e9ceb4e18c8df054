// The map window of the main window in the real browser engine, over a simulator card: the route
// of the playing group, the marker following playback, the travelled part, pause; and a
// screenshot of the window with the map docked under Xvfb.
// The simulator names a member "slots": it comes before the Qt headers, which define that word.
#include "sim/sim_card.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QTest>
#include <cstdlib>

#include "card/card_fixture.h"
#include "engine/kv.h"
#include "platform/profile_file.h"
#include "support/test_support.h"
#include "ui/browser/map_browser_support.h"
#include "ui/grid/recording_browser.h"
#include "ui/main_window.h"
#include "ui/map/google_map_dlg.h"
#include "ui/map/map_network.h"

namespace trackette {
namespace {

// Connected, and the tile host is tried for real.
class LocalNetwork : public MapNetwork {
 public:
  bool Connected() override { return true; }
  bool Reachable(const std::string& host, uint16_t port, int32_t timeout_ms) override {
    return SystemMapNetwork()->Reachable(host, port, timeout_ms);
  }
};

sim::SimCardRecording Recording(uint32_t slot, uint8_t second) {
  sim::SimCardRecording r;
  r.slot = slot;
  r.options.width = 160;
  r.options.height = 120;
  r.options.seconds = 30;  // long enough that a loaded machine does not reach the end
  r.options.quantiser = 24;
  r.options.start = {24, 5, 17, 10, 0, second};
  r.options.seed = 3;  // both recordings drive in the same city
  return r;
}

std::pair<double, double> Pair(const QVariant& v) {
  const QVariantList l = v.toList();
  return l.size() == 2 ? std::make_pair(l[0].toDouble(), l[1].toDouble())
                       : std::make_pair(1e9, 1e9);
}

class MapWindowBrowser : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    sim::SimCardOptions options;
    options.recordings = {Recording(0, 0), Recording(1, 9)};  // one group
    std::string error;
    ASSERT_TRUE(sim::WriteSimCard(options, dir / "card.img", nullptr, &error)) << error;
    table = test::UseImages({dir / "card.img"});
    const ProfileFile settings(dir / "Default_Folder.ini");
    ASSERT_TRUE(settings.Write("GoogleMap", "Select", "0"));
    ASSERT_TRUE(settings.Write("GoogleMap", "TileUrl0", server.Template()));
    MainWindowOptions o;
    o.settings_file = settings.Path();
    o.sound = false;
    o.screen = {1920, 1080};
    o.search_card_at_start = false;
    o.map_network = std::make_shared<LocalNetwork>();
    o.map_browser = true;
    o.box = [this](BoxIcon, const QString&, const QString& text, bool) {
      boxes.push_back(text.toStdString());
      return true;
    };
    window = std::make_unique<ZADIZEZIri>(std::move(o));
    window->show();
    ASSERT_TRUE(window->OpenCardSource((dir / "card.img").string()));
    map = window->MapWindow();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(test::WaitForPage(map));
  }

  // Plays; the first fix has the page draw its route.
  void PlayUntilTheRouteShows() {
    window->TogglePlay();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::PageState(map)[QStringLiteral("routeCount")].toInt() > 0; }, 15000));
  }

  // The route as the builder makes it from the recording list's own data.
  MapRoute ExpectedRoute() {
    MediaPlayCtrl* player = window->Player();
    const GroupRow& group = window->Browser()->Build().groups.at(0);
    std::vector<RouteRecording> recordings;
    for (int i = group.first; i < group.first + group.count; ++i) {
      RouteRecording r;
      r.fixes = kv::GetGPSData(player, i, 1);
      r.frame_count = player->Entries().at(static_cast<size_t>(i)).total_frames;
      recordings.push_back(r);
    }
    return BuildMapRoute(recordings, window->Browser()->CurrentRow() - group.first);
  }

  test::TempDir dir;
  test::TileServer server;
  std::shared_ptr<const DriveTable> table;
  std::vector<std::string> boxes;
  std::unique_ptr<ZADIZEZIri> window;
  CGoogleMapDlg* map = nullptr;
};

TEST_F(MapWindowBrowser, RouteMarkerAndTravelledPartFollowPlayback) {
  PlayUntilTheRouteShows();
  const MapRoute expected = ExpectedRoute();
  ASSERT_GE(expected.points.size(), 10u);
  QVariantMap s = test::PageState(map);
  EXPECT_EQ(s[QStringLiteral("routeCount")].toInt(), static_cast<int>(expected.points.size()));
  EXPECT_EQ(Pair(s[QStringLiteral("routeFirst")]),
            std::make_pair(expected.points.front().latitude, expected.points.front().longitude));
  EXPECT_EQ(Pair(s[QStringLiteral("routeLast")]),
            std::make_pair(expected.points.back().latitude, expected.points.back().longitude));
  EXPECT_GT(server.Requests(), 0);
  // The map is docked at the top of the grid column.
  EXPECT_FALSE(map->isWindow());
  EXPECT_EQ(map->geometry().topLeft(), QPoint(window->Layout().map.left, window->Layout().map.top));

  ASSERT_TRUE(QTest::qWaitFor([&] { return map->Values().map_jpg_num >= 60; }, 15000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return test::PageState(map)[QStringLiteral("travelledCount")].toInt() > 0; }, 5000))
      << QJsonDocument::fromVariant(test::PageState(map)).toJson().toStdString();
  const int travelled = test::PageState(map)[QStringLiteral("travelledCount")].toInt();
  ASSERT_TRUE(QTest::qWaitFor([&] { return map->Values().map_jpg_num >= 120; }, 15000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return test::PageState(map)[QStringLiteral("travelledCount")].toInt() > travelled; },
      5000));
  EXPECT_EQ(map->Values().map_status, "running");
  EXPECT_TRUE(map->BarText().contains(QStringLiteral("km/h"))) << map->BarText().toStdString();

  // The marker stands on the last fix delivered.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Pair(test::PageState(map)[QStringLiteral("marker")]) ==
               std::make_pair(map->Values().map_y, map->Values().map_x);
      },
      5000));
  // Paused, it stays where it is.
  ASSERT_EQ(window->Paused(), 0);
  window->TogglePlay();
  EXPECT_EQ(map->Values().map_status, "pause");
  QTest::qWait(300);
  const std::pair<double, double> last_fix = Pair(test::PageState(map)[QStringLiteral("marker")]);
  QTest::qWait(2300);
  s = test::PageState(map);
  EXPECT_EQ(Pair(s[QStringLiteral("marker")]), last_fix);
  EXPECT_EQ(s[QStringLiteral("status")].toString(), QStringLiteral("pause"));
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_TRUE(map->PageErrors().isEmpty()) << map->PageErrors().join('\n').toStdString();
  EXPECT_TRUE(s[QStringLiteral("errors")].toList().isEmpty());
}

// Under a real X server: the window with the map docked, grabbed to build-*/trackette-map.png.
TEST_F(MapWindowBrowser, ScreenshotWithTheMapDocked) {
  const char* out = std::getenv("TRACKETTE_SCREENSHOT_DIR");
  if (out == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "runs under Xvfb only";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  PlayUntilTheRouteShows();
  ASSERT_TRUE(QTest::qWaitFor([&] { return map->Values().map_jpg_num >= 150; }, 15000));
  window->TogglePlay();
  QTest::qWait(1500);  // the tiles and the last move painted
  const QPixmap shot = window->screen()->grabWindow(window->winId());
  const QString path = QString::fromUtf8(out) + QStringLiteral("/trackette-map.png");
  ASSERT_TRUE(shot.save(path, "PNG")) << path.toStdString();
  // The route's red shows inside the map's place.
  const QImage area = shot.toImage().copy(map->geometry());
  int red = 0;
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x) {
      const QColor c = area.pixelColor(x, y);
      if (c.red() > 180 && c.green() < 140 && c.blue() < 140) ++red;
    }
  EXPECT_GT(red, 30);
}

}  // namespace
}  // namespace trackette
