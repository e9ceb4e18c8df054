/*
 * Encodes planar YUV 4:2:2 pictures to MJPEG through m_encoder and rewrites each result into the
 * recorder's frame form. Open records the size and forces the encoder onto the default Huffman
 * tables before opening it, so Open must succeed before Encode is used. Encode copies the three
 * planes row by row into the encoder's frame, encodes into the reused m_scratch buffer, and passes
 * the bytes through ToRecorderFrame. That function rebuilds the segments ahead of the scan and
 * keeps everything from the start of scan onward untouched.
 */
#include "sim/recorder_jpeg.h"

#include <cstring>

#include "common/byte_order.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace trackette::sim {

std::vector<uint8_t> ToRecorderFrame(const std::vector<uint8_t>& jpeg) {
  // Input shorter than four bytes, or not starting with the start of image marker, is returned as
  // it is.
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return jpeg;
  static constexpr uint8_t kHead[20] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                        0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
  std::vector<uint8_t> out(kHead, kHead + sizeof kHead);
  // Each segment is 0xFF, a marker byte and a big-endian length that counts itself but not the two
  // marker bytes.
  size_t pos = 2;
  for (;;) {
    if (pos + 4 > jpeg.size() || jpeg[pos] != 0xFF) return jpeg;
    const uint8_t marker = jpeg[pos + 1];
    if (marker == 0xDA) break;  // start of scan: the rest is the picture
    const size_t length = LoadBE16(&jpeg[pos + 2]);
    // A length below 2 or one that runs past the end returns the whole input unchanged, never a
    // partly rewritten copy.
    if (length < 2 || pos + 2 + length > jpeg.size()) return jpeg;
    // Other segments, such as quantisation tables and the frame header, are copied whole and in
    // their original order.
    if (marker != 0xE0 && marker != 0xFE && marker != 0xC4)
      out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(pos),
                 jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 2 + length));
    pos += 2 + length;
  }
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(pos), jpeg.end());
  return out;
}

bool RecorderJpegEncoder::Open(int width, int height, int quantiser) {
  m_width = width;
  m_height = height;
  AVCodecContext* context = m_encoder.Init(kCodecMjpeg);
  if (context == nullptr) return false;
  ApplyEncoderSettings(context, width, height, quantiser);
  // The recorder's pictures rely on the typical tables; they must be the ones coded with.
  if (av_opt_set(context->priv_data, "huffman", "default", 0) < 0) return false;
  return m_encoder.Open() == 0;
}

bool RecorderJpegEncoder::Encode(const YuvPicture& picture, std::vector<uint8_t>* out) {
  AVFrame* target = m_encoder.Picture();
  if (target == nullptr || picture.width != m_width || picture.height != m_height) return false;
  const int cw = picture.chroma_width();
  // Chroma rows are copied on every luma row because 4:2:2 halves only the width. Destination rows
  // step by linesize, since the encoder's frame rows may be padded.
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(target->data[0] + static_cast<ptrdiff_t>(y) * target->linesize[0],
                picture.y.data() + static_cast<size_t>(y) * picture.width,
                static_cast<size_t>(picture.width));
    std::memcpy(target->data[1] + static_cast<ptrdiff_t>(y) * target->linesize[1],
                picture.u.data() + static_cast<size_t>(y) * cw, static_cast<size_t>(cw));
    std::memcpy(target->data[2] + static_cast<ptrdiff_t>(y) * target->linesize[2],
                picture.v.data() + static_cast<size_t>(y) * cw, static_cast<size_t>(cw));
  }
  if (m_encoder.EncodeVideo(target, m_scratch) < 0) return false;
  *out = ToRecorderFrame(m_scratch);
  return true;
}

}  // namespace trackette::sim
