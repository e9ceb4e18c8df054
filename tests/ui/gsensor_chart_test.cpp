// The G-sensor chart in the main window, fed by the engine's real messages while a simulator
// recording with a hard braking plays; and the chart alone with bad input.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/driving_events.h"
#include "engine/event_settings.h"
#include "engine/trips.h"
#include "format/recording_meta.h"
#include "platform/profile_file.h"
#include "sim/drive_profile.h"
#include "sim/sim_recording.h"
#include "support/test_support.h"
#include "ui/chart/chart_messages.h"
#include "ui/chart/gsensor_chart.h"
#include "ui/chart/slider_event_marks.h"
#include "ui/gui_message_sink.h"
#include "ui/panels/bitmap_slider.h"
#include "ui/texts/ui_strings.h"
#include "ui/ui_fixtures.h"

namespace trackette {
namespace {

// What the readout must show for a recorded value, worked out from the recorder's rules: the
// level's sensitivity (1 + 0.05 x level, truncated, within +-1024), then 512 per g.
std::string ExpectedText(int16_t raw, uint8_t level, double factor) {
  const double scaled = std::clamp(std::trunc(raw * (1 + 0.05 * level)), -1024.0, 1024.0);
  const double g = std::clamp(scaled / 64, -16.0, 16.0) * factor;
  char text[32];
  std::snprintf(text, sizeof text, "%s%.3fG", g < 0 ? "-" : "+", std::fabs(g));
  return text;
}

bool IsX(QRgb c) {
  return qRed(c) == 255 && qGreen(c) < 64;
}
bool IsY(QRgb c) {
  return qGreen(c) == 255 && qRed(c) < 64;
}
bool IsZ(QRgb c) {
  return qBlue(c) == 255 && qRed(c) >= 128 && qRed(c) < 192 && qGreen(c) >= 128 && qGreen(c) < 192;
}

TEST(GSensorChartWidget, FollowsTheEngineThroughARecordingWithABraking) {
  test::TempDir dir;
  sim::SimOptions o;
  o.seconds = 8;
  o.width = 640;
  o.height = 480;
  o.fps = 30;
  const auto path = dir / "braking.avi";
  sim::SimRecording rec;
  std::string error;
  ASSERT_TRUE(sim::WriteSimRecording(o, path, &rec, &error)) << error;
  const uint32_t brake_frame =
      static_cast<uint32_t>(sim::DriveProfile(o.seconds, o.seed).brake_time() * o.fps);
  // The map window stays off: without the network its box would stand empty beside the chart.
  std::ofstream(dir / "Default_Folder.ini") << "[GoogleMap]\nEnable=0\n";
  test::WindowFixture f(dir / "Default_Folder.ini");
  ZADIZEZIri* w = f.window.get();
  w->show();
  CGSensor* chart = w->Chart();
  ASSERT_NE(chart, nullptr) << "the chart opens at start by default";
  EXPECT_TRUE(chart->isVisible());
  EXPECT_FALSE(chart->isWindow());
  EXPECT_EQ(chart->geometry().height(), 54);

  ASSERT_TRUE(w->OpenPaths(std::vector<std::string>{path.string()}));
  const int32_t count = static_cast<int32_t>(rec.gsensor.size());
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart->SampleCount() == count; }, 5000))
      << chart->SampleCount();
  EXPECT_EQ(w->GSensorData().samples.size(), rec.gsensor.size());
  EXPECT_DOUBLE_EQ(chart->Scale(), static_cast<double>(chart->width()) / count);

  // Play past the braking, then pause.
  QTest::keyClick(w, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return w->PositionSlider()->Position() > static_cast<int32_t>(brake_frame) + 45; },
      20000))
      << w->PositionSlider()->Position();
  QTest::keyClick(w, Qt::Key_Space);
  QTest::qWait(300);
  const int32_t shown = w->PositionSlider()->Position();

  // The readout shows the sample at the shown frame (the last one at or before it).
  size_t expected = 0;
  for (size_t i = 0; i < rec.gsensor.size(); ++i)
    if (rec.gsensor[i].time_key <= shown) expected = i;
  EXPECT_EQ(chart->ReadoutSample(), static_cast<int32_t>(expected)) << "frame " << shown;
  const GSensorSample& raw = rec.gsensor[expected];
  const auto texts = chart->ReadoutTexts();
  EXPECT_EQ(texts[0], ExpectedText(raw.x, o.gsensor_levels[0], 0.125));
  EXPECT_EQ(texts[1], ExpectedText(raw.y, o.gsensor_levels[1], 0.125));
  EXPECT_EQ(texts[2], ExpectedText(raw.z, o.gsensor_levels[2], 0.125));

  // Pixels of the three colours where the curves are; the Z curve (gravity) at its height.
  const QImage image = chart->Render().copy(0, 0, chart->width(), chart->height());
  // Every row (gravity on Z rides at the readout strip's edge), but right of the readout texts,
  // which are written in the axes' colours.
  constexpr int kPastReadout = 320;
  int x_pixels = 0, y_pixels = 0, z_pixels = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = kPastReadout; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      x_pixels += IsX(c);
      y_pixels += IsY(c);
      z_pixels += IsZ(c);
    }
  EXPECT_GT(x_pixels, 50);
  EXPECT_GT(y_pixels, 50);
  EXPECT_GT(z_pixels, 50);
  const std::vector<ChartPoint> points = chart->Points();
  ASSERT_EQ(points.size(), rec.gsensor.size());  // a short recording is drawn whole
  // (A sample away from the cursor line, which turns the curves crossing it white.)
  const size_t probe = expected / 2;
  const ChartPoint& at = points[probe];
  const double z_units = std::clamp(std::trunc(rec.gsensor[probe].z * 1.1), -1024.0, 1024.0) / 64;
  const int zero = chart->height() / 2 - 5;
  bool z_found = false;
  for (int y = 0; y < image.height(); ++y)
    if (IsZ(image.pixel(static_cast<int>(std::lround(at.x)), y)) &&
        std::abs(y - (zero - z_units)) <= 2)
      z_found = true;
  EXPECT_TRUE(z_found) << "no Z pixel near y " << zero - z_units;

  // The event marks lie at the braking.
  const std::vector<int32_t>& events = chart->EventSamples();
  ASSERT_FALSE(events.empty());
  for (int32_t e : events) {
    const uint16_t frame = rec.gsensor[static_cast<size_t>(e)].time_key;
    EXPECT_GE(frame, brake_frame) << "sample " << e;
    EXPECT_LE(frame, brake_frame + 3 * o.fps) << "sample " << e;
  }
  const int mark_x = static_cast<int>(std::lround(points[static_cast<size_t>(events[0])].x));
  EXPECT_EQ(QColor(image.pixel(mark_x, kChartAreaTop + 1)), CGSensor::MarkColour());
  ASSERT_NE(w->EventMarks(), nullptr);
  EXPECT_EQ(w->EventMarks()->Frames().size(), events.size());
  EXPECT_EQ(w->EventMarks()->Frames().front(),
            rec.gsensor[static_cast<size_t>(events[0])].time_key);

  // The hover box shows twice the readout's value of its sample (x / 6).
  QTest::mouseMove(chart, QPoint(60, 30));
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart->HoverBox()->isVisible(); }, 2000));
  EXPECT_EQ(chart->HoverBox()->Heading(), "(60,30)");
  const GSensorSample& hovered = rec.gsensor[10];
  EXPECT_EQ(chart->HoverBox()->Lines()[0], "X : " + ExpectedText(hovered.x, 2, 0.25));
  EXPECT_EQ(chart->HoverBox()->Lines()[2], "Z : " + ExpectedText(hovered.z, 2, 0.25));
  // It hides again a second after the last move.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !chart->HoverBox()->isVisible(); }, 3000));

  // A click on the chart goes to the frame of the sample under the pointer.
  const int click_x = static_cast<int>(std::lround(points[20].x));
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(click_x, 30));
  EXPECT_EQ(w->PositionSlider()->Position(), rec.gsensor[20].time_key);

  // Out of the window and back; closed, then opened again with the kept data.
  w->ToggleChartDock();
  EXPECT_TRUE(chart->isWindow());
  w->ToggleChartDock();
  EXPECT_FALSE(chart->isWindow());
  QCoreApplication::postEvent(w, new EngineEvent(kMsgChartClosing, 0, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(w->Chart(), nullptr);
  w->ToggleChart();
  ASSERT_NE(w->Chart(), nullptr);
  EXPECT_EQ(w->Chart()->SampleCount(), count);
  EXPECT_EQ(w->Chart()->EventSamples(), events);

  // A lost source takes its data with it: the copy, the curves and the marks.
  QCoreApplication::postEvent(w, new EngineEvent(kMsgCardRemoved, 0, 0));
  QCoreApplication::processEvents();
  EXPECT_TRUE(w->GSensorData().samples.empty());
  const uint32_t announced = w->GSensorData().info.data_size;  // (a packed field)
  EXPECT_EQ(announced, 0u);
  EXPECT_EQ(w->Chart()->SampleCount(), 0);
  EXPECT_TRUE(w->Chart()->EventSamples().empty());
  EXPECT_TRUE(w->EventMarks()->Frames().empty());
}

// The chart marks the events that the trips and the event list find in the same recording, with
// the thresholds of the settings' [Events] section: the same samples, at the same frames.
TEST(GSensorChartWidget, MarksAgreeWithTheEventList) {
  struct Case {
    const char* braking;  // the [Events] Braking setting, nullptr for none
    bool braking_marked;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"0.9", false}}) {
    SCOPED_TRACE(c.braking != nullptr ? c.braking : "default");
    test::TempDir dir;
    sim::SimOptions o;
    o.seconds = 8;
    o.width = 320;
    o.height = 240;
    o.fps = 30;
    o.gsensor_levels = {4, 6, 1};
    const auto path = dir / "braking.avi";
    sim::SimRecording rec;
    std::string error;
    ASSERT_TRUE(sim::WriteSimRecording(o, path, &rec, &error)) << error;
    const ProfileFile settings(dir / "Default_Folder.ini");
    if (c.braking != nullptr) {
      ASSERT_TRUE(settings.Write(kEventsSection, kBrakingKey, c.braking));
    }

    // The event list's view of the recording, read from the file.
    RecordingMeta meta;
    ASSERT_TRUE(LoadRecordingMeta(path, &meta, &error)) << error;
    const EventThresholds thresholds = ReadEventThresholds(settings);
    std::vector<int32_t> listed;
    bool braking_listed = false;
    for (const DrivingEvent& e :
         RecordingEvents(SensorsFromMeta(meta, path.string()), 0, thresholds)) {
      if (e.kind == DrivingEventKind::kOverspeed || e.kind == DrivingEventKind::kProtected)
        continue;
      listed.push_back(static_cast<int32_t>(e.frame));
      braking_listed |= e.kind == DrivingEventKind::kHardBraking;
    }
    EXPECT_EQ(braking_listed, c.braking_marked);

    test::WindowFixture f(settings.Path());
    ZADIZEZIri* w = f.window.get();
    w->show();
    CGSensor* chart = w->Chart();
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(w->OpenPaths(std::vector<std::string>{path.string()}));
    const int32_t count = static_cast<int32_t>(rec.gsensor.size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->SampleCount() == count; }, 5000));
    std::vector<int32_t> marked;
    for (int32_t sample : chart->EventSamples())
      marked.push_back(rec.gsensor[static_cast<size_t>(sample)].time_key);
    EXPECT_EQ(marked, listed);
    ASSERT_NE(w->EventMarks(), nullptr);
    EXPECT_EQ(w->EventMarks()->Frames(), listed);
    if (c.braking_marked) {
      const uint32_t brake_frame =
          static_cast<uint32_t>(sim::DriveProfile(o.seconds, o.seed).brake_time() * o.fps);
      EXPECT_NE(std::find(marked.begin(), marked.end(), static_cast<int32_t>(brake_frame)),
                marked.end());
    }
  }
}

