// The head-up display burnt into a clip's pictures: date and time, speed, and a small dot that
// shows the horizontal G-force. Drawn on the luma plane of a planar YUV picture with the
// program's text rasteriser; the boxes behind it are darkened and made grey so that it reads on
// any scene.
#pragma once

#include <string>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/font_rasterizer.h"

namespace trackette {

struct HudState {
  double time = 0;  // UTC seconds
  bool has_speed = false;
  double speed_kmh = 0;
  double forward_g = 0;   // along the course, braking negative
  double sideways_g = 0;  // across it
};

// Where the parts go on a picture of the given size.
struct HudLayout {
  FontSpec font;
  int margin = 0;
  int time_x = 0, time_y = 0;    // top left of the time line's cell
  int speed_x = 0, speed_y = 0;  // top left of the speed line's cell
  int dot_x = 0, dot_y = 0;      // centre of the G-force circle (1 g at its rim)
  int dot_radius = 0;
};
HudLayout LayoutHud(int width, int height);

// "2024-05-17 08:15:12" (local time) and "52 km/h" ("-- km/h" without a fix).
std::string HudTimeText(const HudState& state);
std::string HudSpeedText(const HudState& state);

// The luma value of text pixels and of the darkened box behind them.
inline constexpr int kHudTextLuma = 235;
inline constexpr int kHudBoxLuma = 16;

// Draws the display onto a planar 4:2:0 picture.
void DrawHud(AVFrame* picture, const HudState& state, const HudLayout& layout,
             const FontRasterizer& fonts);

}  // namespace trackette
