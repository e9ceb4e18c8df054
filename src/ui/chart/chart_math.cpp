/*
 * Holds the pure arithmetic behind the G-sensor chart. It converts received values to clipped
 * chart units, picks a scale from the window width, and either lays every sample out at that scale
 * or scrolls them 3 pixels apart around the cursor's anchor. The chart widget feeds the resulting
 * points to drawing, hit testing and event marks, and uses ChartCursorStep to move its sample
 * index as frames play.
 */
#include "ui/chart/chart_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trackette {

double ChartUnits(int32_t received) {
  // 640 counts give 10 units; 2000 would give 31.25 and is clipped to 16.
  return std::clamp(received / kChartCountsPerUnit, -kChartUnitLimit, kChartUnitLimit);
}

ChartSample ToChartSample(const GSensorSample& received) {
  return {ChartUnits(received.x), ChartUnits(received.y), ChartUnits(received.z),
          received.time_key};
}

int32_t ChartSampleCount(uint32_t byte_size) {
  return static_cast<int32_t>(std::min<uint32_t>(byte_size / sizeof(GSensorSample),
                                                 static_cast<uint32_t>(kChartMaxSamples)));
}

// A 1000 pixel window with 250 samples gives 4, which is drawn whole; with 500 samples it gives 2
// and scrolls.
double ChartScale(int32_t window_width, int32_t count) {
  if (count <= 0) return kChartNoScale;
  return static_cast<double>(window_width) / count;
}

bool ChartDrawsWhole(double scale) {
  return scale >= kChartScrollStep;
}

int32_t ChartZeroLine(int32_t window_height, bool low_res_layout) {
  return low_res_layout ? window_height / 2 + 7 : window_height / 2 - 5;
}

double ChartValueY(int32_t zero_line, double units) {
  return zero_line - units;
}

double ChartCursorX(int32_t slider_offset, int32_t slider_width, int32_t chart_width,
                    bool low_res_layout) {
  if (low_res_layout) return 0.42 * slider_offset + 16.1;
  double offset = slider_offset;
  // A 500 pixel slider over a 300 pixel chart maps offset 100 to 60, so the cursor x is 70.
  if (chart_width > 0 && slider_width > chart_width + 10)
    offset = static_cast<double>(slider_offset) * chart_width / slider_width;
  return offset + 10;
}

CursorStep ChartCursorStep(std::span<const ChartSample> samples, int32_t index, uint32_t frame) {
  const int32_t count = static_cast<int32_t>(samples.size());
  CursorStep step;
  step.index = std::clamp(index, 0, std::max(count - 1, 0));
  if (count < 2) return step;
  if (frame < samples[0].frame) {
    step.index = 0;
    return step;
  }
  // The last sample's range is open-ended, so any later frame stays on it.
  auto in_range = [&](int32_t i) {
    if (frame < samples[static_cast<size_t>(i)].frame) return false;
    return i + 1 >= count || frame <= samples[static_cast<size_t>(i) + 1].frame;
  };
  if (!in_range(step.index)) {
    for (int32_t i = 0; i < count; ++i) {
      if (in_range(i)) {
        step.index = i;
        break;
      }
    }
  }
  const int32_t next = step.index + 1;
  // Landing exactly on the next sample's frame moves onto that sample, so a frame shared by two
  // ranges belongs to the later one.
  if (next < count && frame == samples[static_cast<size_t>(next)].frame) step.index = next;
  step.shown = step.index;
  return step;
}

std::vector<ChartPoint> ChartPoints(int32_t count, double scale, int32_t index, double anchor_x,
                                    int32_t window_width) {
  std::vector<ChartPoint> points;
  if (count <= 0 || scale >= kChartNoScale) return points;
  if (ChartDrawsWhole(scale)) {
    points.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
      points.push_back({k, k * scale});
    return points;
  }
  index = std::clamp(index, 0, count - 1);
  std::vector<ChartPoint> left;
  // Earlier samples are gathered right to left and then reversed, so the result runs in ascending,
  // gapless sample order, which the mark painter relies on.
  for (int32_t k = index - 1; k >= 0; --k) {
    const double x = anchor_x - (index - k) * kChartScrollStep;
    if (x < 7) break;
    left.push_back({k, x});
  }
  points.assign(left.rbegin(), left.rend());
  for (int32_t k = index; k < count; ++k) {
    const double x = anchor_x + (k - index) * kChartScrollStep;
    if (x >= window_width - 6) break;
    points.push_back({k, x});
  }
  return points;
}

bool ClipSegmentStart(double* x0, double x1) {
  if (x1 <= kChartCurveLeft) return false;
  *x0 = std::max<double>(*x0, kChartCurveLeft);
  return true;
}

int32_t ChartSampleAt(std::span<const ChartPoint> points, double x) {
  int32_t best = -1;
  double best_distance = 0;
  for (const ChartPoint& p : points) {
    const double d = std::fabs(p.x - x);
    // Strict less-than keeps the earlier point when two are equally near.
    if (best < 0 || d < best_distance) {
      best = p.sample;
      best_distance = d;
    }
  }
  return best;
}

int32_t ChartHoverSample(int32_t mouse_x, int32_t count) {
  if (count <= 0) return -1;
  return std::clamp(mouse_x / kHoverPixelsPerSample, 0, count - 1);
}

std::string ChartSign(double value) {
  return value < 0 ? "-" : "+";
}

std::string ChartValueText(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3f%s", std::fabs(value), "G");
  return text;
}

std::string ChartHoverHeading(int32_t x, int32_t y) {
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d)", x, y);
  return text;
}

std::vector<int32_t> ChartBitmapTiles(int32_t bitmap_width) {
  std::vector<int32_t> tiles;
  if (bitmap_width <= kChartCurveLeft) return tiles;
  tiles.push_back(0);
  const int32_t step = bitmap_width - kChartCurveLeft;
  // A 420 pixel bitmap gives a step of 400 and (1280 - 420) / 400 = 2 copies, so tiles land at 0,
  // 420 and 820. A bitmap 1280 pixels or wider gets only the whole copy.
  const int32_t copies = std::max(0, kChartImageWidth - bitmap_width) / step;
  for (int32_t k = 0; k < copies; ++k)
    tiles.push_back(bitmap_width + k * step);
  return tiles;
}

BoxSize ChartHoverBoxSize(int32_t line_height, int32_t margin) {
  return {2 * margin + 58, 4 * line_height + 2 * margin};
}

}  // namespace trackette