// The chart switch: on a small screen box 333 comes first and the chart opens anyway; the switch
// is written on exit.
TEST(GSensorChartWidget, SwitchOnASmallScreenAndTheSettingOnExit) {
  test::TempDir dir;
  const auto settings = dir / "Default_Folder.ini";
  std::vector<QString> boxes;
  MainWindowOptions o;
  o.settings_file = settings;
  o.sound = false;
  o.screen = {1000, 700};
  o.search_card_at_start = false;
  o.box = [&](BoxIcon, const QString&, const QString& text, bool) {
    boxes.push_back(text);
    return true;
  };
  {
    ZADIZEZIri w(o);
    ASSERT_NE(w.Chart(), nullptr);  // GSensor/Enable absent: the default opens it
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], LoadUiString(333));
    EXPECT_TRUE(w.Layout().chart_shown);
    w.ToggleChart();
    EXPECT_EQ(w.Chart(), nullptr);
    EXPECT_FALSE(w.Layout().chart_shown);
    w.Shutdown();
  }
  EXPECT_EQ(test::IniValue(settings, "GSensor", "Enable"), "0");
  {
    ZADIZEZIri w(o);  // "0": the chart stays closed
    EXPECT_EQ(w.Chart(), nullptr);
    w.ToggleChart();
    ASSERT_NE(w.Chart(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.size(), 2u);
    // The large size floats the chart with the window; docking is not offered there.
    w.ChangeViewSize(kViewLarge);
    EXPECT_TRUE(w.Chart()->isWindow());
    EXPECT_EQ(w.Chart()->width(), w.width());
    // It goes along when the window is moved.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QPoint offset = w.Chart()->pos() - w.pos();
    w.move(w.pos() + QPoint(40, 30));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Chart()->pos() - w.pos() == offset; }, 3000));
    w.ToggleChartDock();
    EXPECT_FALSE(w.ChartUndocked());
    w.ChangeViewSize(kViewMedium);
    EXPECT_FALSE(w.Chart()->isWindow());
    EXPECT_EQ(w.Chart()->geometry(), QRect(9, 518, 845, 54));
    w.Shutdown();
  }
  EXPECT_EQ(test::IniValue(settings, "GSensor", "Enable"), "1");
}

