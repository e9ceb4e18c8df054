/*
 * Builds the test pictures and the JPEG frames the transcoder and writer tests feed in.
 * FillGradient paints the three planes of an encoder's picture, and the two encoding helpers pass
 * that picture through an FFEncoder to get one MJPEG frame. PlanePsnr scores a decoded plane
 * against a reference. RecorderStyleFrame then rewrites the encoder's output segment by segment
 * into the recorder's own layout.
 */
#include "present/picture_fixtures.h"

#include <cmath>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace trackette::test {

void FillGradient(AVFrame* picture) {
  // The descriptor's chroma shifts give the size of planes 1 and 2, so the same loop serves 4:2:0,
  // 4:2:2 and 4:4:4 pictures.
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
  for (int plane = 0; plane < 3; ++plane) {
    // AV_CEIL_RSHIFT rounds up, so an odd width still covers its last chroma column: 1281 with a
    // shift of 1 gives 641.
    const int w = plane == 0 ? picture->width : AV_CEIL_RSHIFT(picture->width, desc->log2_chroma_w);
    const int h =
        plane == 0 ? picture->height : AV_CEIL_RSHIFT(picture->height, desc->log2_chroma_h);
    for (int y = 0; y < h; ++y) {
      // Rows are addressed through linesize because a plane's rows may be padded past w bytes.
      uint8_t* row = picture->data[plane] + static_cast<ptrdiff_t>(y) * picture->linesize[plane];
      for (int x = 0; x < w; ++x) {
        switch (plane) {
          case 0:
            // Luma runs from 16 up to at most 16 + 199 + 29 = 244, so the cast never wraps.
            row[x] = static_cast<uint8_t>(16 + (x * 200 / w + y * 30 / h));
            break;
          case 1:
            // Plane 1 varies only down the rows (60 to 179) and plane 2 only across (200 down to
            // 81), so a swapped or shifted chroma plane changes the result.
            row[x] = static_cast<uint8_t>(60 + y * 120 / h);
            break;
          default:
            row[x] = static_cast<uint8_t>(200 - x * 120 / w);
            break;
        }
      }
    }
  }
}

// Reads a from the sample (ax, ay) onward and b from its origin, so b can be checked against a
// crop of a.
double PlanePsnr(const AVFrame* a, const AVFrame* b, int plane, int w, int h, int ax, int ay) {
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* ra = a->data[plane] + static_cast<ptrdiff_t>(y + ay) * a->linesize[plane] + ax;
    const uint8_t* rb = b->data[plane] + static_cast<ptrdiff_t>(y) * b->linesize[plane];
    for (int x = 0; x < w; ++x) {
      const double d = static_cast<double>(ra[x]) - rb[x];
      sum += d * d;
    }
  }
  const double mse = sum / (static_cast<double>(w) * h);
  // Identical planes give an MSE of 0, which log10 cannot take, so 99 dB stands for a perfect
  // match; an MSE of 1 gives about 48.1 dB.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::vector<uint8_t> EncodeGradientFrame(int width, int height, int quantiser) {
  FFEncoder encoder;
  // A failed setup yields an empty frame, which callers can test for.
  if (encoder.Setup(width, height, quantiser) != 0) return {};
  FillGradient(encoder.Picture());
  std::vector<uint8_t> frame;
  encoder.EncodeVideo(encoder.Picture(), frame);
  return frame;
}

std::vector<uint8_t> RecorderStyleFrame(int width, int height) {
  // Encode with the typical Huffman tables, then drop the comment and the table segments.
  FFEncoder encoder;
  // Init is split from Open here so the private Huffman option can be set on the context before
  // the encoder opens.
  AVCodecContext* context = encoder.Init(kCodecMjpeg);
  if (context == nullptr) return {};
  ApplyEncoderSettings(context, width, height, 2);
  // The encoder must code with the typical tables, because the table segments are cut out below
  // and decoders then fall back on those same tables.
  av_opt_set(context->priv_data, "huffman", "default", 0);
  if (encoder.Open() != 0) return {};
  FillGradient(encoder.Picture());
  std::vector<uint8_t> lavc;
  if (encoder.EncodeVideo(encoder.Picture(), lavc) <= 0) return {};

  // This fixed prefix replaces the encoder's own start bytes, which is why the scan below begins
  // at offset 2.
  std::vector<uint8_t> frame = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
  // Each header segment is a 0xFF byte, a marker byte and a two-byte big-endian length that counts
  // itself but not the marker, so a segment with length 17 spans 19 bytes.
  size_t pos = 2;
  // The walk stops at the scan, at a byte that is not 0xFF, or when fewer than 4 bytes are left;
  // whatever remains is copied unchanged after the loop.
  while (pos + 4 <= lavc.size() && lavc[pos] == 0xFF) {
    const uint8_t marker = lavc[pos + 1];
    const size_t length = (static_cast<size_t>(lavc[pos + 2]) << 8) | lavc[pos + 3];
    if (marker == 0xDA) break;  // start of scan: the rest is the picture
    // Segments with marker 0xFE or 0xC4 are skipped. Every other segment is copied whole, marker
    // and length included.
    if (marker != 0xFE && marker != 0xC4)
      frame.insert(frame.end(), lavc.begin() + static_cast<ptrdiff_t>(pos),
                   lavc.begin() + static_cast<ptrdiff_t>(pos + 2 + length));
    pos += 2 + length;
  }
  frame.insert(frame.end(), lavc.begin() + static_cast<ptrdiff_t>(pos), lavc.end());
  return frame;
}

}  // namespace trackette::test
