// Synthetic pictures and JPEG frames for the transcoder and JPEG writer tests.
#pragma once

#include <cstdint>
#include <vector>

#include "present/ff_codec.h"

namespace trackette::test {

// Fills a planar YUV picture with smooth gradients that differ per plane, so that any shift of a
// plane or of a chroma sample shows.
void FillGradient(AVFrame* picture);

// Peak signal-to-noise ratio in dB of one plane of b against a over w x h samples.
double PlanePsnr(const AVFrame* a, const AVFrame* b, int plane, int w, int h, int ax = 0,
                 int ay = 0);

// An MJPEG frame of our encoder (starts with the start-of-image marker and a comment segment).
std::vector<uint8_t> EncodeGradientFrame(int width, int height, int quantiser = 2);

// A frame as the recorder writes it: start of image, a 16-byte JFIF segment and the picture's
// segments without Huffman tables (decoders then rely on the typical tables).
std::vector<uint8_t> RecorderStyleFrame(int width, int height);

}  // namespace trackette::test