// No data, a header announcing more than the arrays hold, fewer samples than announced, absurd
// values and frames: the chart clears or clips and paints.
TEST(GSensorChartWidget, BadInputClearsOrClips) {
  QWidget owner;
  CGSensor chart(&owner);
  chart.resize(637, 54);
  chart.SetBackgroundColour(0x281414);
  EXPECT_EQ(chart.ReadoutTexts()[0], "+0.000G");
  chart.Prepare();  // nothing received
  EXPECT_EQ(chart.SampleCount(), 0);
  chart.SetCursor(100, 40);
  chart.Render();

  std::vector<GSensorSample> many;
  for (int i = 0; i < 9000; ++i)
    many.push_back(
        {static_cast<uint16_t>(i * 3), static_cast<int16_t>(i % 2 ? 32767 : -32768), -1, 4000});
  chart.SetHeader(static_cast<uint32_t>(many.size() * sizeof(GSensorSample)));
  EXPECT_EQ(chart.SampleCount(), kChartMaxSamples);
  chart.SetSamples(many);
  chart.Prepare();
  EXPECT_EQ(chart.DrawnSamples().size(), static_cast<size_t>(kChartMaxSamples));
  EXPECT_DOUBLE_EQ(chart.DrawnSamples()[1].x, 16);
  EXPECT_DOUBLE_EQ(chart.DrawnSamples()[0].x, -16);
  chart.SetCursor(300, 65535);
  EXPECT_EQ(chart.SampleIndex(), kChartMaxSamples - 1);
  chart.SetCursor(300, 0);
  EXPECT_EQ(chart.SampleIndex(), 0);
  chart.Render();

  // A header that announces more than arrives counts only what arrived.
  chart.SetHeader(8 * 100);
  chart.SetSamples(std::span(many).first(10));
  chart.Prepare();
  EXPECT_EQ(chart.SampleCount(), 10);
  EXPECT_EQ(chart.DrawnSamples().size(), 10u);
  chart.SetCursor(300, 29);
  chart.Render();

  // Size 0 clears.
  chart.SetHeader(0);
  EXPECT_EQ(chart.SampleCount(), 0);
  EXPECT_TRUE(chart.DrawnSamples().empty());
  EXPECT_DOUBLE_EQ(chart.Scale(), kChartNoScale);
  EXPECT_EQ(chart.ReadoutSample(), -1);
  EXPECT_EQ(chart.FrameAt(100), -1);
  const QImage image = chart.Render();
  for (int x = kChartCurveLeft; x < 637; ++x)
    for (int y = kChartAreaTop; y < 54; ++y)
      ASSERT_EQ(QColor(image.pixel(x, y)), chart.Background()) << x << "," << y;
}

