// The list's trips and driving events in the main window, on simulator recordings on the
// offscreen platform: the group list's distance and maximum speed against the simulated route,
// the grid's event mark on the recording that brakes and not on a calm one, the map's markers of
// the shown group, and a reload or close while the list is still being read.
// The simulator names a member "slots": it comes before the Qt headers, which define that word.
#include "sim/drive_profile.h"
#include "sim/sim_recording.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/media_play_ctrl.h"
#include "support/test_support.h"
#include "ui/event_texts.h"
#include "ui/grid/grid_widgets.h"
#include "ui/list_events_cache.h"
#include "ui/main_window.h"
#include "ui/main_window_list_events.h"
#include "ui/map/google_map_dlg.h"
#include "ui/source/guarded_source_engine.h"
#include "ui/texts/ui_strings.h"
#include "ui/ui_fixtures.h"

namespace trackette {
namespace {

constexpr uint32_t kSeconds = 40;
constexpr uint32_t kFps = 30;

// Haversine over a sphere of the mean Earth radius, written out here as the oracle.
double Haversine(double lat1, double lon1, double lat2, double lon2) {
  const double rad = std::numbers::pi / 180.0;
  const double dlat = (lat2 - lat1) * rad;
  const double dlon = (lon2 - lon1) * rad;
  const double a =
      std::sin(dlat / 2) * std::sin(dlat / 2) +
      std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2 * 6371008.8 * std::asin(std::sqrt(a));
}

// The route's length over its once-a-second fixes, and its top speed at them.
struct RouteFigures {
  double km = 0;
  double top_kmh = 0;
};

RouteFigures Figures(uint64_t seed) {
  const sim::DriveProfile profile(kSeconds, seed);
  RouteFigures f;
  for (uint32_t s = 0; s < kSeconds; ++s) {
    const sim::DriveSample& at = profile.At(s);
    f.top_kmh = std::max(f.top_kmh, at.speed_kmh);
    if (s == 0) continue;
    const sim::DriveSample& before = profile.At(s - 1);
    f.km += Haversine(before.latitude, before.longitude, at.latitude, at.longitude) / 1000.0;
  }
  return f;
}

// The number in front of a figure's unit ("12.3 km" -> 12.3).
double Number(const QString& text) {
  return text.section(QLatin1Char(' '), 0, 0).toDouble();
}

class ListEventsWindow : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", m_dir.path().c_str(), 1);
    std::filesystem::create_directories(m_dir / "cfg");
    // The map window keeps its values without a browser page here.
    std::ofstream(m_dir / "cfg" / "Default_Folder.ini") << "[GoogleMap]\nEnable=0\n";
    window = std::make_unique<ZADIZEZIri>(
        test::QuietWindowOptions(m_dir / "cfg" / "Default_Folder.ini"));
    window->show();
  }
  void TearDown() override { window.reset(); }

  static uint64_t Seed(uint8_t minute) { return 5u + minute; }

  // A recording starting at 11:<minute>:00; a calm one has the braking taken out of its
  // G-sensor track (every sample from a second before the braking reads as the first one).
  std::string WriteFile(const std::string& name, uint8_t minute, bool calm = false,
                        uint32_t seconds = kSeconds) {
    const sim::SimOptions o =
        test::SmallRecording(seconds, {24, 5, 17, 11, minute, 0}, Seed(minute));
    const std::filesystem::path path = m_dir / name;
    sim::SimRecording written;
    test::WriteRecording(o, path, &written);
    if (calm) Calm(path, written.gsensor, sim::DriveProfile(seconds, o.seed).brake_time());
    return path.string();
  }

  static void Calm(const std::filesystem::path& path, const std::vector<GSensorSample>& samples,
                   double brake_time) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    const auto* track = reinterpret_cast<const char*>(samples.data());
    const size_t size = samples.size() * sizeof(GSensorSample);
    const auto at = std::search(bytes.begin(), bytes.end(), track, track + size);
    ASSERT_NE(at, bytes.end()) << "G-sensor track not found in " << path;
    const size_t start = static_cast<size_t>(at - bytes.begin());
    for (size_t i = 0; i < samples.size(); ++i) {
      if (samples[i].time_key + kFps < brake_time * kFps) continue;
      // x, y and z as the first sample stored them; the time key stays.
      std::memcpy(&bytes[start + i * sizeof(GSensorSample) + 2], &bytes[start + 2], 6);
    }
    file.seekp(0);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  void Drop(const std::vector<std::string>& paths) { test::DropPaths(window.get(), paths); }

