// MJPEG pictures as the recorder writes them: baseline JPEG, 4:2:2, beginning with the start of
// image marker and a 16-byte JFIF segment (20 bytes in all), coded with the typical Huffman
// tables of the JPEG standard and carrying no table segment of their own (decoders fall back on
// the typical tables, as for any MJPEG stream).
#pragma once

#include <cstdint>
#include <vector>

#include "present/ff_codec.h"
#include "sim/scene_renderer.h"

namespace trackette::sim {

// Turns a picture coded with the typical Huffman tables into the recorder's form: the recorder's
// JFIF segment after the start of image marker; APP0, comment and Huffman table segments before
// the scan dropped. A picture that is not a well-formed JPEG is returned unchanged.
std::vector<uint8_t> ToRecorderFrame(const std::vector<uint8_t>& jpeg);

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
