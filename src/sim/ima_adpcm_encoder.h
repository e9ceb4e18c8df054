// IMA/DVI ADPCM encoder for mono sound in the block layout of WAV files (format tag 17): each
// block begins with the first sample as a 16-bit predictor, the 8-bit step index and a reserved
// byte, followed by 4-bit codes, low nibble first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace trackette::sim {

inline constexpr uint32_t kImaBlockAlign = 256;

// Samples held by one mono block: the header sample plus two per remaining byte.
constexpr uint32_t ImaSamplesPerBlock(uint32_t block_align) {
  return (block_align - 4) * 2 + 1;
}

class ImaAdpcmEncoder {
 public:
  explicit ImaAdpcmEncoder(uint32_t block_align = kImaBlockAlign) : m_block_align(block_align) {}

  uint32_t block_align() const { return m_block_align; }
  uint32_t samples_per_block() const { return ImaSamplesPerBlock(m_block_align); }

  // Encodes the samples into whole blocks appended to out; a short last block is padded with
  // its last sample. The step index carries over from block to block.
  void Encode(std::span<const int16_t> samples, std::vector<uint8_t>* out);

 private:
  uint8_t EncodeSample(int sample);

  uint32_t m_block_align;
  int m_predictor = 0;
  int m_index = 0;
};

}  // namespace trackette::sim
