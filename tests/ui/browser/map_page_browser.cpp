// The map page in the real browser engine over a fixed route: the route line as the route builder
// gives it, the marker and the travelled part, pause, the GCJ-02 shift, bad input without script
// errors, and a map without tiles that still shows route and marker.
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "ui/browser/map_browser_support.h"
#include "ui/map/google_map_dlg.h"
#include "ui/map/map_services.h"

namespace trackette {
namespace {

_GpsValEntry Fix(uint32_t frame, double lat, double lng, uint8_t valid = 1) {
  _GpsValEntry f{};
  f.time_key = frame;
  f.valid = valid;
  f.latitude = lat;
  f.longitude = lng;
  f.speed = 36;
  f.course = 90;
  return f;
}

RouteRecording Line(uint32_t seconds, double lat, double lng) {
  RouteRecording r;
  r.frame_count = seconds * 30;
  for (uint32_t s = 0; s < seconds; ++s)
    r.fixes.push_back(Fix(s * 30, lat + s * 0.0002, lng + s * 0.0003));
  return r;
}

class MapPage : public testing::Test {
 protected:
  // A map window on the service with its tiles from the local server (or from nowhere).
  void Open(int32_t service_number, bool tiles = true) {
    MapService service = DefaultMapService(service_number);
    service.tile_url =
        tiles ? server.Template()
              : "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/{z}/{x}/{y}.png";
    service.subdomains.clear();
    map = std::make_unique<CGoogleMapDlg>(service, 5, 1033, &source, true, nullptr);
    map->resize(280, 280);
    map->show();
    ASSERT_TRUE(test::WaitForPage(map.get()));
  }

  void Createline() {
    map->CallJsFunction(QStringLiteral("Createline"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::PageState(map.get())[QStringLiteral("routeCount")].toInt() > 0; },
        10000));
  }

  static std::pair<double, double> Pair(const QVariant& v) {
    const QVariantList l = v.toList();
    return l.size() == 2 ? std::make_pair(l[0].toDouble(), l[1].toDouble())
                         : std::make_pair(1e9, 1e9);
  }

  void ExpectNoScriptErrors() {
    EXPECT_TRUE(map->PageErrors().isEmpty()) << map->PageErrors().join('\n').toStdString();
    const QVariantList errors = test::PageState(map.get())[QStringLiteral("errors")].toList();
    EXPECT_TRUE(errors.isEmpty()) << errors.value(0).toString().toStdString();
  }

  test::TileServer server;
  test::FixedRouteSource source;
  std::unique_ptr<CGoogleMapDlg> map;
};

TEST_F(MapPage, RouteMarkerTravelledPartAndPause) {
  source.recordings = {Line(20, 52.5, 13.4), Line(20, 52.504, 13.406)};
  source.counter = 2;  // the second recording plays
  Open(0);
  Createline();
  const MapRoute expected = BuildMapRoute(source.recordings, 2);
  QVariantMap s = test::PageState(map.get());
  ASSERT_EQ(s[QStringLiteral("routeCount")].toInt(), static_cast<int>(expected.points.size()));
  const auto first = Pair(s[QStringLiteral("routeFirst")]);
  const auto last = Pair(s[QStringLiteral("routeLast")]);
  EXPECT_DOUBLE_EQ(first.first, expected.points.front().latitude);
  EXPECT_DOUBLE_EQ(first.second, expected.points.front().longitude);
  EXPECT_DOUBLE_EQ(last.first, expected.points.back().latitude);
  EXPECT_DOUBLE_EQ(last.second, expected.points.back().longitude);
  EXPECT_EQ(s[QStringLiteral("routeColor")].toString(), QStringLiteral("#FF0000"));
  // The marker starts on the first point of the playing recording.
  const auto start = Pair(s[QStringLiteral("marker")]);
  EXPECT_DOUBLE_EQ(start.first, expected.points[*expected.marker_index].latitude);
  EXPECT_GT(server.Requests(), 0);

  // Fixes of the second recording move the marker and lengthen the travelled part.
  int travelled = 0;
  for (uint32_t second : {2u, 9u, 15u}) {
    const _GpsValEntry& f = source.recordings[1].fixes[second];
    map->Update(f.time_key, true, f.latitude, f.longitude, f.speed, f.course, 5);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          s = test::PageState(map.get());
          const auto m = Pair(s[QStringLiteral("marker")]);
          return m.first == f.latitude && m.second == f.longitude;
        },
        5000))
        << second;
    const int now = s[QStringLiteral("travelledCount")].toInt();
    EXPECT_GT(now, travelled) << second;
    // Up to the first point past the frame: 20 points of the first recording, then this one's.
    EXPECT_EQ(now, std::min(20 + static_cast<int>(second) + 2, 40)) << second;
    travelled = now;
  }
  EXPECT_EQ(map->Values().map_jpg_num, 600 + 15 * 30);
  EXPECT_EQ(map->Values().map_status, "running");

  // Paused: new values, from a late fix or pushed or polled, leave the marker where it is.
  map->Pause();
  const auto before = Pair(test::PageState(map.get())[QStringLiteral("marker")]);
  const _GpsValEntry& late = source.recordings[1].fixes[17];
  map->Update(late.time_key, true, late.latitude, late.longitude, late.speed, late.course, 5);
  EXPECT_EQ(map->Values().map_status, "pause");
  EXPECT_EQ(map->Values().map_y, late.latitude);
  test::RunScript(map->Page(),
                  QStringLiteral("trkPush({map_x: 13.5, map_y: 52.6, map_jpg_num: 1000});"));
  QTest::qWait(2300);  // one poll of the page
  s = test::PageState(map.get());
  EXPECT_EQ(s[QStringLiteral("status")].toString(), QStringLiteral("pause"));
  EXPECT_EQ(Pair(s[QStringLiteral("marker")]), before);
  // "stop" freezes it too; "ready" clears the position, which also leaves the marker.
  map->Stop();
  map->Reset();
  QTest::qWait(300);
  EXPECT_EQ(Pair(test::PageState(map.get())[QStringLiteral("marker")]), before);
  ExpectNoScriptErrors();
}