// Under a real X server (Xvfb) the window plays the braking recording with the chart open and is
// grabbed to trackette-chart.png. Skipped unless TRACKETTE_SCREENSHOT_DIR names where it goes.
TEST(Screenshot, WindowPlayingWithTheChart) {
  const char* out = std::getenv("TRACKETTE_SCREENSHOT_DIR");
  if (out == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "runs under Xvfb only";
  test::TempDir dir;
  sim::SimOptions o;
  o.seconds = 8;
  const auto path = dir / "braking.avi";
  std::string error;
  ASSERT_TRUE(sim::WriteSimRecording(o, path, nullptr, &error)) << error;
  // The map window stays off: without the network its box would stand empty beside the chart.
  std::ofstream(dir / "Default_Folder.ini") << "[GoogleMap]\nEnable=0\n";
  test::WindowFixture f(dir / "Default_Folder.ini");
  ZADIZEZIri* w = f.window.get();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  ASSERT_TRUE(w->OpenPaths(std::vector<std::string>{path.string()}));
  QTest::keyClick(w, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->PositionSlider()->Position() > 150; }, 15000));
  QTest::qWait(200);
  const QPixmap shot = w->screen()->grabWindow(w->winId());
  const QString file = QString::fromUtf8(out) + QStringLiteral("/trackette-chart.png");
  ASSERT_TRUE(shot.save(file, "PNG")) << file.toStdString();
  // The chart's place in the window shows the three curves.
  ASSERT_NE(w->Chart(), nullptr);
  const QImage area = shot.toImage().copy(w->Chart()->geometry());
  constexpr int kPastReadout = 320;  // right of the readout texts in the axes' colours
  int x_pixels = 0, y_pixels = 0, z_pixels = 0;
  for (int y = 0; y < area.height(); ++y)
    for (int x = kPastReadout; x < area.width(); ++x) {
      const QRgb c = area.pixel(x, y);
      x_pixels += IsX(c);
      y_pixels += IsY(c);
      z_pixels += IsZ(c);
    }
  EXPECT_GT(x_pixels, 20);
  EXPECT_GT(y_pixels, 20);
  EXPECT_GT(z_pixels, 20);
}

}  // namespace
}  // namespace trackette
