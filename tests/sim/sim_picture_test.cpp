// The simulated pictures as ffmpeg decodes them: the burnt-in frame number can be read back,
// the road moves, and two cameras show different scenes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sim/bitmap_font.h"
#include "sim/scene_renderer.h"
#include "sim/sim_test_util.h"

namespace trackette {
namespace {

// Pixels are stored row by row with channels interleaved, so At reads index (y × width + x) ×
// channels + c.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 1;
  std::string pixels;
  uint8_t At(int x, int y, int c = 0) const {
    return static_cast<uint8_t>(pixels[(static_cast<size_t>(y) * width + x) * channels + c]);
  }
};

// The ffmpeg select filter picks the frame by its index n, with the comma escaped for the filter
// parser. The frame is written raw to stdout as gray or rgb24, and its size must be width × height
// × channels.
Picture DecodeFrame(const std::filesystem::path& path, uint32_t frame, int width, int height,
                    bool rgb) {
  Picture p{width, height, rgb ? 3 : 1, {}};
  const test::CommandResult r =
      test::RunCommand("ffmpeg -nostdin -v error -i " + test::ShellQuote(path.string()) +
                       " -vf 'select=eq(n\\," + std::to_string(frame) +
                       ")' -frames:v 1 -f rawvideo -pix_fmt " + (rgb ? "rgb24" : "gray") + " -");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.size(), static_cast<size_t>(width) * height * p.channels);
  p.pixels = r.out;
  return p;
}

// Reads the digits of a text line drawn with the built-in font at (x, y), choosing for each
// character the digit whose glyph matches the sampled cells best.
std::string ReadDigits(const Picture& p, int x, int y, int scale, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    // Characters step kGlyphAdvance × scale pixels apart.
    const int gx = x + static_cast<int>(i) * sim::kGlyphAdvance * scale;
    int best_digit = -1;
    // A start of 1000 is above any possible mismatch count, so the first digit tried always
    // becomes the first best.
    int best_misses = 1000;
    for (char d = '0'; d <= '9'; ++d) {
      const uint8_t* rows = sim::GlyphRows(d);
      int misses = 0;
      for (int row = 0; row < sim::kGlyphHeight; ++row)
        for (int col = 0; col < sim::kGlyphWidth; ++col) {
          // The leftmost column is the highest of the kGlyphWidth bits in each glyph row.
          const bool on = (rows[row] >> (sim::kGlyphWidth - 1 - col)) & 1;
          // The centre of each scaled cell is sampled, which keeps away from the blur at its
          // edges. Brighter than 190 counts as lit.
          const uint8_t v = p.At(gx + col * scale + scale / 2, y + row * scale + scale / 2);
          misses += on != (v > 190);
        }
      if (misses < best_misses) {
        best_misses = misses;
        best_digit = d;
      }
    }
    // Up to three mismatched cells are accepted. Worse than that, the character reads as '?'.
    text += best_misses <= 3 ? static_cast<char>(best_digit) : '?';
  }
  return text;
}

std::string FrameNumberText(const Picture& p, int x0, int camera_width) {
  // x skips a 2 × scale margin and one glyph advance for the '#'. y skips the margin and one line
  // of glyph height + 3 rows.
  const int scale = sim::SceneTextScale(camera_width, p.height);
  const int x = x0 + 2 * scale + sim::kGlyphAdvance * scale;  // after the '#'
  const int y = 2 * scale + (sim::kGlyphHeight + 3) * scale;  // second line
  return ReadDigits(p, x, y, scale, 6);
}

TEST(SimPicture, FrameNumberIsReadableInEveryCase) {
  if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  struct Case {
    uint32_t width, height, frame;
  };
  for (const Case& c :
       {Case{320, 240, 0}, Case{640, 480, 17}, Case{720, 240, 29}, Case{1440, 240, 23}}) {
    sim::SimOptions o = test::SmallOptions();
    o.width = c.width;
    o.height = c.height;
    o.seconds = 2;
    test::TempDir dir;
    const auto path = test::WriteRecording(dir, o);
    const Picture p =
        DecodeFrame(path, c.frame, static_cast<int>(c.width), static_cast<int>(c.height), false);
    char want[16];
    // The frame number is six digits with leading zeros: frame 17 gives "000017".
    std::snprintf(want, sizeof want, "%06u", c.frame);
    const int camera_width =
        static_cast<int>(sim::IsTwoCameraSize(c.width, c.height) ? c.width / 2 : c.width);
    EXPECT_EQ(FrameNumberText(p, 0, camera_width), want) << c.width << "x" << c.height;
    if (camera_width != static_cast<int>(c.width)) {
      EXPECT_EQ(FrameNumberText(p, camera_width, camera_width), want) << "right camera";
    }
  }
}

TEST(SimPicture, RoadMovesBetweenFrames) {
  if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  sim::SimOptions o = test::SmallOptions();
  test::TempDir dir;
  const auto path = test::WriteRecording(dir, o);
  const Picture a = DecodeFrame(path, 0, 320, 240, false);
  const Picture b = DecodeFrame(path, 7, 320, 240, false);
  // The road region is rows 140 to 239 and columns 100 to 219. Frames 0 and 7 must differ by more
  // than 2 grey levels per pixel on average.
  double road_change = 0;
  for (int y = 140; y < 240; ++y)
    for (int x = 100; x < 220; ++x)
      road_change += std::abs(a.At(x, y) - b.At(x, y));
  EXPECT_GT(road_change / (100.0 * 120.0), 2.0);
}

TEST(SimPicture, TwoCamerasShowDifferentScenes) {
  if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  sim::SimOptions o = test::SmallOptions();
  o.width = 1280;
  o.height = 480;
  o.seconds = 1;
  test::TempDir dir;
  const auto path = test::WriteRecording(dir, o);
  const Picture p = DecodeFrame(path, 3, 1280, 480, true);
  // Averages channel c (0 red, 2 blue in rgb24) over a 40 × 240 block in the upper part of one
  // camera's half.
  auto sky = [&](int x0, int c) {
    double sum = 0;
    for (int y = 120; y < 160; ++y)
      for (int x = x0 + 200; x < x0 + 440; ++x)
        sum += p.At(x, y, c);
    return sum / (40.0 * 240.0);
  };
  // Front camera: blue day sky; rear camera: warm dusk sky.
  EXPECT_GT(sky(0, 2), sky(0, 0) + 40);
  EXPECT_GT(sky(640, 0), sky(640, 2) + 20);
}

}  // namespace
}  // namespace trackette