  // Waits for the figures to arrive through the window's event queue.
  bool Arrived() {
    return QTest::qWaitFor([&] { return window->ListEventsSide()->Cache().Ready(); }, 20000);
  }

  test::TempDir m_dir;
  std::unique_ptr<ZADIZEZIri> window;
};

TEST_F(ListEventsWindow, TripColumnsGridMarksAndMapMarkersFollowTheEvents) {
  // Two trips a minute apart: the first brakes hard, the second is calm.
  Drop({WriteFile("a.avi", 0), WriteFile("b.avi", 1, true)});
  ASSERT_EQ(window->Player()->Entries().size(), 2u);
  CGroupList* list = window->GroupList();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  ASSERT_TRUE(Arrived());

  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    const RouteFigures route = Figures(Seed(static_cast<uint8_t>(row)));
    ASSERT_GT(route.km, 0.2);
    const QString distance = list->TripFigure(row, CGroupList::kDistanceColumn);
    const QString speed = list->TripFigure(row, CGroupList::kMaxSpeedColumn);
    EXPECT_TRUE(distance.endsWith(QStringLiteral(" km"))) << distance.toStdString();
    EXPECT_TRUE(speed.endsWith(QStringLiteral(" km/h"))) << speed.toStdString();
    // One decimal shown, half a percent allowed.
    EXPECT_NEAR(Number(distance), route.km, 0.05 + route.km * 0.005) << distance.toStdString();
    EXPECT_NEAR(Number(speed), route.top_kmh, 1.0) << speed.toStdString();
  }
  EXPECT_EQ(list->headerItem()->text(CGroupList::kDistanceColumn), LoadUiString(572));
  EXPECT_EQ(list->headerItem()->text(CGroupList::kMaxSpeedColumn), LoadUiString(573));
  // All seven columns are in sight without scrolling, each as wide as its header and texts.
  int widths = 0;
  for (int c = 0; c < CGroupList::kColumnCount; ++c) {
    widths += list->columnWidth(c);
    EXPECT_GE(list->columnWidth(c), list->header()->sectionSizeHint(c)) << c;
    EXPECT_GT(list->columnWidth(c),
              list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(c)))
        << c;
  }
  EXPECT_LE(widths, list->viewport()->width());

  // The grid marks the braking recording (row 1), with its event in the tool-tip, and not the
  // calm one (row 2).
  CRecordingGrid* grid = window->Grid();
  EXPECT_TRUE(grid->EventMarked(1));
  EXPECT_FALSE(grid->EventMarked(2));
  const QString tip = grid->item(1, 0)->toolTip();
  EXPECT_TRUE(tip.startsWith(EventKindText(DrivingEventKind::kHardBraking))) << tip.toStdString();
  EXPECT_EQ(tip.count(QLatin1Char('\n')), 0) << tip.toStdString();
  EXPECT_TRUE(grid->item(2, 0)->toolTip().isEmpty());
  // The lock and damage images of the date column stay apart from the mark.
  EXPECT_EQ(grid->CellImage(1, 1), -1);

  // The map, opened now, marks the braking of the group its route shows.
  window->MapCommand();
  CGoogleMapDlg* map = window->MapWindow();
  ASSERT_NE(map, nullptr);
  const sim::DriveProfile profile(kSeconds, Seed(0));
  ASSERT_EQ(map->EventMarkers().size(), 1u);
  const MapEventMarker& marker = map->EventMarkers()[0];
  EXPECT_TRUE(QString::fromStdString(marker.text)
                  .startsWith(EventKindText(DrivingEventKind::kHardBraking)));
  EXPECT_TRUE(QString::fromStdString(marker.text).endsWith(QStringLiteral(" km/h")));
  // The fix before the braking: within a second's drive of where it begins.
  const sim::DriveSample& brake = profile.At(profile.brake_time());
  EXPECT_LT(Haversine(marker.latitude, marker.longitude, brake.latitude, brake.longitude), 25);

  // A click on the route of the calm trip moves the route there: no markers.
  emit map->SeekRequested(1, 0);
  EXPECT_TRUE(map->EventMarkers().empty());
  emit map->SeekRequested(0, 0);
  EXPECT_EQ(map->EventMarkers().size(), 1u);
}

