// The typical Huffman tables of the JPEG standard (ITU-T T.81, Annex K.3), as one DHT segment.
// Frames of motion JPEG carry no tables of their own; a JPEG file made from such a frame needs
// them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace trackette {

inline constexpr size_t kHuffmanSegmentSize = 420;

// FF C4, length 418, then luminance DC (class/id 0x00), chrominance DC (0x01), luminance AC
// (0x10) and chrominance AC (0x11), each as class/id byte, 16 code counts and the symbols.
extern const std::array<uint8_t, kHuffmanSegmentSize> StandardHuffmanTables;

}  // namespace trackette
