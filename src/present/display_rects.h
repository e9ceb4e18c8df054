// The geometry of the display: size codes, surface sizes, the fitting of the display buffer and
// of the window rectangle to the picture, and the source and destination rectangles of the
// channel modes. Pure functions, so every rule can be checked on its own.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "platform/pixel_rect.h"

namespace trackette {

// The display's numbering of the decoded picture size (0 for sizes it does not know).
int SizeCode(int width, int height);

// Half-height pictures (720 or 1440 wide, 240 or 288 high) carry the burned-in date and time.
bool IsHalfHeight(int width, int height);
bool IsWideHalfHeight(int width, int height);

// The off-screen surface for a decoded picture: 16:9, at least as large as the picture.
PixelSize SurfaceSizeFor(int width, int height);

// Brightness, contrast and saturation for the scaler (16.16 fixed point) from the user's
// colour triple in percent steps.
struct ColourDetails {
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  bool operator==(const ColourDetails&) const = default;
};
ColourDetails ColourToDetails(int brightness, int contrast, int saturation);

// The scaler's destination format for a surface depth; AV_PIX_FMT_NONE when there is none.
AVPixelFormat ScalerFormatForDepth(int bits_per_pixel);

// The window rectangle narrowed to the picture's aspect ratio (display buffer set-up); sizes
// without a fitting rule come back unchanged.
PixelRect FitBufferToPicture(const PixelRect& window, int width, int height);

// The scaled picture size: the fitted rectangle's size, never larger than the decoded picture.
PixelSize ScaledSizeFor(const PixelRect& fitted, int width, int height);

// True when the client area fills the screen: exactly, or inside a 2-pixel frame on each side.
bool IsFullScreen(PixelSize client, PixelSize screen);

// Pictures of 1280 x 480 and 1440 x 240 carry two cameras side by side (channel 1 on the left
// half, channel 2 on the right); only they have a channel to choose.
bool IsTwoCameraPicture(int width, int height);

// The destination rectangle of a windowed display for a size code (before the channel modes).
PixelRect WindowedDestination(int size_code, const PixelRect& client);

// Full screen: ratio mode 0 keeps the shown part's aspect ratio, centred; other modes fill it.
PixelRect FullScreenDestination(const PixelRect& client, int size_code, int display_mode,
                                PixelSize scaled, int ratio_mode);

struct BlitRects {
  PixelRect source;
  PixelRect destination;
};

// Display modes 1 (channel 1, left half) and 2 (channel 2, right half) narrow the destination to
// 4:3 and show one half of the scaled picture; any other mode shows the whole scaled picture.
// The source never reaches outside the scaled picture.
BlitRects ChannelRects(int display_mode, int size_code, const PixelRect& destination,
                       PixelSize scaled);

}  // namespace trackette