TEST_F(ListEventsWindow, ReloadingOrClosingWhileTheListIsReadIsClean) {
  // A long list (copies of a few recordings), so that its reading is still under way when the
  // list changes or the window closes.
  std::vector<std::string> few;
  for (uint8_t m = 0; m < 3; ++m)
    few.push_back(
        WriteFile(std::string("r").append(std::to_string(m)).append(".avi"), m, false, 8));
  std::vector<std::string> many;
  for (int i = 0; i < 240; ++i) {
    const std::filesystem::path copy =
        m_dir / std::string("c").append(std::to_string(i)).append(".avi");
    std::filesystem::copy_file(few[static_cast<size_t>(i) % few.size()], copy);
    many.push_back(copy.string());
  }
  const std::vector<std::string> second = {few[0], few[2]};

  // A drop while the first list is still being read replaces it: the figures are the second's.
  Drop(many);
  ASSERT_EQ(window->Player()->Entries().size(), many.size());
  EXPECT_TRUE(window->ListEventsSide()->Cache().Running());
  Drop(second);
  ASSERT_EQ(window->Player()->Entries().size(), 2u);
  ASSERT_TRUE(Arrived());
  const ListEventsResult& result = window->ListEventsSide()->Cache().Result();
  ASSERT_EQ(result.trips.size(), 2u);
  EXPECT_EQ(result.events.size(), 2u);
  // Nothing of the first list arrives late.
  QTest::qWait(100);
  EXPECT_EQ(window->ListEventsSide()->Cache().Result().trips.size(), 2u);
  EXPECT_EQ(window->GroupList()->topLevelItemCount(), 2);

  // Closing the window while a list is being read.
  Drop(many);
  EXPECT_TRUE(window->ListEventsSide()->Cache().Running());
  window.reset();
}

TEST_F(ListEventsWindow, EventMarkersOfAGroupAreTheEventsWithAPosition) {
  DrivingEvent a;
  a.recording = 2;
  a.has_position = true;
  a.latitude = 48.1;
  a.longitude = 11.5;
  a.speed_kmh = 41.6;
  DrivingEvent no_fix = a;
  no_fix.has_position = false;
  DrivingEvent elsewhere = a;
  elsewhere.recording = 4;
  const std::vector<MapEventMarker> markers = EventMapMarkers({a, no_fix, elsewhere}, 1, 3);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_DOUBLE_EQ(markers[0].latitude, 48.1);
  EXPECT_TRUE(QString::fromStdString(markers[0].text).endsWith(QStringLiteral("  42 km/h")))
      << markers[0].text;
}

// An engine that only notes the operations asked of it.
class NotingEngine : public SourceEngine {
 public:
  explicit NotingEngine(std::vector<std::string>* log) : m_log(log) {}
  bool IsOpen() override {
    Note("IsOpen");
    return true;
  }
  bool IsPlaying() override {
    Note("IsPlaying");
    return false;
  }
  void Play() override { Note("Play"); }
  void Pause() override { Note("Pause"); }
  void Stop() override { Note("Stop"); }
  void OpenIndex(int) override { Note("OpenIndex"); }
  void SetSpeed(int) override { Note("SetSpeed"); }
  void SetRange(int, int) override { Note("SetRange"); }
  void SetFlip(int) override { Note("SetFlip"); }
  void CloseJob() override { Note("CloseJob"); }
  void SetSource(const std::string&) override { Note("SetSource"); }
  void SetSourceType(int) override { Note("SetSourceType"); }
  int LoadFile(const std::string&) override {
    Note("LoadFile");
    return 1;
  }
  int LoadFileList(const std::vector<std::string>&) override {
    Note("LoadFileList");
    return 1;
  }
  int OpenCard(char, const std::string&) override {
    Note("OpenCard");
    return 0;
  }
  int LoadCardList() override {
    Note("LoadCardList");
    return 1;
  }
  std::vector<KVFileInfo> Entries(int*) override {
    Note("Entries");
    return {};
  }
  void CloseList() override { Note("CloseList"); }
  void CloseCard() override { Note("CloseCard"); }
  void SetVolumePath(const std::string&) override { Note("SetVolumePath"); }
  int ReloadCardEntries() override {
    Note("ReloadCardEntries");
    return 0;
  }
  std::vector<DriveEntry> Drives() override {
    Note("Drives");
    return {};
  }
  int DeviceNumber(const DriveEntry&) override {
    Note("DeviceNumber");
    return 0;
  }
  int CheckCardPassword(char, const std::string&) override {
    Note("CheckCardPassword");
    return 0;
  }
  bool IsRecorderCard(char, const std::string&) override {
    Note("IsRecorderCard");
    return true;
  }
  int SetTimeZone(char, int) override {
    Note("SetTimeZone");
    return 0;
  }

