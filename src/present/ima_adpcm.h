// IMA ADPCM as WAV files carry it (format tag 17), one channel: blocks of 256 bytes, each a
// 16-bit predictor, an 8-bit step index and a reserved byte, then 4-bit codes, low nibble first.
// A block gives 505 samples, the first being the predictor itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trackette {

inline constexpr int kImaBlockBytes = 256;
inline constexpr int kImaBlockSamples = 505;

// Decodes a payload of blocks (a shorter last block gives the samples it holds) into out,
// writing at most capacity samples. Returns the number of samples the payload holds, which is
// more than capacity when out was too small.
size_t DecodeImaAdpcm(const uint8_t* data, size_t size, int16_t* out, size_t capacity);

}  // namespace trackette