// A click near the route asks for the recording and frame of the nearest point.
TEST_F(MapPage, ClickOnTheRouteSeeksToTheNearestPoint) {
  source.recordings = {Line(20, 52.5, 13.4), Line(20, 52.504, 13.406)};
  Open(0);
  Createline();
  QSignalSpy seeks(map.get(), &CGoogleMapDlg::SeekRequested);
  // A few pixels beside point 25 (the sixth fix of the second recording).
  test::RunScript(map->Page(), QStringLiteral("var p = trk.map.latLngToContainerPoint("
                                              "trk.points[25]).add([3, 2]);"
                                              "trk.map.fire('click', {latlng: "
                                              "trk.map.containerPointToLatLng(p)});"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return seeks.size() == 1; }, 5000));
  EXPECT_EQ(seeks[0][0].toInt(), 1);
  EXPECT_EQ(seeks[0][1].toUInt(), 150u);
  // Far from the route nothing happens.
  test::RunScript(map->Page(),
                  QStringLiteral("trk.map.fire('click', {latlng: L.latLng(52.6, 13.6)});"));
  QTest::qWait(300);
  EXPECT_EQ(seeks.size(), 1);
  ExpectNoScriptErrors();
}

TEST_F(MapPage, Gcj02ShiftMatchesPublishedPairs) {
  Open(1);
  struct Pair4 {
    double wgs_lat, wgs_lng, gcj_lat, gcj_lng;
  };
  // Reference pairs published with the widely used WGS-84/GCJ-02 conversions (Shanghai,
  // Shenzhen, Beijing, Tiananmen), and two places outside China that are not shifted.
  const Pair4 pairs[] = {
      {31.1774276, 121.5272106, 31.17530398364597, 121.531541859215},
      {22.543847, 113.912316, 22.540796131694766, 113.9171764808363},
      {39.911954, 116.377817, 39.91334545536069, 116.38404722455657},
      {39.915, 116.404, 39.91640428150164, 116.41024449916938},
      {52.52, 13.405, 52.52, 13.405},
      {-33.86882, 151.2093, -33.86882, 151.2093},
  };
  for (const Pair4& p : pairs) {
    const QVariantList r = test::RunScript(map->Page(), QStringLiteral("Gcj02.fromWgs84(%1, %2)")
                                                            .arg(p.wgs_lat, 0, 'g', 17)
                                                            .arg(p.wgs_lng, 0, 'g', 17))
                               .toList();
    ASSERT_EQ(r.size(), 2);
    // Within a few centimetres (the published values differ in the ellipsoid's last digits).
    EXPECT_NEAR(r[0].toDouble(), p.gcj_lat, 2e-6) << p.wgs_lat;
    EXPECT_NEAR(r[1].toDouble(), p.gcj_lng, 2e-6) << p.wgs_lng;
  }
  // The route and the marker of this service are drawn shifted.
  source.recordings = {Line(10, 22.543847, 113.912316)};
  Createline();
  const auto first = Pair(test::PageState(map.get())[QStringLiteral("routeFirst")]);
  EXPECT_NEAR(first.first, 22.540796131694766, 2e-6);
  EXPECT_NEAR(first.second, 113.9171764808363, 2e-6);
  ExpectNoScriptErrors();
}

