/*
 * Tests for FFDecoder. Decoding before a successful Open, or with a codec id that is not a picture
 * codec, gives null. A table of corrupt frames must each fail, with a good frame still decoding
 * straight after. Clearing the fatal-error flag lets a truncated frame decode with concealment,
 * and frames without Huffman tables decode. Crop returns a view into an existing picture's planes,
 * offset to a chroma-aligned corner and keeping the source linesizes. The last test crops one half
 * of a two-camera picture and runs it through the encoder and back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "present/ff_codec.h"
#include "present/picture_fixtures.h"

namespace trackette {
namespace {

TEST(FFDecoder, UnknownCodecAndUnopenedDecoderGiveNothing) {
  FFDecoder decoder;
  EXPECT_EQ(decoder.Open(), -1);
  const std::vector<uint8_t> frame = test::EncodeGradientFrame(32, 32);
  EXPECT_EQ(decoder.DecodeVideo(frame.data(), static_cast<int>(frame.size())), nullptr);
  EXPECT_EQ(decoder.Init(48), nullptr);  // audio frames are not pictures
  EXPECT_EQ(decoder.Open(), -1);
}

// One corrupt-input case: name labels the trace, and make builds the corrupt frame from the good
// one.
struct BadFrame {
  const char* name;
  std::vector<uint8_t> (*make)(const std::vector<uint8_t>& good);
};

// The cuts at byte 100 and byte 40 assume the good 320x240 frame is longer than that.
const BadFrame kBadFrames[] = {
    {"empty", [](const std::vector<uint8_t>&) { return std::vector<uint8_t>(); }},
    {"garbage",
     [](const std::vector<uint8_t>& good) {
       std::vector<uint8_t> v(good.size());
       for (size_t i = 0; i < v.size(); ++i)
         v[i] = static_cast<uint8_t>(i * 7 + 3);
       return v;
     }},
    {"start of image only",
     [](const std::vector<uint8_t>&) {
       return std::vector<uint8_t>{0xFF, 0xD8};
     }},
    {"cut inside the headers",
     [](const std::vector<uint8_t>& good) {
       return std::vector<uint8_t>(good.begin(), good.begin() + 100);
     }},
    {"cut inside the picture",
     [](const std::vector<uint8_t>& good) {
       return std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2);
     }},
    {"segment length beyond the end",
     [](const std::vector<uint8_t>& good) {
       std::vector<uint8_t> v(good.begin(), good.begin() + 40);
       // Bytes 4 and 5 hold the first segment's length; FF F0 claims 65520 bytes in a 40-byte
       // frame.
       v[4] = 0xFF;
       v[5] = 0xF0;
       return v;
     }},
};

TEST(FFDecoder, BadFramesFailCleanlyAndTheDecoderRecovers) {
  const std::vector<uint8_t> good = test::EncodeGradientFrame(320, 240);
  ASSERT_FALSE(good.empty());
  FFDecoder decoder;
  ASSERT_NE(decoder.Init(kCodecMjpeg), nullptr);
  ASSERT_EQ(decoder.Open(), 0);
  for (const BadFrame& bad : kBadFrames) {
    SCOPED_TRACE(bad.name);
    const std::vector<uint8_t> frame = bad.make(good);
    EXPECT_EQ(decoder.DecodeVideo(frame.data(), static_cast<int>(frame.size())), nullptr);
    // Decoding the good frame after each bad one shows that a failed decode leaves no state that
    // spoils the next decode.
    const AVFrame* picture = decoder.DecodeVideo(good.data(), static_cast<int>(good.size()));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 320);
  }
}

TEST(FFDecoder, ConcealmentCanBeAskedFor) {
  const std::vector<uint8_t> good = test::EncodeGradientFrame(320, 240);
  const std::vector<uint8_t> cut(good.begin(),
                                 good.begin() + static_cast<ptrdiff_t>(good.size() / 2));
  FFDecoder decoder;
  AVCodecContext* context = decoder.Init(kCodecMjpeg);
  ASSERT_NE(context, nullptr);
  // The same half-cut frame fails in the bad-frames test, so clearing AV_EF_EXPLODE before Open is
  // what lets the decoder conceal the missing data and return a full-height picture.
  context->err_recognition &= ~AV_EF_EXPLODE;
  ASSERT_EQ(decoder.Open(), 0);
  const AVFrame* picture = decoder.DecodeVideo(cut.data(), static_cast<int>(cut.size()));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->height, 240);
}

TEST(FFDecoder, DecodesFramesWithoutHuffmanTables) {
  // The recorder-style frame carries no Huffman tables, so the decoder has to supply the standard
  // ones to decode it.
  const std::vector<uint8_t> frame = test::RecorderStyleFrame(160, 120);
  ASSERT_FALSE(frame.empty());
  FFDecoder decoder;
  decoder.Init(kCodecMjpeg);
  ASSERT_EQ(decoder.Open(), 0);
  const AVFrame* picture = decoder.DecodeVideo(frame.data(), static_cast<int>(frame.size()));
  ASSERT_NE(picture, nullptr);
  // A fresh gradient of the same size stands for the picture that the fixture encoded.
  const AvFramePtr original = AllocPicture(AV_PIX_FMT_YUVJ422P, 160, 120);
  test::FillGradient(original.get());
  EXPECT_GT(test::PlanePsnr(original.get(), picture, 0, 160, 120), 38.0);
}

// A picture whose every sample encodes its own plane and position.
AvFramePtr PositionPicture(AVPixelFormat format, int width, int height) {
  // Every byte up to linesize is filled, row padding included, so a crop that reads from the wrong
  // place shows as a mismatch.
  AvFramePtr picture = AllocPicture(format, width, height);
  // Only the 4:2:0 format halves the chroma height; the 4:2:2 and 4:4:4 cases keep full-height
  // chroma planes.
  const int chroma_height = format == AV_PIX_FMT_YUVJ420P ? height / 2 : height;
  for (int plane = 0; plane < 3; ++plane) {
    for (int y = 0; y < (plane == 0 ? height : chroma_height); ++y)
      for (int x = 0; x < picture->linesize[plane]; ++x)
        picture->data[plane][y * picture->linesize[plane] + x] =
            static_cast<uint8_t>(plane * 80 + x * 3 + y * 7);
  }
  return picture;
}

TEST(FFDecoder, CropPointsIntoThePlanes) {
  struct Case {
    AVPixelFormat format;
    int top, left;
    int chroma_x_shift, chroma_y_shift;
  };
  const Case cases[] = {
      {AV_PIX_FMT_YUVJ422P, 0, 720, 1, 0},
      {AV_PIX_FMT_YUVJ422P, 13, 2, 1, 0},
      {AV_PIX_FMT_YUVJ420P, 8, 16, 1, 1},
      {AV_PIX_FMT_YUV444P, 5, 3, 0, 0},
  };
  FFDecoder decoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const AvFramePtr picture = PositionPicture(c.format, 1440, 48);
    // The view's plane pointers are offset by (top >> ys) rows and (left >> xs) columns; for 4:2:0
    // with top 8 and left 16, chroma starts at row 4, column 8.
    const AVFrame* view = decoder.Crop(picture.get(), c.top, c.left);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->width, 1440 - c.left);
    EXPECT_EQ(view->height, 48 - c.top);
    EXPECT_EQ(view->format, c.format);
    for (int plane = 0; plane < 3; ++plane) {
      const int xs = plane == 0 ? 0 : c.chroma_x_shift;
      const int ys = plane == 0 ? 0 : c.chroma_y_shift;
      EXPECT_EQ(view->linesize[plane], picture->linesize[plane]);
      // Three positions per plane are compared against the source, each shifted by the crop
      // corner.
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{100, 10}}) {
        EXPECT_EQ(
            view->data[plane][y * view->linesize[plane] + x],
            picture
                ->data[plane][((c.top >> ys) + y) * picture->linesize[plane] + (c.left >> xs) + x]);
      }
    }
  }
}

TEST(FFDecoder, CropRefusesCornersOutsideOrBetweenSamples) {
  FFDecoder decoder;
  const AvFramePtr yuv = PositionPicture(AV_PIX_FMT_YUVJ422P, 64, 32);
  EXPECT_EQ(decoder.Crop(yuv.get(), 0, 3), nullptr);   // splits a chroma sample
  EXPECT_EQ(decoder.Crop(yuv.get(), 0, 64), nullptr);  // nothing left
  // A top of 32 equals the height, so no rows would remain.
  EXPECT_EQ(decoder.Crop(yuv.get(), 32, 0), nullptr);
  EXPECT_EQ(decoder.Crop(yuv.get(), -2, 0), nullptr);
  EXPECT_EQ(decoder.Crop(nullptr, 0, 0), nullptr);
  const AvFramePtr rgb = AllocPicture(AV_PIX_FMT_RGB24, 64, 32);
  // Packed RGB24 has no separate planes to offset, so Crop refuses it.
  EXPECT_EQ(decoder.Crop(rgb.get(), 0, 0), nullptr);
  // In 4:2:2 an odd top is allowed, since chroma is not subsampled vertically; left 62 is even and
  // leaves a 2x1 view.
  EXPECT_NE(decoder.Crop(yuv.get(), 31, 62), nullptr);
}

TEST(FFCodec, OneCameraHalfIsCutAndEncoded) {
  // A two-camera 1440x576 picture: encode its right half at 720x480, so the encoder takes the
  // top 480 rows of the 720x576 half.
  const AvFramePtr wide = AllocPicture(AV_PIX_FMT_YUVJ422P, 1440, 576);
  test::FillGradient(wide.get());
  FFCodec codec;
  ASSERT_EQ(codec.encoder.Setup(720, 480, 1), 0);
  // Crop returns a writable view, so the picture type and timestamp can be set on it directly
  // before encoding.
  AVFrame* view = codec.decoder.Crop(wide.get(), 0, 720);
  ASSERT_NE(view, nullptr);
  view->pict_type = AV_PICTURE_TYPE_I;
  view->pts = 0;
  // The buffer is much larger than any 720x480 JPEG at this quality needs.
  std::vector<uint8_t> buffer(720 * 1440);
  const int size = codec.encoder.EncodeVideo(view, buffer.data(), static_cast<int>(buffer.size()));
  ASSERT_GT(size, 0);

  codec.decoder.Init(kCodecMjpeg);
  ASSERT_EQ(codec.decoder.Open(), 0);
  const AVFrame* half = codec.decoder.DecodeVideo(buffer.data(), size);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->width, 720);
  EXPECT_EQ(half->height, 480);
  // The last two PlanePsnr arguments are the column and row offsets in the source; chroma starts
  // at column 360 because 4:2:2 halves the 720-column offset.
  EXPECT_GT(test::PlanePsnr(wide.get(), half, 0, 720, 480, 720, 0), 38.0);
  EXPECT_GT(test::PlanePsnr(wide.get(), half, 2, 360, 480, 360, 0), 38.0);
  // The left half would not match.
  EXPECT_LT(test::PlanePsnr(wide.get(), half, 2, 360, 480, 0, 0), 25.0);
}

}  // namespace
}  // namespace trackette
