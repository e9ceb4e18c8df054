/*
 * Computes where and how a recorded picture is shown. SizeCode maps known resolutions to codes,
 * and each code selects the aspect ratio and size caps used to fit a window or the full screen.
 * ChannelRects then cuts the source rectangle out of the scaled picture. Display modes 1 and 2
 * show the left or the right half of a side-by-side picture. Helpers also give the surface size,
 * colour adjustments in fixed point and the scaler's pixel format.
 */
#include "present/display_rects.h"

#include <algorithm>

namespace trackette {

namespace {

// Narrows the wider dimension of the rectangle to num:den, keeping it centred.
PixelRect FitAspect(const PixelRect& r, int num, int den) {
  PixelRect out = r;
  const int w = r.width();
  const int h = r.height();
  // Compares w/h with num/den by cross-multiplying in 64 bits. An 800x480 rectangle at 4:3 gives
  // 2400 > 1920, so its width becomes 640 and left moves in by 80.
  if (static_cast<int64_t>(w) * den > static_cast<int64_t>(h) * num) {
    const int nw = static_cast<int>(static_cast<int64_t>(h) * num / den);
    out.left = r.left + (w - nw) / 2;
    out.right = out.left + nw;
  } else {
    const int nh = static_cast<int>(static_cast<int64_t>(w) * den / num);
    out.top = r.top + (h - nh) / 2;
    out.bottom = out.top + nh;
  }
  return out;
}

// Narrows the width when it exceeds num:den by 2 pixels or more, else the height when that does.
PixelRect FitAspectWithSlack(const PixelRect& r, int num, int den) {
  PixelRect out = r;
  const int w = r.width();
  const int h = r.height();
  // Plain int arithmetic. At 3:2, 721x480 keeps its width (difference 1) and, since want_h is 480,
  // its height too, so a 1-pixel excess is tolerated.
  const int want_w = h * num / den;
  if (w - want_w >= 2) {
    out.left = r.left + (w - want_w) / 2;
    out.right = out.left + want_w;
    return out;
  }
  const int want_h = w * den / num;
  if (h - want_h >= 2) {
    out.top = r.top + (h - want_h) / 2;
    out.bottom = out.top + want_h;
  }
  return out;
}

PixelRect CapWidth(PixelRect r, int max_width) {
  // Trims both sides equally; an odd excess leaves the extra pixel on the right.
  if (r.width() > max_width) {
    r.left += (r.width() - max_width) / 2;
    r.right = r.left + max_width;
  }
  return r;
}

PixelRect CapHeight(PixelRect r, int max_height) {
  if (r.height() > max_height) {
    r.top += (r.height() - max_height) / 2;
    r.bottom = r.top + max_height;
  }
  return r;
}

}  // namespace

// Returns 0 for any size not in the table. Codes 8 to 10 are the half-height sizes.
int SizeCode(int width, int height) {
  struct Entry {
    int w, h, code;
  };
  static constexpr Entry kCodes[] = {
      {640, 480, 1}, {1280, 720, 2}, {1280, 480, 3},   {720, 480, 4},
      {720, 576, 5}, {640, 390, 6},  {640, 360, 7},    {1440, 240, 8},
      {720, 240, 9}, {720, 288, 10}, {1920, 1080, 11},
  };
  for (const Entry& e : kCodes) {
    if (e.w == width && e.h == height) return e.code;
  }
  return 0;
}

bool IsHalfHeight(int width, int height) {
  return (width == 720 || width == 1440) && (height == 240 || height == 288);
}

bool IsWideHalfHeight(int width, int height) {
  return width == 1440 && (height == 240 || height == 288);
}

PixelSize SurfaceSizeFor(int width, int height) {
  if (width == 1280 && height == 720) return {1280, 720};
  // Narrower than 16:9 means widened to 16:9 at the same height: 640x480 gives 853x480.
  if (static_cast<int64_t>(width) * 720 < static_cast<int64_t>(height) * 1280)
    return {static_cast<int>(static_cast<int64_t>(height) * 1280 / 720), height};
  // Wider than 16:9: as wide as the picture; a 16:9 height, but never less than the picture's.
  return {width, std::max(height, static_cast<int>(static_cast<int64_t>(width) * 720 / 1280))};
}

ColourDetails ColourToDetails(int brightness, int contrast, int saturation) {
  // Turns percent into 16.16 fixed point, rounded. Brightness 0 gives 0 and contrast or saturation
  // 0 give 65536; contrast 50 gives (150 * 65536 + 50) / 100 = 98304.
  return ColourDetails{(brightness * 65536 + 50) / 100, ((contrast + 100) * 65536 + 50) / 100,
                       ((saturation + 100) * 65536 + 50) / 100};
}

AVPixelFormat ScalerFormatForDepth(int bits_per_pixel) {
  switch (bits_per_pixel) {
    case 16:
      return AV_PIX_FMT_RGB565LE;
    case 32:
      return AV_PIX_FMT_BGRA;
    default:
      return AV_PIX_FMT_NONE;
  }
}

PixelRect FitBufferToPicture(const PixelRect& window, int width, int height) {
  const int code = SizeCode(width, height);
  switch (code) {
    case 1: {
      // 4:3, always by the width.
      PixelRect out = window;
      // The width comes from the height and may exceed the window: a 600x600 window gives nw = 800
      // and left = -100.
      const int nw = window.height() / 3 * 4;
      out.left = window.left + (window.width() - nw) / 2;
      out.right = out.left + nw;
      return out;
    }
    case 2:
    case 11:
      return FitAspect(window, 16, 9);
    case 4:
    case 9:
      return FitAspectWithSlack(window, 3, 2);
    case 5:
    case 10:
      return FitAspectWithSlack(window, 5, 4);
    default:
      return window;
  }
}

PixelSize ScaledSizeFor(const PixelRect& fitted, int width, int height) {
  // Each dimension is held between 1 and the picture's own size.
  return {std::clamp(fitted.width(), 1, std::max(width, 1)),
          std::clamp(fitted.height(), 1, std::max(height, 1))};
}

bool IsFullScreen(PixelSize client, PixelSize screen) {
  if (client.width <= 0 || client.height <= 0) return false;
  // A client exactly 4 pixels smaller than the screen in both directions counts as full screen, as
  // does an exact match.
  return (client.width + 4 == screen.width && client.height + 4 == screen.height) ||
         (client.width == screen.width && client.height == screen.height);
}

bool IsTwoCameraPicture(int width, int height) {
  return (width == 1280 && height == 480) || (width == 1440 && height == 240);
}

PixelRect WindowedDestination(int size_code, const PixelRect& client) {
  switch (size_code) {
    case 1:
      // Fitted to 4:3, then held to at most 630x480, centred.
      return CapHeight(CapWidth(FitAspect(client, 4, 3), 630), 480);
    case 2:
    case 11:
      return FitAspect(client, 16, 9);
    case 4:
    case 9: {
      PixelRect r = FitAspect(client, 3, 2);
      // Clients up to 720x480 keep the 3:2 fit, shifted right by 5 pixels. Larger ones are capped
      // at 720x480.
      if (client.width() <= 720 && client.height() <= 480) {
        r.left += 5;
        r.right += 5;
        return r;
      }
      return CapHeight(CapWidth(r, 720), 480);
    }
    case 5:
    case 10: {
      PixelRect r = FitAspect(client, 5, 4);
      if (client.width() > 720 && client.height() >= 576) r = CapWidth(r, 630);
      if (client.height() > 576) r = CapHeight(r, 480);
      return r;
    }
    case 6:
      return CapHeight(CapWidth(FitAspect(client, 16, 9), 640), 390);
    case 7:
      return CapHeight(CapWidth(FitAspect(client, 16, 9), 640), 360);
    default:
      return client;
  }
}

PixelRect FullScreenDestination(const PixelRect& client, int size_code, int display_mode,
                                PixelSize scaled, int ratio_mode) {
  // A non-zero ratio mode, or an empty scaled size, fills the whole client.
  if (ratio_mode != 0 || scaled.width <= 0 || scaled.height <= 0) return client;
  int w = scaled.width;
  int h = scaled.height;
  // Side-by-side modes show half the width. A scaled 1440x240 picture in mode 1 with code 8 is
  // fitted at 720:480.
  if (display_mode == 1 || display_mode == 2) w /= 2;
  // Half-height pictures are shown at twice their height.
  if (size_code == 8 || size_code == 9 || size_code == 10) h *= 2;
  return FitAspect(client, w, h);
}

BlitRects ChannelRects(int display_mode, int size_code, const PixelRect& destination,
                       PixelSize scaled) {
  BlitRects out;
  if (display_mode == 1 || display_mode == 2) {
    // Split modes are always fitted at 4:3 and widened by 3 pixels on each side. The source skips
    // a column next to the centre: at width 1280, mode 1 takes [0, 639) and mode 2 takes [641,
    // 1280).
    PixelRect d = FitAspect(destination, 4, 3);
    d.left -= 3;
    d.right += 3;
    out.destination = d;
    const int half = scaled.width / 2;
    const int height = size_code == 8 ? std::min(240, scaled.height) : scaled.height;
    out.source = display_mode == 1 ? PixelRect{0, 0, half - 1, height}
                                   : PixelRect{half + 1, 0, scaled.width, height};
    return out;
  }
  out.destination = destination;
  int height = destination.height();
  // Half-height codes cut the source to one field height (240 or 288) whatever the destination's
  // height, and the blit stretches it.
  if (size_code == 8 || size_code == 9) height = 240;
  if (size_code == 10) height = 288;
  out.source =
      PixelRect{0, 0, std::min(destination.width(), scaled.width), std::min(height, scaled.height)};
  return out;
}

}  // namespace trackette
