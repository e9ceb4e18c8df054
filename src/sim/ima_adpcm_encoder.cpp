/*
 * Encode writes each block's header, then packs two codes per byte from EncodeSample. EncodeSample
 * carries the predictor and step index from sample to sample. The predictor is reset to each
 * block's first sample, but the step index is not reset.
 */
#include "sim/ima_adpcm_encoder.h"

#include <algorithm>

namespace trackette::sim {
namespace {

// Index changes by code magnitude: the four small codes shrink the step, and larger codes grow it
// more.
constexpr int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

}  // namespace

// Bits 4, 2 and 1 mark whether the remaining difference reaches step, step/2 and step/4, and bit 8
// is the sign. delta rebuilds the decoder's value, starting from step/8, so the predictor tracks
// what a decoder would produce.
uint8_t ImaAdpcmEncoder::EncodeSample(int sample) {
  int step = kStepTable[m_index];
  int diff = sample - m_predictor;
  uint8_t code = 0;
  if (diff < 0) {
    code = 8;
    diff = -diff;
  }
  int delta = step >> 3;
  if (diff >= step) {
    code |= 4;
    diff -= step;
    delta += step;
  }
  step >>= 1;
  if (diff >= step) {
    code |= 2;
    diff -= step;
    delta += step;
  }
  step >>= 1;
  if (diff >= step) {
    code |= 1;
    delta += step;
  }
  m_predictor += (code & 8) ? -delta : delta;
  // Keeps the predictor in 16-bit range and the index inside the 89-entry table.
  m_predictor = std::clamp(m_predictor, -32768, 32767);
  m_index = std::clamp(m_index + kIndexTable[code & 7], 0, 88);
  return code;
}

void ImaAdpcmEncoder::Encode(std::span<const int16_t> samples, std::vector<uint8_t>* out) {
  const size_t per_block = samples_per_block();
  for (size_t start = 0; start < samples.size(); start += per_block) {
    // Indices past the end repeat the last sample, which pads the final block; an empty input
    // writes no blocks.
    auto at = [&](size_t i) {
      const size_t k = std::min(start + i, samples.size() - 1);
      return static_cast<int>(samples[k]);
    };
    const size_t base = out->size();
    out->resize(base + m_block_align, 0);
    uint8_t* block = out->data() + base;
    m_predictor = at(0);
    block[0] = static_cast<uint8_t>(m_predictor & 0xFF);
    block[1] = static_cast<uint8_t>((m_predictor >> 8) & 0xFF);
    block[2] = static_cast<uint8_t>(m_index);
    block[3] = 0;
    // Sample 0 sits in the header, and each following byte holds the next two samples. A 256-byte
    // block therefore holds 1 + 252 × 2 = 505 samples.
    for (size_t i = 1, byte = 4; byte < m_block_align; i += 2, ++byte) {
      const uint8_t low = EncodeSample(at(i));
      const uint8_t high = EncodeSample(at(i + 1));
      block[byte] = static_cast<uint8_t>(low | (high << 4));
    }
  }
}

}  // namespace trackette::sim
