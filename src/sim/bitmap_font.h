// A small built-in 5 × 7 bitmap font (digits, capital letters and a few signs) for writing the
// clock and frame number into simulated pictures.
#pragma once

#include <cstdint>
#include <string_view>

namespace trackette::sim {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
// Horizontal distance from one character to the next, in font pixels.
inline constexpr int kGlyphAdvance = 6;

// Seven rows of five bits (bit 4 is the leftmost column); a blank glyph for unknown characters.
const uint8_t* GlyphRows(char c);

// Width in picture pixels of text drawn at the given scale.
inline int TextWidth(std::string_view text, int scale) {
  return static_cast<int>(text.size()) * kGlyphAdvance * scale;
}

// Draws text into an 8-bit plane with its top-left corner at (x, y), each font pixel a
// scale × scale square of value; with a shadow, first draws it one font pixel down-right in
// shadow_value. Pixels outside the plane are clipped.
void DrawText(uint8_t* plane, int stride, int width, int height, int x, int y, int scale,
              std::string_view text, uint8_t value, bool shadow = false, uint8_t shadow_value = 0);

}  // namespace trackette::sim
