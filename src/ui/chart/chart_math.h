// The arithmetic of the G-sensor chart, free of any widget: chart units, the scale, the zero line,
// the cursor's place and the sample it stands on, which samples are drawn where, and the texts of
// the value readout and the hover box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/recording_model.h"

namespace trackette {

// The chart keeps at most this many samples; a longer announcement is cut to it.
inline constexpr int32_t kChartMaxSamples = 8500;
// The scale that stands for "no data".
inline constexpr double kChartNoScale = 65535.0;
// A received (scaled) value is divided by this to give chart units.
inline constexpr double kChartCountsPerUnit = 64.0;
// Chart units per g of a scaled value, and the limit of a chart value in either direction.
inline constexpr double kChartUnitsPerG = kScaledGSensorPerG / kChartCountsPerUnit;
static_assert(kChartUnitsPerG == 8.0);
inline constexpr double kChartUnitLimit = 16.0;
// Pixels between samples while the curves scroll; scales from this up draw the whole recording.
inline constexpr int32_t kChartScrollStep = 3;
// Nothing of a curve is drawn left of this x.
inline constexpr int32_t kChartCurveLeft = 20;
// The top of the curve area; above it lies the value readout strip.
inline constexpr int32_t kChartAreaTop = 15;
// The readout shows chart units times this (g); the hover box twice as much.
inline constexpr double kReadoutFactor = 1.0 / kChartUnitsPerG;
inline constexpr double kHoverFactor = 2 * kReadoutFactor;
// The hover box takes the sample at mouse x divided by this.
inline constexpr int32_t kHoverPixelsPerSample = 6;

// One sample as the chart keeps it: the three axes in chart units and its frame number.
struct ChartSample {
  double x = 0;
  double y = 0;
  double z = 0;
  uint16_t frame = 0;
};

// A received value in chart units: value / 64, clipped to -16..16.
double ChartUnits(int32_t received);
ChartSample ToChartSample(const GSensorSample& received);

// The samples a header of this byte size announces (size / 8), cut to the chart's arrays.
int32_t ChartSampleCount(uint32_t byte_size);

// Horizontal pixels per sample for the window width; kChartNoScale without samples.
double ChartScale(int32_t window_width, int32_t count);
// True when the scale lets the whole recording be drawn (3 pixels per sample or more).
bool ChartDrawsWhole(double scale);

// The y of the zero line for the window height; the low-resolution layout of the main window
// puts it lower.
int32_t ChartZeroLine(int32_t window_height, bool low_res_layout);
// The y of a chart value.
double ChartValueY(int32_t zero_line, double units);

// The cursor x for the shown frame, from the pixel offset of that frame on the position slider:
// offset + 10, or 0.42 x offset + 16.1 in the low-resolution layout. A chart narrower than the
// slider (more than the 10 pixel margin) takes the offset scaled to its own width, so the cursor
// stays on the chart to the end of the recording.
double ChartCursorX(int32_t slider_offset, int32_t slider_width, int32_t chart_width,
                    bool low_res_layout);

// One cursor update for frame `frame`, starting from the sample index `index`.
struct CursorStep {
  int32_t index = 0;   // the sample index afterwards
  int32_t shown = -1;  // the sample the readout shows now; -1 leaves the readout as it was
};
// Fewer than 2 samples change nothing. A frame before the first sample gives index 0. A frame
// outside the current sample's range [frame(i), frame(i + 1)] is looked up from the start. The
// frame of the next sample advances the index. The readout shows the sample at or before the
// frame (the frame of the sample itself, or any later frame up to the next sample's).
CursorStep ChartCursorStep(std::span<const ChartSample> samples, int32_t index, uint32_t frame);

// A sample placed on the chart.
struct ChartPoint {
  int32_t sample = 0;
  double x = 0;
};
// Where each sample goes, from left to right. With a scale of 3 or more: sample k at k x scale.
// Otherwise the samples scroll at 3 pixels apart around the anchor: the current index at the
// anchor and later samples to the right while x < width - 6, earlier ones to the left while
// x >= 7.
std::vector<ChartPoint> ChartPoints(int32_t count, double scale, int32_t index, double anchor_x,
                                    int32_t window_width);
// A segment from x0 to x1 is drawn from max(x0, 20); false when nothing of it lies right of 20.
bool ClipSegmentStart(double* x0, double x1);

// The sample under the pointer at x (the one drawn nearest to it), -1 when none is drawn there.
int32_t ChartSampleAt(std::span<const ChartPoint> points, double x);

// The sample the hover box shows for mouse x (x / 6, kept inside the samples); -1 without data.
int32_t ChartHoverSample(int32_t mouse_x, int32_t count);

// "+" or "-" for a value.
std::string ChartSign(double value);
// The absolute value as "%.3f%s" with "G".
std::string ChartValueText(double value);
// The hover box's heading "(%d,%d)".
std::string ChartHoverHeading(int32_t x, int32_t y);

// A background bitmap of width w is copied whole at x = 0, then its part from x = 20 to its right
// edge (1280 - w) / (w - 20) times side by side from x = w, each w - 20 further right. The x of
// every copy, the whole one first; none for a bitmap 20 pixels wide or narrower.
inline constexpr int32_t kChartImageWidth = 1280;
std::vector<int32_t> ChartBitmapTiles(int32_t bitmap_width);

// The hover box's size for the width of "X: 0.000G" and a text line's height: two margins plus
// 58 pixels wide, a heading and three lines plus two margins high.
struct BoxSize {
  int32_t width = 0;
  int32_t height = 0;
};
BoxSize ChartHoverBoxSize(int32_t line_height, int32_t margin);

}  // namespace trackette
