/*
 * Tests for the paired MJPEG encoder and decoder in FFCodec. A gradient picture is encoded,
 * decoded and compared plane by plane by PSNR. Each encode must give one whole JPEG that ffprobe
 * can read, and the quantiser must change the output size. Packed RGB input must come out as the
 * expected full-range YUV. The encoder is set up with Setup before Picture or EncodeVideo are
 * used, and the decoder goes through Init, then Open, then DecodeVideo. Bad inputs and settings
 * give -1 or null and leave the encoder usable.
 */
#include "present/ff_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "present/picture_fixtures.h"
#include "support/test_support.h"

namespace trackette {
namespace {

TEST(FFCodec, EncodeDecodeRoundTripKeepsThePicture) {
  FFCodec codec;
  ASSERT_EQ(codec.encoder.Setup(320, 240, 2), 0);
  test::FillGradient(codec.encoder.Picture());
  std::vector<uint8_t> frame;
  ASSERT_GT(codec.encoder.EncodeVideo(codec.encoder.Picture(), frame), 0);
  // The size check guards the byte reads below, which look for the JPEG start-of-image marker FF
  // D8.
  ASSERT_GE(frame.size(), 4u);
  EXPECT_EQ(frame[0], 0xFF);
  EXPECT_EQ(frame[1], 0xD8);

  AVCodecContext* context = codec.decoder.Init(kCodecMjpeg);
  ASSERT_NE(context, nullptr);
  // Zeroing the size means the decoder has to take width and height from the JPEG headers instead
  // of the context.
  context->width = 0;
  context->height = 0;
  ASSERT_EQ(codec.decoder.Open(), 0);
  AVPacket* packet = codec.decoder.Packet();
  packet->data = frame.data();
  packet->size = static_cast<int>(frame.size());
  const AVFrame* picture = codec.decoder.DecodeVideo(packet);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 320);
  EXPECT_EQ(picture->height, 240);
  // YUVJ422P is full-range 4:2:2, so the chroma planes are half width and full height, hence
  // 160x240 in the chroma PSNR calls.
  EXPECT_EQ(picture->format, AV_PIX_FMT_YUVJ422P);
  // Each plane must come back above 38 dB PSNR; the arguments after the pictures are the plane
  // index, width and height.
  EXPECT_GT(test::PlanePsnr(codec.encoder.Picture(), picture, 0, 320, 240), 38.0);
  EXPECT_GT(test::PlanePsnr(codec.encoder.Picture(), picture, 1, 160, 240), 38.0);
  EXPECT_GT(test::PlanePsnr(codec.encoder.Picture(), picture, 2, 160, 240), 38.0);
}

TEST(FFCodec, EveryPictureIsOneCompleteJpeg) {
  // One picture in, one picture out: the second call must not give back the first picture.
  FFEncoder encoder;
  ASSERT_EQ(encoder.Setup(64, 32, 4), 0);
  std::vector<uint8_t> first, second;
  test::FillGradient(encoder.Picture());
  ASSERT_GT(encoder.EncodeVideo(encoder.Picture(), first), 0);
  // Only the luma plane is zeroed, across linesize times 32 rows, which is enough to make the
  // second JPEG differ.
  memset(encoder.Picture()->data[0], 0, static_cast<size_t>(encoder.Picture()->linesize[0]) * 32);
  ASSERT_GT(encoder.EncodeVideo(encoder.Picture(), second), 0);
  EXPECT_NE(first, second);
  for (const auto* jpeg : {&first, &second}) {
    // Each output must end with the end-of-image marker FF D9, so no encode holds a partial or
    // leftover picture.
    EXPECT_EQ((*jpeg)[jpeg->size() - 2], 0xFF);
    EXPECT_EQ((*jpeg)[jpeg->size() - 1], 0xD9);
  }
}

TEST(FFCodec, FfprobeReadsOurFrames) {
  if (!test::HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  test::TempDir dir;
  const std::vector<uint8_t> frame = test::EncodeGradientFrame(720, 480, 1);
  ASSERT_FALSE(frame.empty());
  test::WriteFileBytes(dir / "f.jpg", frame);
  const auto probe = test::RunCommand(
      "ffprobe -v error -show_entries stream=codec_name,width,height,pix_fmt -of csv=p=0 " +
      test::ShellQuote((dir / "f.jpg").string()));
  EXPECT_EQ(probe.exit_code, 0);
  // With csv=p=0, ffprobe prints only the field values, as one line for the one stream.
  EXPECT_EQ(probe.out, "mjpeg,720,480,yuvj422p\n");
}

TEST(FFCodec, QuantiserIsHonoured) {
  const auto fine = test::EncodeGradientFrame(320, 240, 1);
  const auto coarse = test::EncodeGradientFrame(320, 240, 31);
  ASSERT_FALSE(fine.empty());
  ASSERT_FALSE(coarse.empty());
  // Quantiser 1 must give more than twice the bytes of quantiser 31; for example, a 5000-byte
  // coarse frame needs a fine frame over 10000 bytes.
  EXPECT_GT(fine.size(), coarse.size() * 2);
}

TEST(FFEncoder, EncodesPackedRgb) {
  FFCodec codec;
  ASSERT_EQ(codec.encoder.Setup(64, 48, 2), 0);
  std::vector<uint8_t> rgb(64 * 48 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 255;  // pure red
    rgb[i + 1] = 0;
    rgb[i + 2] = 0;
  }
  std::vector<uint8_t> frame;
  // The stride is 64*3 bytes per row; EncodePacked converts the RGB24 rows into the encoder's own
  // picture format before encoding.
  ASSERT_GT(codec.encoder.EncodePacked(rgb.data(), 64 * 3, AV_PIX_FMT_RGB24, frame), 0);
  codec.decoder.Init(kCodecMjpeg);
  ASSERT_EQ(codec.decoder.Open(), 0);
  // This overload of DecodeVideo takes a byte pointer and a length instead of a packet.
  const AVFrame* picture = codec.decoder.DecodeVideo(frame.data(), static_cast<int>(frame.size()));
  ASSERT_NE(picture, nullptr);
  // Full-range BT.601 red: Y 76, Cb 85, Cr 255.
  const int y = picture->data[0][20 * picture->linesize[0] + 30];
  const int u = picture->data[1][20 * picture->linesize[1] + 15];
  const int v = picture->data[2][20 * picture->linesize[2] + 15];
  EXPECT_NEAR(y, 76, 4);
  EXPECT_NEAR(u, 85, 4);
  EXPECT_NEAR(v, 255, 4);
}

TEST(FFEncoder, RefusesWhatItCannotEncode) {
  FFEncoder encoder;
  // Open before any Init has no codec to open.
  EXPECT_EQ(encoder.Open(), -1);  // no codec yet
  // Codec id 99 is not one Init accepts, so it returns null and Open still fails.
  EXPECT_EQ(encoder.Init(99), nullptr);
  EXPECT_EQ(encoder.Open(), -1);
  ASSERT_EQ(encoder.Setup(128, 96, 3), 0);
  std::vector<uint8_t> out;

  // Buffer too small.
  uint8_t tiny[16];
  // The fixed-buffer overload returns -1 when the JPEG would not fit in the given 16 bytes.
  EXPECT_EQ(encoder.EncodeVideo(encoder.Picture(), tiny, sizeof tiny), -1);
  // Pictures smaller than the encoder's size or of another format.
  const AvFramePtr small = AllocPicture(AV_PIX_FMT_YUVJ422P, 128, 95);
  // The picture must match the set-up size exactly: 95 rows is one short, and 126 columns is two
  // short.
  EXPECT_EQ(encoder.EncodeVideo(small.get(), out), -1);
  const AvFramePtr narrow = AllocPicture(AV_PIX_FMT_YUVJ422P, 126, 96);
  EXPECT_EQ(encoder.EncodeVideo(narrow.get(), out), -1);
  const AvFramePtr other = AllocPicture(AV_PIX_FMT_YUV420P, 128, 96);
  EXPECT_EQ(encoder.EncodeVideo(other.get(), out), -1);
  EXPECT_EQ(encoder.EncodeVideo(nullptr, out), -1);
  // None of the refused encodes appends anything to the output vector.
  EXPECT_TRUE(out.empty());
  // The encoder still works afterwards.
  EXPECT_GT(encoder.EncodeVideo(encoder.Picture(), out), 0);
}

TEST(FFEncoder, RefusedSettingsFailOpen) {
  FFEncoder encoder;
  AVCodecContext* context = encoder.Init(kCodecMjpeg);
  ASSERT_NE(context, nullptr);
  // Zero width and height are applied to the context, so Open rejects them, and Picture() stays
  // null after the failed Open.
  ApplyEncoderSettings(context, 0, 0, 1);
  EXPECT_EQ(encoder.Open(), -1);
  EXPECT_EQ(encoder.Picture(), nullptr);
}

}  // namespace
}  // namespace trackette