TEST_F(MapPage, BadInputShowsWhatIsValidWithoutScriptErrors) {
  RouteRecording none;  // no GPS at all
  none.frame_count = 90;
  RouteRecording v_only = Line(5, 0, 0);
  for (_GpsValEntry& f : v_only.fixes)
    f.valid = 0;
  RouteRecording wild = Line(12, 48.85, 2.35);
  wild.fixes[3] = Fix(90, std::nan(""), 2.35);
  wild.fixes[6] = Fix(180, 1e300, -1e300);
  wild.fixes[9] = Fix(270, 91, 181);
  RouteRecording wild_first = Line(5, 48.86, 2.36);
  wild_first.fixes[0] = Fix(0, -1000, 5000);
  source.recordings = {none, v_only, wild, wild_first};
  source.counter = 3;
  Open(0, false);  // and no tiles at all
  Createline();
  const MapRoute expected = BuildMapRoute(source.recordings, 3);
  QVariantMap s = test::PageState(map.get());
  EXPECT_EQ(s[QStringLiteral("routeCount")].toInt(), static_cast<int>(expected.points.size()));
  EXPECT_FALSE(s[QStringLiteral("marker")].isNull());
  // Wild fixes from playback.
  map->Update(0, true, std::nan(""), 2.35, 10, 0, 5);
  map->Update(30, true, 1e300, 1e300, 10, 0, 5);
  map->Update(60, false, 0, 0, 0, 0, 5);
  map->Update(90, true, 48.8504, 2.3506, 10, 0, 5);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Pair(test::PageState(map.get())[QStringLiteral("marker")]).first == 48.8504; },
      5000));
  // An empty group draws nothing and does not fail.
  source.recordings.clear();
  map->CallJsFunction(QStringLiteral("Createline"));
  QTest::qWait(300);
  EXPECT_EQ(test::PageState(map.get())[QStringLiteral("routeCount")].toInt(), 0);
  ExpectNoScriptErrors();
}

TEST_F(MapPage, EventMarkersShowWithTheirTexts) {
  source.recordings = {Line(10, 35.68, 139.76)};
  Open(0);
  map->SetEventMarkers({{35.681, 139.761, "Hard braking"},
                        {35.682, 139.762, "Button"},
                        {std::nan(""), 0, "nowhere"}});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return test::PageState(map.get())[QStringLiteral("events")].toInt() == 2; }, 5000));
  ExpectNoScriptErrors();
}

// Timing mode, not a limit: a two-hour group (7,200 fixes) from Createline to the drawn route, next
// to the time Leaflet alone needs for the same polyline. The figures go to the test's output and
// its XML properties.
TEST_F(MapPage, TimingOfATwoHourRoute) {
  for (int r = 0; r < 4; ++r)
    source.recordings.push_back(Line(1800, 48.0 + r * 0.36, 11.0 + r * 0.54));
  Open(0);
  double createline = 0;
  double frame = 0;
  double leaflet = 0;
  constexpr int kRuns = 5;
  for (int run = 0; run < kRuns; ++run) {
    test::RunScript(map->Page(), QStringLiteral("trk.timing.createlineFrame = -1;"));
    map->CallJsFunction(QStringLiteral("Createline"));
    QVariantMap s;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          s = test::PageState(map.get());
          return s[QStringLiteral("timing")].toMap()[QStringLiteral("createlineFrame")].toDouble() >
                 0;
        },
        20000));
    ASSERT_EQ(s[QStringLiteral("routeCount")].toInt(), 7200);
    createline += s[QStringLiteral("timing")].toMap()[QStringLiteral("createline")].toDouble();
    frame += s[QStringLiteral("timing")].toMap()[QStringLiteral("createlineFrame")].toDouble();
    leaflet += test::RunScript(map->Page(), QStringLiteral("trkTimeLeafletAlone()")).toDouble();
  }
  createline /= kRuns;
  frame /= kRuns;
  leaflet /= kRuns;
  std::printf(
      "7200-fix route: Createline to drawn %.1f ms (to the next frame %.1f ms); Leaflet "
      "alone %.1f ms; ratio %.1f\n",
      createline, frame, leaflet, leaflet > 0 ? createline / leaflet : 0.0);
  RecordProperty("createline_ms", std::to_string(createline));
  RecordProperty("createline_frame_ms", std::to_string(frame));
  RecordProperty("leaflet_alone_ms", std::to_string(leaflet));
  ExpectNoScriptErrors();
}

}  // namespace
}  // namespace trackette