 private:
  void Note(const char* name) { m_log->push_back(name); }
  std::vector<std::string>* m_log;
};

// Every operation that changes the list or the card it is read from stops the reading first;
// playback and queries do not wait for it.
TEST(GuardListChanges, StopsTheReadingBeforeEveryChangeOfTheListOrTheCard) {
  std::vector<std::string> log;
  std::unique_ptr<SourceEngine> engine =
      GuardListChanges(std::make_unique<NotingEngine>(&log), [&] { log.push_back("stop"); });
  const std::vector<std::pair<std::function<void()>, bool>> cases = {
      {[&] { engine->SetSourceType(1); }, true},
      {[&] { engine->LoadFile("a.avi"); }, true},
      {[&] { engine->LoadFileList({"a.avi"}); }, true},
      {[&] { engine->OpenCard('D', ""); }, true},
      {[&] { engine->LoadCardList(); }, true},
      {[&] { engine->CloseList(); }, true},
      {[&] { engine->CloseCard(); }, true},
      {[&] { engine->ReloadCardEntries(); }, true},
      {[&] { engine->Play(); }, false},
      {[&] { engine->Stop(); }, false},
      {[&] { engine->OpenIndex(1); }, false},
      {[&] { engine->Entries(nullptr); }, false},
      {[&] { engine->CloseJob(); }, false},
      {[&] { engine->SetSource("car2://0"); }, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    log.clear();
    cases[i].first();
    ASSERT_EQ(log.size(), cases[i].second ? 2u : 1u);
    EXPECT_EQ(log[0] == "stop", cases[i].second);
  }
}

TEST(EventTexts, EveryKindHasItsOwnNameAndFiguresTheirUnits) {
  const std::vector<std::pair<DrivingEventKind, const char*>> kinds = {
      {DrivingEventKind::kHardBraking, "Hard braking"},
      {DrivingEventKind::kHardAcceleration, "Hard acceleration"},
      {DrivingEventKind::kHardCornering, "Hard cornering"},
      {DrivingEventKind::kImpact, "Impact"},
      {DrivingEventKind::kOverspeed, "Overspeed"},
      {DrivingEventKind::kProtected, "Protected"},
  };
  for (const auto& [kind, text] : kinds)
    EXPECT_EQ(EventKindText(kind).toStdString(), text);
  EXPECT_EQ(DistanceText(12345).toStdString(), "12.3 km");
  EXPECT_EQ(DistanceText(0).toStdString(), "0.0 km");
  EXPECT_EQ(SpeedText(86.6).toStdString(), "87 km/h");
}

// Under Xvfb: the window with a braking trip and a calm one, the trip columns filled and the
// braking recording's mark with its tool-tip: trackette-window-events.png.
TEST_F(ListEventsWindow, ScreenshotWithTripColumnsAndEventMarks) {
  const char* out = std::getenv("TRACKETTE_SCREENSHOT_DIR");
  if (out == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "runs under Xvfb only";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  Drop({WriteFile("a.avi", 0), WriteFile("b.avi", 1, true), WriteFile("c.avi", 2)});
  ASSERT_TRUE(Arrived());
  CRecordingGrid* grid = window->Grid();
  // The tool-tip shows below the rows, where it hides none of them.
  const QRect below = grid->visualItemRect(grid->item(4, 1));
  QToolTip::showText(grid->viewport()->mapToGlobal(below.topLeft()), grid->item(1, 0)->toolTip(),
                     grid);
  QTest::qWait(300);
  ZADIZEZIri* w = window.get();
  const QPixmap shot = w->screen()->grabWindow(0, w->x(), w->y(), w->width(), w->height() + 40);
  EXPECT_TRUE(shot.save(QString::fromUtf8(out) + QStringLiteral("/trackette-window-events.png")));
  QToolTip::hideText();
}

}  // namespace
}  // namespace trackette
