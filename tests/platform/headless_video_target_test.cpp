// The headless video target against what a window shows: the picture stretched into its
// destination, nothing else left standing, and every pixel opaque.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/video_target.h"

namespace trackette {
namespace {

// A picture whose pixel (x, y) reads B = x, G = y, R = 200 and a transparent alpha.
struct Picture {
  Picture(int width, int height, int pad = 8)
      : size{width, height}, pitch((width + pad) * 4), bytes(static_cast<size_t>(pitch) * height) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &bytes[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4];
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = 200;
        p[3] = 0;
      }
    }
  }
  PixelSize size;
  int pitch;
  std::vector<uint8_t> bytes;
};

struct Pixel {
  uint8_t b, g, r, a;
  bool operator==(const Pixel&) const = default;
};

Pixel At(const std::vector<uint8_t>& client, int width, int x, int y) {
  const uint8_t* p = &client[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

constexpr Pixel kBlack{0, 0, 0, 255};

TEST(HeadlessVideoTarget, OutsideTheDestinationIsBlackAndNoEarlierPictureRemains) {
  HeadlessVideoTarget target({64, 48});
  const Picture big(64, 48);
  target.Present(big.bytes.data(), big.pitch, big.size, {0, 0, 64, 48}, {0, 0, 64, 48}, false);
  const Picture small(20, 10);
  const PixelRect dest{10, 5, 30, 15};
  target.Present(small.bytes.data(), small.pitch, small.size, {0, 0, 20, 10}, dest, false);
  const auto client = target.Client();
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= dest.left && x < dest.right && y >= dest.top && y < dest.bottom;
      const Pixel p = At(client, 64, x, y);
      if (inside) {
        // One to one: the pixel the destination offset names, made opaque.
        EXPECT_EQ(p, (Pixel{static_cast<uint8_t>(x - 10), static_cast<uint8_t>(y - 5), 200, 255}))
            << x << "," << y;
      } else {
        EXPECT_EQ(p, kBlack) << x << "," << y;
      }
    }
  }
  // Without a picture the whole area is black.
  target.Present(nullptr, 0, {}, {}, dest, false);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(At(target.Client(), 64, x, y), kBlack);
}

// Doubling, halving and mirroring seen through the picture's coordinate pixels.
TEST(HeadlessVideoTarget, StretchesMirrorsAndClipsToTheClient) {
  struct Case {
    const char* what;
    PixelRect source;
    PixelRect dest;
    bool mirrored;
    int factor_x2;  // destination pixels per source pixel, times two (4: doubled, 1: halved)
  };
  const Case cases[] = {
      {"doubled", {0, 0, 16, 12}, {0, 0, 32, 24}, false, 4},
      {"halved", {0, 0, 32, 24}, {0, 0, 16, 12}, false, 1},
      {"cropped source doubled", {4, 2, 12, 10}, {0, 0, 16, 16}, false, 4},
      {"one to one", {0, 0, 32, 24}, {0, 0, 32, 24}, false, 2},
  };
  const Picture picture(32, 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessVideoTarget target({c.dest.right, c.dest.bottom});
    target.Present(picture.bytes.data(), picture.pitch, picture.size, c.source, c.dest, false);
    HeadlessVideoTarget turned({c.dest.right, c.dest.bottom});
    turned.Present(picture.bytes.data(), picture.pitch, picture.size, c.source, c.dest, true);
    const auto plain = target.Client();
    const auto flipped = turned.Client();
    const int w = c.dest.right, h = c.dest.bottom;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Pixel p = At(plain, w, x, y);
        EXPECT_EQ(p.b, c.source.left + x * 2 / c.factor_x2) << x << "," << y;
        EXPECT_EQ(p.g, c.source.top + y * 2 / c.factor_x2) << x << "," << y;
        EXPECT_EQ(p.a, 255);
        // Mirrored is the same picture turned by 180 degrees.
        EXPECT_EQ(At(flipped, w, w - 1 - x, h - 1 - y), p) << x << "," << y;
      }
    }
  }

  // A destination reaching past the client keeps the pixels that fall inside it in place.
  HeadlessVideoTarget target({16, 16});
  target.Present(picture.bytes.data(), picture.pitch, picture.size, {16, 8, 32, 24},
                 {-4, -2, 12, 14}, false);
  const auto client = target.Client();
  EXPECT_EQ(At(client, 16, 0, 0), (Pixel{20, 10, 200, 255}));
  EXPECT_EQ(At(client, 16, 7, 5), (Pixel{27, 15, 200, 255}));
  EXPECT_EQ(At(client, 16, 12, 3), kBlack);
  EXPECT_EQ(At(client, 16, 3, 14), kBlack);

  // A source reaching past the picture reads only the picture.
  target.Present(picture.bytes.data(), picture.pitch, picture.size, {24, 16, 40, 30},
                 {0, 0, 16, 16}, false);
  const auto clipped = target.Client();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const Pixel p = At(clipped, 16, x, y);
      EXPECT_TRUE(p.b >= 24 && p.b < 32 && p.g >= 16 && p.g < 24) << x << "," << y;
    }
  }
}

TEST(HeadlessVideoTarget, FillBlackCoversOnlyItsRectangleInsideTheClient) {
  HeadlessVideoTarget target({16, 8});
  const Picture picture(16, 8);
  target.Present(picture.bytes.data(), picture.pitch, picture.size, {0, 0, 16, 8}, {0, 0, 16, 8},
                 false);
  target.FillBlack({12, -3, 40, 4});
  const auto client = target.Client();
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool black = x >= 12 && y < 4;
      EXPECT_EQ(At(client, 16, x, y) == kBlack, black) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace trackette
