// Text rendering over FreeType with fonts found by fontconfig. Sizes follow the logical-font
// conventions of the recorder's original drawing services: a cell height (ascent plus descent)
// or a character (em) height, an optional average character width that stretches the glyphs
// horizontally, and a weight (400 regular, 700 bold). "Arial" resolves to Liberation Sans, which
// has Arial's metrics.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace trackette {

struct FontSpec {
  // Positive: cell height in pixels (ascent + descent); negative: character (em) height.
  int height = 16;
  // Average character width in pixels; 0 keeps the font's own proportions.
  int width = 0;
  int weight = 400;
};

// The pixel height of a font of tenths of a point on a 96 dpi display (a negative FontSpec
// height, as point fonts are made).
int PointFontHeight(int tenths_of_point);

// A rendered line of text, exactly as large as its box: the sum of the advances wide and the cell
// height high, with the top of the cell at row 0.
struct TextBitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> coverage;  // width * height, 0 = background, 255 = fully inside a glyph

  uint8_t at(int x, int y) const { return coverage[static_cast<size_t>(y) * width + x]; }
};

class FontRasterizer {
 public:
  // Finds the family's regular and bold faces. Null when no font can be loaded.
  static std::unique_ptr<FontRasterizer> Create(const std::string& family = "Arial");
  ~FontRasterizer();
  FontRasterizer(const FontRasterizer&) = delete;
  FontRasterizer& operator=(const FontRasterizer&) = delete;

  // Renders one line of text. mono: every pixel is 0 or 255 (glyph pixels as a 1-bit bitmap
  // has them); otherwise anti-aliased. Characters outside the font render as nothing.
  TextBitmap Render(std::string_view text, const FontSpec& spec, bool mono) const;

  // The file of the regular face in use.
  const std::string& FontFile() const { return m_regular_file; }

 private:
  struct Impl;
  explicit FontRasterizer(std::unique_ptr<Impl> impl, std::string regular_file);

  mutable std::mutex m_mutex;  // FreeType faces are not safe for concurrent use
  std::unique_ptr<Impl> m_impl;
  std::string m_regular_file;
};

}  // namespace trackette
