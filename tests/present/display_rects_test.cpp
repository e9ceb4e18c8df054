/*
 * Table tests for the pure geometry helpers behind the video display. They cover the size code of
 * a picture, the 16:9 surface that holds it, the fixed-point colour triple, the scaler format for
 * a surface depth, how a buffer and a window destination are fitted to the picture's aspect, and
 * which part of a two-camera picture each channel mode shows. Each case lists its inputs and the
 * expected result, and a failure names the case. The expected values fix the rounding: sizes
 * derived by multiplying and dividing are rounded down.
 */
#include "present/display_rects.h"

#include <gtest/gtest.h>

namespace trackette {
namespace {

TEST(DisplayRects, SizeCodes) {
  struct Case {
    int w, h, code;
  };
  // Any size not in the list gets code 0, including the portrait 480x640 and 1440x288.
  const Case cases[] = {{640, 480, 1},  {1280, 720, 2}, {1280, 480, 3},   {720, 480, 4},
                        {720, 576, 5},  {640, 390, 6},  {640, 360, 7},    {1440, 240, 8},
                        {720, 240, 9},  {720, 288, 10}, {1920, 1080, 11}, {800, 600, 0},
                        {1440, 288, 0}, {480, 640, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(SizeCode(c.w, c.h), c.code) << c.w << "x" << c.h;
}

TEST(DisplayRects, SurfaceHoldsThePictureAt16By9) {
  struct Case {
    int w, h;
    PixelSize surface;
  };
  // The picture is widened or heightened to 16:9 and never shrunk. 640x480 gets width 480 × 16 / 9
  // = 853.3, rounded down to 853; 720x240 gets height 720 × 9 / 16 = 405.
  const Case cases[] = {{1280, 720, {1280, 720}}, {640, 480, {853, 480}},
                        {720, 480, {853, 480}},   {720, 240, {720, 405}},
                        {1440, 240, {1440, 810}}, {1920, 1080, {1920, 1080}}};
  for (const Case& c : cases) {
    const PixelSize s = SurfaceSizeFor(c.w, c.h);
    EXPECT_EQ(s, c.surface) << c.w << "x" << c.h;
    EXPECT_GE(s.width, c.w);
    EXPECT_GE(s.height, c.h);
  }
}

TEST(DisplayRects, ColourTripleInFixedPoint) {
  struct Case {
    int b, c, s;
    ColourDetails want;
  };
  // 65536 stands for 1.0. Brightness 10 gives 6554, a tenth of 65536 rounded; contrast -50 halves
  // to 32768; saturation 100 doubles to 131072. Brightness -100 gives -65535, not -65536.
  const Case cases[] = {{0, 0, 0, {0, 65536, 65536}},
                        {10, -50, 100, {6554, 32768, 131072}},
                        {-100, -100, -100, {-65535, 0, 0}}};
  for (const Case& c : cases)
    EXPECT_EQ(ColourToDetails(c.b, c.c, c.s), c.want) << c.b;
}

TEST(DisplayRects, ScalerFormatFollowsTheSurfaceDepth) {
  EXPECT_EQ(ScalerFormatForDepth(32), AV_PIX_FMT_BGRA);
  EXPECT_EQ(ScalerFormatForDepth(16), AV_PIX_FMT_RGB565LE);
  // A 24-bit surface has no scaler format.
  EXPECT_EQ(ScalerFormatForDepth(24), AV_PIX_FMT_NONE);
}

TEST(DisplayRects, DisplayBufferFitsThePictureAspect) {
  struct Case {
    PixelRect window;
    int w, h;
    PixelRect fitted;
    PixelSize scaled;
  };
  // 640x480 in 1000x600 is fitted at 4:3: 600 × 4 / 3 = 800 wide, centred from 100 to 900. It is
  // not enlarged, so it stays 640x480. 1280x720 is fitted at 16:9: 1000 × 9 / 16 = 562.5, rounded
  // to 562 rows, centred from 19 to 581. It is scaled down to 1000x562.
  const Case cases[] = {
      {{0, 0, 1000, 600}, 640, 480, {100, 0, 900, 600}, {640, 480}},
      {{0, 0, 1000, 600}, 1280, 720, {0, 19, 1000, 581}, {1000, 562}},
      {{0, 0, 1000, 600}, 1920, 1080, {0, 19, 1000, 581}, {1000, 562}},
      {{0, 0, 1000, 600}, 720, 240, {50, 0, 950, 600}, {720, 240}},
      {{0, 0, 760, 600}, 720, 288, {5, 0, 755, 600}, {720, 288}},
      // Width within 2 pixels of 5:4: the height is reduced instead.
      {{0, 0, 721, 600}, 720, 576, {0, 12, 721, 588}, {720, 576}},
      // Two-camera pictures are not fitted.
      {{0, 0, 1000, 600}, 1280, 480, {0, 0, 1000, 600}, {1000, 480}},
  };
  for (const Case& c : cases) {
    const PixelRect fitted = FitBufferToPicture(c.window, c.w, c.h);
    EXPECT_EQ(fitted, c.fitted) << c.w << "x" << c.h;
    EXPECT_EQ(ScaledSizeFor(fitted, c.w, c.h), c.scaled) << c.w << "x" << c.h;
  }
}

TEST(DisplayRects, WindowedDestinationPerSizeCode) {
  struct Case {
    int code;
    PixelRect client;
    PixelRect want;
  };
  const Case cases[] = {
      // 640x480 in 1000x600: 4:3, centred, at most 630x480.
      {1, {0, 0, 1000, 600}, {185, 60, 815, 540}},
      {1, {0, 0, 600, 450}, {0, 0, 600, 450}},
      {2, {0, 0, 1000, 600}, {0, 19, 1000, 581}},
      {2, {0, 0, 800, 600}, {0, 75, 800, 525}},
      // Small windows move 3:2 pictures 5 pixels to the right; large ones are capped.
      {9, {0, 0, 700, 400}, {55, 0, 655, 400}},
      {9, {0, 0, 1000, 600}, {140, 60, 860, 540}},
      {4, {0, 0, 1000, 600}, {140, 60, 860, 540}},
      {5, {0, 0, 1000, 700}, {184, 110, 814, 590}},
      {6, {0, 0, 1000, 600}, {180, 105, 820, 495}},
      {7, {0, 0, 1000, 600}, {180, 120, 820, 480}},
      {3, {0, 0, 1000, 600}, {0, 0, 1000, 600}},
      {8, {0, 0, 1000, 600}, {0, 0, 1000, 600}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowedDestination(c.code, c.client), c.want) << "code " << c.code;
}

TEST(DisplayRects, ChannelModes) {
  struct Case {
    int mode, code;
    PixelRect dest;
    PixelSize scaled;
    PixelRect want_source, want_dest;
  };
  const Case cases[] = {
      // Display mode 2 of 1280x480: the right half of the scaled picture in a 4:3 rectangle.
      {2, 3, {0, 0, 1400, 600}, {1280, 480}, {641, 0, 1280, 480}, {297, 0, 1103, 600}},
      {1, 3, {0, 0, 1400, 600}, {1280, 480}, {0, 0, 639, 480}, {297, 0, 1103, 600}},
      {1, 8, {0, 0, 1000, 600}, {1000, 240}, {0, 0, 499, 240}, {97, 0, 903, 600}},
      {2, 8, {0, 0, 1000, 600}, {1000, 240}, {501, 0, 1000, 240}, {97, 0, 903, 600}},
      // A 1080p picture in mode 1 shows its whole height.
      {1, 11, {0, 0, 960, 720}, {960, 540}, {0, 0, 479, 540}, {-3, 0, 963, 720}},
      // Mode 0: the source is as wide as the destination; half-height rows are 240 or 288.
      {0, 1, {185, 60, 815, 540}, {640, 480}, {0, 0, 630, 480}, {185, 60, 815, 540}},
      {0, 9, {140, 60, 860, 540}, {720, 240}, {0, 0, 720, 240}, {140, 60, 860, 540}},
      {0, 10, {0, 0, 750, 600}, {720, 288}, {0, 0, 720, 288}, {0, 0, 750, 600}},
      {0, 3, {0, 0, 1000, 600}, {1000, 480}, {0, 0, 1000, 480}, {0, 0, 1000, 600}},
  };
  for (const Case& c : cases) {
    const BlitRects r = ChannelRects(c.mode, c.code, c.dest, c.scaled);
    EXPECT_EQ(r.source, c.want_source) << "mode " << c.mode << " code " << c.code;
    EXPECT_EQ(r.destination, c.want_dest) << "mode " << c.mode << " code " << c.code;
  }
}

TEST(DisplayRects, OnlySideBySidePicturesCarryTwoCameras) {
  struct Case {
    int w, h;
    bool two;
  };
  // Of the listed sizes, only 1280x480 and 1440x240 carry two cameras side by side.
  const Case cases[] = {{1280, 480, true},  {1440, 240, true}, {1280, 720, false},
                        {640, 480, false},  {720, 240, false}, {1920, 1080, false},
                        {1440, 288, false}, {640, 240, false}, {0, 0, false}};
  for (const Case& c : cases)
    EXPECT_EQ(IsTwoCameraPicture(c.w, c.h), c.two) << c.w << "x" << c.h;
}

TEST(DisplayRects, FullScreenMeansTheClientFillsTheScreen) {
  // A client 4 pixels short of the screen in each direction still counts as full screen, while one
  // 80 rows short does not.
  EXPECT_TRUE(IsFullScreen({1916, 1076}, {1920, 1080}));
  EXPECT_TRUE(IsFullScreen({1920, 1080}, {1920, 1080}));  // a frameless window on the screen
  EXPECT_FALSE(IsFullScreen({1916, 1000}, {1920, 1080}));
  EXPECT_FALSE(IsFullScreen({1280, 720}, {1920, 1080}));
  EXPECT_FALSE(IsFullScreen({0, 0}, {0, 0}));
  // Ratio mode 0 keeps the aspect ratio, ratio mode 1 fills the screen.
  EXPECT_EQ(FullScreenDestination({0, 0, 1916, 1076}, 1, 0, {640, 480}, 0),
            (PixelRect{241, 0, 1675, 1076}));
  EXPECT_EQ(FullScreenDestination({0, 0, 1916, 1076}, 1, 0, {640, 480}, 1),
            (PixelRect{0, 0, 1916, 1076}));
}

}  // namespace
}  // namespace trackette
