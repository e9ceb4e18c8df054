/*
 * Draws the synthetic road picture into a planar YUV 4:2:2 buffer. RenderScene splits the picture
 * into one full-width strip or two half-width strips and calls RenderCamera for each. RenderCamera
 * fills every row from a palette chosen by camera and night. Colours are converted to YUV once per
 * row, once per building in the skyline, and per pixel only inside the night headlight beam. Text
 * is burnt in afterwards. Positions feed Hash, so the skyline and road texture stay the same from
 * frame to frame and move only with course and distance. The mean of the luma plane is returned.
 */
#include "sim/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "sim/bitmap_font.h"

namespace trackette::sim {
namespace {

struct Rgb {
  double r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(const Rgb& c, double k) {
  return {c.r * k, c.g * k, c.b * k};
}

uint8_t Clamp8(double v) {
  // Rounds to the nearest integer and then clamps, so overbright values saturate at 255 instead of
  // wrapping. For example, a beam-brightened 240 becomes 960 before clamping.
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

struct Yuv {
  uint8_t y, u, v;
};

// JPEG (full-range BT.601) conversion.
Yuv ToYuv(const Rgb& c) {
  return {Clamp8(0.299 * c.r + 0.587 * c.g + 0.114 * c.b),
          Clamp8(128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b),
          Clamp8(128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b)};
}

uint32_t Hash(int64_t n) {
  // Multiply and xor-shift steps spread neighbouring inputs into unrelated outputs; only the low
  // 32 bits are returned.
  uint64_t x = static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 32;
  return static_cast<uint32_t>(x);
}

struct Palette {
  Rgb sky_top, sky_horizon, building, window, road, grass, mark, kerb_red, kerb_white;
};

// The rear camera gets the dusk palette. Night scales each colour by its own factor, with sky
// darkened most and marks least, but leaves window untouched so lit windows stand out.
Palette MakePalette(bool rear, bool night) {
  Palette p;
  if (!rear) {
    p = {{60, 120, 205}, {185, 212, 238}, {95, 105, 125}, {230, 220, 150}, {92, 92, 98},
         {78, 138, 62},  {240, 240, 240}, {200, 40, 40},  {235, 235, 235}};
  } else {
    p = {{95, 55, 120},  {245, 165, 95}, {70, 50, 70},  {250, 200, 120}, {105, 96, 90},
         {120, 110, 60}, {245, 215, 80}, {40, 60, 190}, {235, 235, 235}};
  }
  if (night) {
    const double k = 0.22;
    p.sky_top = Scale(p.sky_top, 0.12);
    p.sky_horizon = Scale(p.sky_horizon, 0.25);
    p.building = Scale(p.building, 0.3);
    p.road = Scale(p.road, k);
    p.grass = Scale(p.grass, k);
    p.mark = Scale(p.mark, 0.5);
    p.kerb_red = Scale(p.kerb_red, 0.4);
    p.kerb_white = Scale(p.kerb_white, 0.4);
  }
  return p;
}

void RenderCamera(const SceneState& s, bool rear, int x0, int cw, YuvPicture* pic) {
  const int ch = pic->height;
  const Palette pal = MakePalette(rear, s.night);
  // With ch = 480: horizon is 216, ground_rows is 264 and depth_k is 792. The first ground row (d
  // = 1) lies 792 m ahead and the bottom row (d = 264) lies 3 m ahead.
  const double horizon = 0.45 * ch;
  const double ground_rows = ch - horizon;
  const double depth_k = 3.0 * ground_rows;  // depth 3 m at the bottom row
  const double speed_ms = s.speed_kmh / 3.6;
  // Yaw in rad/s divided by speed in m/s gives 1/radius. At 36 km/h (10 m/s) and 10°/s this is
  // 0.1745/10 ≈ 0.0175 per metre. Below 1 m/s the road stays straight so the division never blows
  // up.
  double curvature = speed_ms > 1 ? (s.yaw_rate_dps * 3.14159265 / 180.0) / speed_ms : 0;
  curvature = std::clamp(curvature, -0.05, 0.05) * (rear ? -1 : 1);
  const double travel = rear ? -s.distance_m : s.distance_m;
  // A 90° course shifts the skyline by one camera width; the rear camera pans the other way.
  const double pan = (rear ? -1 : 1) * s.course_deg * cw / 90.0;
  const int block_w = std::max(4, cw / 24);
  const double max_building = 0.22 * ch;

  // Each row picks among a few colours converted once per row (per building for the skyline);
  // only the night headlight beam is shaded per pixel.
  std::vector<Yuv> row(static_cast<size_t>(cw));
  const Yuv window = ToYuv(pal.window);
  for (int y = 0; y < ch; ++y) {
    if (y < horizon) {
      const Yuv sky = ToYuv(Mix(pal.sky_top, pal.sky_horizon, y / horizon));
      const bool window_row = y % 7 >= 2 && y % 7 < 5 && (s.night || rear);
      int64_t last_block = INT64_MIN;
      bool in_building = false;
      Yuv building{};
      for (int x = 0; x < cw; ++x) {
        const int64_t wx = static_cast<int64_t>(std::floor(x + pan));
        // Floor division keeps blocks evenly sized across zero. With block_w = 26, wx = -1 gives
        // (-1 - 26 + 1)/26 = -1, not 0.
        const int64_t block = wx >= 0 ? wx / block_w : (wx - block_w + 1) / block_w;
        if (block != last_block) {
          last_block = block;
          const uint32_t h = Hash(block);
          // h % 1000 runs from 0 to 999, so heights run from 0.25 to about 1.0 × max_building.
          const double height = (0.25 + (h % 1000) / 1333.0) * max_building;
          in_building = y >= horizon - height;
          if (in_building) building = ToYuv(Scale(pal.building, 0.85 + (h % 7) / 30.0));
        }
        if (!in_building) {
          row[x] = sky;
          continue;
        }
        const int64_t in_x = wx - block * block_w;
        // Windows occupy rows 2–4 of every 7 and columns 2–3 of every 6, away from each block's
        // outer two columns. A hash of block, window row and window column lights about one in
        // three of them.
        const bool lit = window_row && in_x % 6 >= 2 && in_x % 6 < 4 && in_x > 1 &&
                         in_x < block_w - 2 && (Hash(block * 977 + y / 7 * 31 + in_x / 6) % 3) == 0;
        row[x] = lit ? window : building;
      }
    } else {
      const double d = y - horizon + 1;
      const double z = depth_k / d;  // metres ahead
      const double px_per_m = 0.7 * cw * d / ground_rows / 4.0;
      // The road's centre drifts by 0.5·c·z² metres, converted at this row's px_per_m, so distant
      // rows bend most.
      const double centre = cw / 2.0 + 0.5 * curvature * z * z * px_per_m;
      // The second fmod keeps the phase in 0..9 when z + travel is negative, as with the rear
      // camera's negated travel. Marks are 4 m on and 5 m off.
      const bool dash = std::fmod(std::fmod(z + travel, 9.0) + 9.0, 9.0) < 4.0;
      // Kerb colour alternates every 1.5 m of z + travel.
      const bool kerb_red = (static_cast<int64_t>(std::floor((z + travel) / 1.5)) & 1) != 0;
      // Haze blends toward the horizon colour in proportion to distance, capped at 60% from 120 m
      // on.
      const double haze = 0.6 * std::min(1.0, z / 120.0);
      const Rgb road =
          Scale(pal.road, 0.94 + 0.06 * ((Hash(static_cast<int64_t>((z + travel) * 4)) & 3) / 3.0));
      const Rgb kerb = kerb_red ? pal.kerb_red : pal.kerb_white;
      const bool beam = s.night && !rear;
      const Yuv mark_yuv = ToYuv(Mix(pal.mark, pal.sky_horizon, haze));
      const Yuv road_yuv = ToYuv(Mix(road, pal.sky_horizon, haze));
      const Yuv kerb_yuv = ToYuv(Mix(kerb, pal.sky_horizon, haze));
      const Yuv grass_yuv = ToYuv(Mix(pal.grass, pal.sky_horizon, haze));
      const double beam_reach = std::clamp(12.0 / z, 0.0, 1.0);
      for (int x = 0; x < cw; ++x) {
        const double xm = (x - centre) / px_per_m;
        const double ax = std::fabs(xm);
        // The dashed centre line is 0.2 m wide, and the edge lines sit 3.7–3.85 m out. Road runs
        // to 4 m, kerb to 4.5 m, and grass lies beyond.
        const bool is_mark = (ax < 0.1 && dash) || (ax > 3.7 && ax < 3.85);
        if (!beam) {
          row[x] = is_mark ? mark_yuv : ax < 4.0 ? road_yuv : ax < 4.5 ? kerb_yuv : grass_yuv;
          continue;
        }
        Rgb c = is_mark ? pal.mark : ax < 4.0 ? road : ax < 4.5 ? kerb : pal.grass;
        // The beam brightens up to fourfold, as a Gaussian across the road, and weakens as 12/z
        // beyond 12 m.
        c = Mix(c, Scale(c, 4.0), std::exp(-xm * xm / 10.0) * beam_reach);
        row[x] = ToYuv(Mix(c, pal.sky_horizon, haze));
      }
    }
    // The camera strip starts at column x0 in luma and at x0/2 in chroma. Each chroma sample takes
    // the colour of the even pixel of its pair.
    uint8_t* yp = pic->y.data() + static_cast<size_t>(y) * pic->width + x0;
    uint8_t* up = pic->u.data() + static_cast<size_t>(y) * pic->chroma_width() + x0 / 2;
    uint8_t* vp = pic->v.data() + static_cast<size_t>(y) * pic->chroma_width() + x0 / 2;
    for (int x = 0; x < cw; ++x) {
      yp[x] = row[x].y;
      if ((x & 1) == 0) {
        up[x / 2] = row[x].u;
        vp[x / 2] = row[x].v;
      }
    }
  }

  // Burnt-in text: clock, frame number, speed; the camera name when there are two.
  const int scale = SceneTextScale(cw, ch);
  const int margin = 2 * scale;
  const int line = (kGlyphHeight + 3) * scale;
  auto text = [&](int x, int y, const std::string& t) {
    DrawText(pic->y.data() + x0, pic->width, cw, ch, x, y, scale, t, 235, true, 16);
    // Neutral chroma under the text so it reads white on any background.
    const int x_end = std::min(cw, x + TextWidth(t, scale) + scale);
    const int y_end = std::min(ch, y + (kGlyphHeight + 1) * scale);
    for (int py = std::max(0, y); py < y_end; ++py)
      for (int px = std::max(0, x) / 2; px < (x_end + 1) / 2 && px < cw / 2; ++px) {
        const size_t i = static_cast<size_t>(py) * pic->chroma_width() + x0 / 2 + px;
        // Averaging with 128 halves each chroma's distance from neutral, desaturating the box
        // behind the glyphs.
        pic->u[i] = static_cast<uint8_t>((pic->u[i] + 128) / 2);
        pic->v[i] = static_cast<uint8_t>((pic->v[i] + 128) / 2);
      }
  };
  char number[32];
  std::snprintf(number, sizeof number, "#%06u", s.frame);
  char speed[32];
  std::snprintf(speed, sizeof speed, "%03d KM/H", static_cast<int>(std::lround(s.speed_kmh)));
  text(margin, margin, s.clock_text);
  text(margin, margin + line, number);
  // Bottom text sits one glyph height, one scale step and the margin above the bottom edge.
  text(margin, ch - margin - kGlyphHeight * scale - scale, speed);
  if (s.two_cameras) {
    const std::string name = rear ? "CAM2 REAR" : "CAM1 FRONT";
    text(cw - margin - TextWidth(name, scale), ch - margin - kGlyphHeight * scale - scale, name);
  }
}

}  // namespace

void YuvPicture::Allocate(int w, int h) {
  width = w;
  height = h;
  y.assign(static_cast<size_t>(w) * h, 0);
  u.assign(static_cast<size_t>(chroma_width()) * h, 128);
  v.assign(static_cast<size_t>(chroma_width()) * h, 128);
}

int SceneTextScale(int camera_width, int camera_height) {
  // Height allows one scale step per 130 rows, but never less than 2. Width limits the scale so a
  // line of 20 glyphs fits. The result is at least 1.
  const int by_height = std::max(2, camera_height / 130);
  const int by_width = std::max(1, camera_width / (20 * kGlyphAdvance + 4));
  return std::max(1, std::min(by_height, by_width));
}

double RenderScene(const SceneState& state, YuvPicture* picture) {
  if (state.two_cameras) {
    // With an odd width, the rear strip gets the extra column.
    const int half = picture->width / 2;
    RenderCamera(state, false, 0, half, picture);
    RenderCamera(state, true, half, picture->width - half, picture);
  } else {
    RenderCamera(state, false, 0, picture->width, picture);
  }
  uint64_t sum = 0;
  for (uint8_t v : picture->y)
    sum += v;
  // An empty luma plane reports 0 instead of dividing by zero.
  return picture->y.empty() ? 0 : static_cast<double>(sum) / static_cast<double>(picture->y.size());
}

}  // namespace trackette::sim
