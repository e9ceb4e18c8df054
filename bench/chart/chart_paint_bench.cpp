// Paint time of the G-sensor chart while a 3-minute recording plays at 30 frames a second: each
// frame moves the cursor and paints the chart (off-screen image, then the copy to the window).
// The peer is the plainest repaint of the same area: filling the off-screen image and copying it.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "format/recording_model.h"
#include "ui/chart/chart_math.h"
#include "ui/chart/gsensor_chart.h"

namespace trackette {
namespace {

constexpr int kFps = 30;
constexpr int kSeconds = 180;
constexpr int kFrames = kFps * kSeconds;
constexpr int kChartHeight = 54;

// Ten samples a second of a drive with bumps and a few hard stops.
std::vector<GSensorSample> ThreeMinutes() {
  std::vector<GSensorSample> samples;
  for (int i = 0; i < kSeconds * 10; ++i) {
    const double t = i / 10.0;
    GSensorSample s;
    s.time_key = static_cast<uint16_t>(i * 3);
    s.x = static_cast<int16_t>(std::lround(120 * std::sin(t / 7) + (i % 400 == 0 ? -300 : 0)));
    s.y = static_cast<int16_t>(std::lround(90 * std::sin(t / 3)));
    s.z = static_cast<int16_t>(512 + (i * 37) % 60 - 30);
    samples.push_back(s);
  }
  return samples;
}

void ChartPaintFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  QWidget owner;
  CGSensor chart(&owner);
  chart.resize(width, kChartHeight);
  chart.SetBackgroundColour(0x281414);
  const std::vector<GSensorSample> samples = ThreeMinutes();
  chart.SetHeader(static_cast<uint32_t>(samples.size() * sizeof(GSensorSample)));
  chart.SetSamples(samples);
  chart.Prepare();
  chart.SetEventSamples({400, 800, 1200, 1600});
  QImage window(width, kChartHeight, QImage::Format_RGB32);
  int frame = 0;
  for (auto _ : state) {
    frame = (frame + 1) % kFrames;
    chart.SetCursor(10 + static_cast<double>(frame) * (width - 20) / kFrames, frame);
    const QImage& image = chart.Render();
    QPainter p(&window);
    p.drawImage(QPoint(0, 0), image, QRect(0, 0, width, kChartHeight));
    benchmark::DoNotOptimize(window.constBits());
  }
  state.counters["core_percent_at_30fps"] =
      benchmark::Counter(1.0 / (kFps * 100.0), benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}
BENCHMARK(ChartPaintFrame)->Arg(637)->Arg(845)->Unit(benchmark::kMicrosecond);

void PeerFillAndCopy(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  QImage image(kChartImageWidth, kChartHeight, QImage::Format_RGB32);
  QImage window(width, kChartHeight, QImage::Format_RGB32);
  const QColor background(0x14, 0x14, 0x28);
  for (auto _ : state) {
    {
      QPainter p(&image);
      p.fillRect(0, 0, width, kChartHeight, background);
    }
    QPainter p(&window);
    p.drawImage(QPoint(0, 0), image, QRect(0, 0, width, kChartHeight));
    benchmark::DoNotOptimize(window.constBits());
  }
}
BENCHMARK(PeerFillAndCopy)->Arg(637)->Arg(845)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trackette

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
