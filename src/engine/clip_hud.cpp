/*
 * Lays out and draws the head-up display onto a planar 4:2:0 picture. LayoutHud derives a text
 * cell size and positions from the picture size, HudTimeText and HudSpeedText give the two lines,
 * and DrawHud renders them with the font rasteriser and paints the boxes, text and G-force dot
 * straight into the planes. Every drawing helper clips to the picture, so layout positions outside
 * it are simply cut off.
 */
#include "engine/clip_hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/trips.h"

namespace trackette {
namespace {

// Darkens and greys the box (clipped to the picture) behind a part of the display.
void DarkBox(AVFrame* p, int x, int y, int w, int h) {
  // Luma moves three quarters of the way to kHudBoxLuma, e.g. 200 becomes 16 + 184 / 4 = 62;
  // chroma bounds are halved with the end rounded up, so columns 3..7 cover chroma columns 1..3.
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(p->width, x + w), y1 = std::min(p->height, y + h);
  for (int row = y0; row < y1; ++row) {
    uint8_t* line = p->data[0] + static_cast<ptrdiff_t>(row) * p->linesize[0];
    for (int col = x0; col < x1; ++col)
      line[col] = static_cast<uint8_t>(kHudBoxLuma + (line[col] - kHudBoxLuma) / 4);
  }
  for (int row = y0 / 2; row < (y1 + 1) / 2; ++row) {
    for (int plane = 1; plane <= 2; ++plane) {
      uint8_t* line = p->data[plane] + static_cast<ptrdiff_t>(row) * p->linesize[plane];
      for (int col = x0 / 2; col < (x1 + 1) / 2; ++col)
        line[col] = 128;
    }
  }
}

void Text(AVFrame* p, const TextBitmap& text, int x, int y) {
  for (int ty = 0; ty < text.height; ++ty) {
    const int row = y + ty;
    if (row < 0 || row >= p->height) continue;
    uint8_t* line = p->data[0] + static_cast<ptrdiff_t>(row) * p->linesize[0];
    for (int tx = 0; tx < text.width; ++tx) {
      const int col = x + tx;
      if (col < 0 || col >= p->width) continue;
      // Blends by coverage a (0..255) onto the luma only, e.g. a = 128 over 16 gives (235·128 +
      // 16·127) / 255 = 125; chroma stays as the box left it.
      const int a = text.at(tx, ty);
      line[col] = static_cast<uint8_t>((kHudTextLuma * a + line[col] * (255 - a)) / 255);
    }
  }
}

void Disc(AVFrame* p, int cx, int cy, int r, int luma, bool ring_only) {
  for (int y = -r; y <= r; ++y) {
    const int row = cy + y;
    if (row < 0 || row >= p->height) continue;
    uint8_t* line = p->data[0] + static_cast<ptrdiff_t>(row) * p->linesize[0];
    for (int x = -r; x <= r; ++x) {
      const int col = cx + x;
      if (col < 0 || col >= p->width) continue;
      const double d = std::sqrt(static_cast<double>(x * x + y * y));
      // Pixels within half a pixel of radius r are drawn; with ring_only, those more than half a
      // pixel inside are skipped, leaving a ring about one pixel wide.
      if (d > r + 0.5 || (ring_only && d < r - 0.5)) continue;
      line[col] = static_cast<uint8_t>(luma);
    }
  }
}

}  // namespace

HudLayout LayoutHud(int width, int height) {
  HudLayout l;
  // A sixteenth of the height held to 12..64 pixels: 480 gives 30, 720 gives 45, 1080 gives 64 (67
  // clamped).
  const int cell = std::clamp(height / 16, 12, 64);
  l.font.height = cell;
  l.font.weight = 700;
  l.margin = std::max(4, cell / 3);
  l.time_x = l.margin;
  // The time line sits one cell above the speed line at the bottom left; the G-force circle has a
  // one-cell radius in the bottom right corner.
  l.time_y = height - l.margin - 2 * cell;
  l.speed_x = l.margin;
  l.speed_y = height - l.margin - cell;
  l.dot_radius = cell;
  l.dot_x = width - l.margin - l.dot_radius;
  l.dot_y = height - l.margin - l.dot_radius;
  return l;
}

std::string HudTimeText(const HudState& state) {
  return LocalTimeText(state.time);
}

std::string HudSpeedText(const HudState& state) {
  if (!state.has_speed) return "-- km/h";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f km/h", state.speed_kmh);
  return text;
}

void DrawHud(AVFrame* picture, const HudState& state, const HudLayout& layout,
             const FontRasterizer& fonts) {
  const TextBitmap time = fonts.Render(HudTimeText(state), layout.font, false);
  const TextBitmap speed = fonts.Render(HudSpeedText(state), layout.font, false);
  // The box reaches from the time line's top to the speed bitmap's bottom, as wide as the wider
  // line plus padding; it is drawn before the text so the text blends onto it.
  const int pad = layout.margin / 2;
  const int box_w = std::max(time.width, speed.width) + 2 * pad;
  DarkBox(picture, layout.time_x - pad, layout.time_y - pad, box_w,
          layout.speed_y + speed.height - layout.time_y + 2 * pad);
  Text(picture, time, layout.time_x, layout.time_y);
  Text(picture, speed, layout.speed_x, layout.speed_y);

  const int r = layout.dot_radius;
  DarkBox(picture, layout.dot_x - r - pad, layout.dot_y - r - pad, 2 * (r + pad) + 1,
          2 * (r + pad) + 1);
  // An outline and a centre mark in grey 128; the dot is the G-force scaled by the radius, clamped
  // so 1 g or more lands on the rim.
  Disc(picture, layout.dot_x, layout.dot_y, r, 128, true);
  Disc(picture, layout.dot_x, layout.dot_y, 1, 128, false);
  // Up the circle is forward pull (acceleration), down is braking; right is a pull to the right.
  const double fx = std::clamp(state.sideways_g, -1.0, 1.0);
  // Negated because picture rows grow downward.
  const double fy = std::clamp(-state.forward_g, -1.0, 1.0);
  Disc(picture, layout.dot_x + static_cast<int>(std::lround(fx * r)),
       layout.dot_y + static_cast<int>(std::lround(fy * r)), std::max(2, r / 6), kHudTextLuma,
       false);
}

}  // namespace trackette
