#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/chart/chart_math.h"

namespace trackette {
namespace {

// The received value, its chart units and the texts of the readout (x 0.125) and of the hover
// box (x 0.25) for it.
TEST(ChartMath, ReceivedValuesToUnitsAndTexts) {
  struct Case {
    int16_t received;
    double units;
    const char* sign;
    const char* readout;
    const char* hover;
  };
  const Case cases[] = {
      {1024, 16, "+", "2.000G", "4.000G"},     // 2 g
      {2048, 16, "+", "2.000G", "4.000G"},     // clipped to the same
      {32767, 16, "+", "2.000G", "4.000G"},    // absurd: clipped
      {-32768, -16, "-", "2.000G", "4.000G"},  // absurd the other way
      {-1024, -16, "-", "2.000G", "4.000G"},  {64, 1, "+", "0.125G", "0.250G"},
      {-96, -1.5, "-", "0.188G", "0.375G"},   {0, 0, "+", "0.000G", "0.000G"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    const double units = ChartUnits(c.received);
    EXPECT_DOUBLE_EQ(units, c.units);
    EXPECT_EQ(ChartSign(units * kReadoutFactor), c.sign);
    EXPECT_EQ(ChartValueText(units * kReadoutFactor), c.readout);
    // The hover box shows twice the readout's value for the same sample.
    EXPECT_EQ(ChartValueText(units * kHoverFactor), c.hover);
    // Inside the chart's range the readout is the value's acceleration as the events read it.
    if (std::abs(c.received) <= kScaledGSensorLimit) {
      EXPECT_DOUBLE_EQ(units * kReadoutFactor, ScaledGSensorG(c.received));
    }
  }
  const ChartSample s = ToChartSample(GSensorSample{77, 1024, -64, 128});
  EXPECT_EQ(s.frame, 77);
  EXPECT_DOUBLE_EQ(s.x, 16);
  EXPECT_DOUBLE_EQ(s.y, -1);
  EXPECT_DOUBLE_EQ(s.z, 2);
}

// What a header announces and how the samples lie in the window: a size of 0 clears, a size
// beyond the arrays is cut to them, 100 samples in 640 pixels draw whole, 1000 scroll.
TEST(ChartMath, HeaderSizesAndScales) {
  struct Case {
    uint32_t byte_size;
    int32_t width;
    int32_t count;
    double scale;
    bool whole;
  };
  const Case cases[] = {
      {0, 640, 0, kChartNoScale, true},  // no data: cleared
      {7, 640, 0, kChartNoScale, true},  // not one whole sample
      {800, 640, 100, 6.4, true},
      {8000, 640, 1000, 0.64, false},
      {8 * 213, 640, 213, 640.0 / 213, true},
      {8 * 214, 640, 214, 640.0 / 214, false},
      {8 * 8500 + 8, 640, 8500, 640.0 / 8500, false},  // more than the arrays hold
      {0xFFFFFFFFu, 640, 8500, 640.0 / 8500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte_size);
    const int32_t count = ChartSampleCount(c.byte_size);
    EXPECT_EQ(count, c.count);
    const double scale = ChartScale(c.width, count);
    EXPECT_DOUBLE_EQ(scale, c.scale);
    EXPECT_EQ(ChartDrawsWhole(scale), c.whole);
    EXPECT_EQ(ChartPoints(count, scale, 0, 300, c.width).empty(), count == 0);
  }
}

TEST(ChartMath, ZeroLineAndCursorX) {
  EXPECT_EQ(ChartZeroLine(54, false), 22);
  EXPECT_EQ(ChartZeroLine(54, true), 34);
  EXPECT_DOUBLE_EQ(ChartValueY(22, 16), 6);
  EXPECT_DOUBLE_EQ(ChartValueY(22, -16), 38);
  struct Case {
    int32_t offset, slider_width, chart_width;
    bool low_res;
    double x;
  };
  const Case cases[] = {
      {100, 848, 845, false, 110},                     // the chart as wide as the slider
      {0, 848, 845, false, 10},                        //
      {100, 848, 637, false, 100 * 637.0 / 848 + 10},  // narrower: scaled to the chart
      {830, 848, 637, false, 830 * 637.0 / 848 + 10},  // the end stays on the chart
      {100, 848, 300, true, 58.1},                     // the low-resolution layout
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    const double x = ChartCursorX(c.offset, c.slider_width, c.chart_width, c.low_res);
    EXPECT_NEAR(x, c.x, 1e-9);
    if (!c.low_res) {
      EXPECT_LT(x, c.chart_width);
    }
  }
}

// Cursor updates over samples at frames 30, 33, 36, 39.
TEST(ChartMath, CursorUpdatesAcrossTheSamples) {
  std::vector<ChartSample> samples;
  for (uint16_t f : {30, 33, 36, 39})
    samples.push_back({1, 2, 3, f});
  struct Case {
    const char* what;
    int32_t index;
    uint32_t frame;
    int32_t new_index;
    int32_t shown;
  };
  const Case cases[] = {
      {"before the first sample", 2, 10, 0, -1},
      {"at the first sample", 0, 30, 0, 0},
      {"inside the first range", 0, 31, 0, 0},
      {"at the next sample's frame: the index advances", 0, 33, 1, 1},
      {"inside the second range", 1, 35, 1, 1},
      {"a seek backwards: looked up from the start", 3, 34, 1, 1},
      {"a skip forwards past a sample", 0, 37, 2, 2},
      {"at the last sample", 2, 39, 3, 3},
      {"after the last sample", 3, 500, 3, 3},
      {"an index out of range is brought back", 99, 31, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CursorStep step = ChartCursorStep(samples, c.index, c.frame);
    EXPECT_EQ(step.index, c.new_index);
    EXPECT_EQ(step.shown, c.shown);
  }
  // With fewer than 2 samples nothing happens.
  const CursorStep one = ChartCursorStep(std::span(samples).first(1), 0, 30);
  EXPECT_EQ(one.index, 0);
  EXPECT_EQ(one.shown, -1);
  EXPECT_EQ(ChartCursorStep({}, 0, 30).shown, -1);
}

TEST(ChartMath, WhichSamplesGoWhere) {
  // Whole: sample k at k x scale.
  const std::vector<ChartPoint> whole = ChartPoints(100, 6.4, 40, 300, 640);
  ASSERT_EQ(whole.size(), 100u);
  EXPECT_DOUBLE_EQ(whole[99].x, 99 * 6.4);
  // Scrolling: the current sample at the anchor, 3 pixels apart, right while x < width - 6,
  // left while x >= 7.
  struct Case {
    int32_t count, index;
    double anchor;
    int32_t first_sample;
    double first_x;
    int32_t last_sample;
    double last_x;
  };
  const Case cases[] = {
      {1000, 500, 300, 403, 9, 610, 630},
      {1000, 2, 300, 0, 294, 112, 630},     // near the start: nothing earlier to draw
      {1000, 999, 300, 902, 9, 999, 300},   // the last sample: nothing later
      {1000, 5000, 300, 902, 9, 999, 300},  // an index beyond the samples is the last one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const std::vector<ChartPoint> p = ChartPoints(c.count, 637.0 / c.count, c.index, c.anchor, 637);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front().sample, c.first_sample);
    EXPECT_DOUBLE_EQ(p.front().x, c.first_x);
    EXPECT_EQ(p.back().sample, c.last_sample);
    EXPECT_DOUBLE_EQ(p.back().x, c.last_x);
    for (size_t i = 1; i < p.size(); ++i) {
      EXPECT_EQ(p[i].sample, p[i - 1].sample + 1);
      EXPECT_DOUBLE_EQ(p[i].x - p[i - 1].x, 3);
    }
  }
  // Nothing is drawn left of x = 20.
  double x0 = 10;
  EXPECT_TRUE(ClipSegmentStart(&x0, 30));
  EXPECT_DOUBLE_EQ(x0, 20);
  x0 = 25;
  EXPECT_TRUE(ClipSegmentStart(&x0, 40));
  EXPECT_DOUBLE_EQ(x0, 25);
  x0 = 5;
  EXPECT_FALSE(ClipSegmentStart(&x0, 15));
}

TEST(ChartMath, SampleUnderThePointerAndHoverSample) {
  const std::vector<ChartPoint> p = ChartPoints(1000, 0.637, 500, 300, 637);
  EXPECT_EQ(ChartSampleAt(p, 300), 500);
  EXPECT_EQ(ChartSampleAt(p, 304), 501);
  EXPECT_EQ(ChartSampleAt(p, 0), p.front().sample);
  EXPECT_EQ(ChartSampleAt({}, 10), -1);
  struct Case {
    int32_t mouse_x, count, sample;
  };
  const Case cases[] = {{0, 10, 0}, {59, 10, 9}, {600, 10, 9}, {-5, 10, 0}, {30, 0, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(ChartHoverSample(c.mouse_x, c.count), c.sample) << c.mouse_x;
  EXPECT_EQ(ChartHoverHeading(12, -3), "(12,-3)");
  const BoxSize box = ChartHoverBoxSize(13, 4);
  EXPECT_EQ(box.width, 66);
  EXPECT_EQ(box.height, 60);
}

TEST(ChartMath, BackgroundBitmapTiles) {
  EXPECT_EQ(ChartBitmapTiles(320), (std::vector<int32_t>{0, 320, 620, 920}));  // 960 / 300 = 3
  EXPECT_EQ(ChartBitmapTiles(1280), (std::vector<int32_t>{0}));
  EXPECT_EQ(ChartBitmapTiles(2000), (std::vector<int32_t>{0}));
  EXPECT_TRUE(ChartBitmapTiles(20).empty());
  EXPECT_TRUE(ChartBitmapTiles(0).empty());
}

}  // namespace
}  // namespace trackette
