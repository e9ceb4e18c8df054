// MJPEG pictures as the recorder writes them: baseline JPEG, 4:2:2, beginning with the start of
// image marker and a 16-byte JFIF segment (20 bytes in all) instead of the encoder's comment.
#pragma once

#include <cstdint>
#include <vector>

#include "present/ff_codec.h"
#include "sim/scene_renderer.h"

namespace trackette::sim {

// Replaces the APP0 and comment segments right after the start of image marker with the
// recorder's JFIF segment. A picture without a start of image marker is returned unchanged.
std::vector<uint8_t> WithRecorderJfifHead(const std::vector<uint8_t>& jpeg);

class RecorderJpegEncoder {
 public:
  // quantiser 1 (best) .. 31 (smallest).
  bool Open(int width, int height, int quantiser);
  bool Encode(const YuvPicture& picture, std::vector<uint8_t>* out);

 private:
  FFEncoder m_encoder;
  std::vector<uint8_t> m_scratch;
  int m_width = 0;
  int m_height = 0;
};

}  // namespace trackette::sim
