/*
 * Checks the date-time stamp that BurnInDateTime burns into decoded MJPEG pictures. The overlay's
 * text bitmap must be a 16-pixel line of pure 0/255 coverage, and the painted stamp must be white
 * glyphs with a black outline in the luma plane, with chroma left neutral. Each test decodes a
 * uniform picture of luma 120 from MakeLumaFrame with FFDecoder and makes it writable before
 * painting. Any luma that then strays more than 3 from 120 counts as paint. For 1440-wide pictures
 * each 720-pixel half is checked on its own and against the other.
 */
#include <gtest/gtest.h>

#include "present/ff_codec.h"
#include "present/overlay_controller.h"
#include "present/present_fixtures.h"

namespace trackette {
namespace {

using test::MakeLumaFrame;

TEST(BurnIn, TheTextBitmapIsThe16PixelArialLine) {
  auto fonts = FontRasterizer::Create();
  ASSERT_NE(fonts, nullptr);
  EXPECT_NE(fonts->FontFile().find("LiberationSans"), std::string::npos) << fonts->FontFile();
  COverlayController overlay(fonts.get());
  ASSERT_TRUE(overlay.SetText("2023/11/14  22:13:20"));
  const TextBitmap& b = overlay.Bitmap();
  EXPECT_EQ(b.height, 16);
  // The line is laid out to end at the picture's right edge from x = width - 300.
  EXPECT_GE(b.width, 290);
  EXPECT_LE(b.width, 300);
  // Coverage must be fully off or fully on, never an antialiased level between.
  for (uint8_t v : b.coverage)
    EXPECT_TRUE(v == 0 || v == 255);
}

// Tally of changed pixels and their bounding box. The min values start huge and the max values at
// -1, so a region with no changes ends with min above max.
struct Change {
  int count = 0;
  int white = 0;
  int black = 0;
  int min_x = 1 << 30, max_x = -1, min_y = 1 << 30, max_y = -1;
};

// Where the luma plane of b differs from a uniform picture of value base.
Change LumaChanges(const AVFrame* p, uint8_t base, int x0, int x1) {
  Change c;
  for (int y = 0; y < p->height; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint8_t v = p->data[0][y * p->linesize[0] + x];
      if (std::abs(v - base) <= 3) continue;
      ++c.count;
      c.white += v == 255;
      c.black += v == 0;
      c.min_x = std::min(c.min_x, x);
      c.max_x = std::max(c.max_x, x);
      c.min_y = std::min(c.min_y, y);
      c.max_y = std::max(c.max_y, y);
    }
  }
  return c;
}

TEST(BurnIn, WhiteOnBlackAtTheStatedPlaces) {
  auto fonts = FontRasterizer::Create();
  ASSERT_NE(fonts, nullptr);
  for (const int width : {720, 1440}) {
    std::vector<uint8_t> jpeg = MakeLumaFrame(
        width, 240, [](int, int) { return 120; }, 1);
    FFDecoder decoder;
    ASSERT_NE(decoder.Init(kCodecMjpeg), nullptr);
    ASSERT_EQ(decoder.Open(), 0);
    AVFrame* picture = decoder.DecodeVideo(jpeg.data(), static_cast<int>(jpeg.size()));
    ASSERT_NE(picture, nullptr);
    // Makes the frame's planes writable before BurnInDateTime paints into them.
    ASSERT_EQ(av_frame_make_writable(picture), 0);
    // The decoder's own line stride is wider than the picture.
    EXPECT_GE(picture->linesize[0], width);
    COverlayController overlay(fonts.get());
    ASSERT_TRUE(BurnInDateTime(picture, overlay, "2023/11/14  22:13:20"));

    // A 1440-wide picture holds two 720-wide camera halves, and each half is checked on its own.
    const int halves = width == 1440 ? 2 : 1;
    Change per_half[2];
    for (int h = 0; h < halves; ++h) {
      const int x0 = h * 720;
      per_half[h] = LumaChanges(picture, 120, x0, x0 + 720);
      const Change& c = per_half[h];
      EXPECT_GT(c.white, 150) << width;
      EXPECT_GT(c.black, 150) << width;
      // Every changed pixel is exactly white or exactly black, with no blending into the grey
      // background.
      EXPECT_EQ(c.white + c.black, c.count) << width;
      // The box and its outline: x from 420 of each half, rows 223 to 238.
      EXPECT_GE(c.min_x, x0 + 420) << width;
      EXPECT_LT(c.max_x, x0 + 720) << width;
      EXPECT_GE(c.min_y, 223) << width;
      EXPECT_LE(c.max_y, 238) << width;
      // Chroma of the painted pixels stays neutral.
      for (int y = 223; y < 239; ++y)
        for (int x = x0 + 420; x < x0 + 720; ++x) {
          // Chroma is read at x / 2 on the same row, so the planes are taken to be half width and
          // full height. 128 is neutral.
          EXPECT_NEAR(picture->data[1][y * picture->linesize[1] + x / 2], 128, 3);
          EXPECT_NEAR(picture->data[2][y * picture->linesize[2] + x / 2], 128, 3);
        }
    }
    if (halves == 2) {
      // Both camera halves carry the same stamp.
      EXPECT_EQ(per_half[0].count, per_half[1].count);
      // The two halves must match byte for byte across the whole stamp box.
      for (int y = 223; y < 239; ++y)
        for (int x = 420; x < 720; ++x)
          ASSERT_EQ(picture->data[0][y * picture->linesize[0] + x],
                    picture->data[0][y * picture->linesize[0] + x + 720]);
    }
  }
}

TEST(BurnIn, OutlineSurroundsEveryGlyphPixel) {
  auto fonts = FontRasterizer::Create();
  ASSERT_NE(fonts, nullptr);
  std::vector<uint8_t> jpeg = MakeLumaFrame(
      720, 240, [](int, int) { return 120; }, 1);
  FFDecoder decoder;
  decoder.Init(kCodecMjpeg);
  ASSERT_EQ(decoder.Open(), 0);
  AVFrame* picture = decoder.DecodeVideo(jpeg.data(), static_cast<int>(jpeg.size()));
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(av_frame_make_writable(picture), 0);
  COverlayController overlay(fonts.get());
  ASSERT_TRUE(BurnInDateTime(picture, overlay, "2024/02/29  08:09:10"));
  const TextBitmap& b = overlay.Bitmap();
  // Every neighbour of a white pixel inside the text box is white or black.
  for (int i = 0; i < b.height; ++i)
    for (int j = 0; j < b.width; ++j) {
      // Only glyph pixels are checked. The bitmap's top left lands at (420, 223) in the picture.
      if (b.at(j, i) == 0) continue;
      const int x = 420 + j;
      const int y = 223 + i;
      ASSERT_EQ(picture->data[0][y * picture->linesize[0] + x], 255);
      for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj) {
          // Neighbours outside the bitmap are skipped, so only outline pixels inside the text box
          // are required.
          if (i + di < 0 || i + di >= b.height || j + dj < 0 || j + dj >= b.width) continue;
          const uint8_t v = picture->data[0][(y + di) * picture->linesize[0] + x + dj];
          EXPECT_TRUE(v == 0 || v == 255);
        }
    }
}

}  // namespace
}  // namespace trackette
