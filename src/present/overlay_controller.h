// The date and time burned into low-resolution recorder pictures: the text is rendered as a
// 1-bit bitmap, every glyph pixel gets an outline on its eight neighbours, and both are written
// straight into the planar YUV picture.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/font_rasterizer.h"

namespace trackette {

struct YuvColour {
  uint8_t y = 0;
  uint8_t u = 128;
  uint8_t v = 128;
};

inline constexpr YuvColour kYuvWhite{255, 128, 128};
inline constexpr YuvColour kYuvBlack{0, 128, 128};

// Writes pixels into a planar YUV picture with horizontally halved chroma: Y at (x, y) and, at
// chroma column x / 2, U for even x + phase and V for odd. Pixels outside the picture are left
// alone. chroma_shift_y is 0 for 4:2:2 and 1 for 4:2:0 pictures.
class CPixelYUV422 {
 public:
  CPixelYUV422(AVFrame* picture, int chroma_shift_y = 0, int phase = 0);
  void Paint(int x, int y, const YuvColour& colour) const;

 private:
  uint8_t* m_planes[3];
  int m_strides[3];
  int m_width;
  int m_height;
  int m_chroma_shift_y;
  int m_phase;
};

class COverlayController {
 public:
  // The burn-in font: Arial, cell height 16, average width 14, weight 500.
  static constexpr FontSpec kFont{16, 14, 500};

  explicit COverlayController(const FontRasterizer* fonts) : m_fonts(fonts) {}

  // Renders the text unless it is the one already rendered. False without a font.
  bool SetText(std::string_view text);
  // Paints the rendered text with its outline, its top left corner at (x, y).
  void Draw(const CPixelYUV422& writer, int x, int y, const YuvColour& text,
            const YuvColour& outline) const;
  const TextBitmap& Bitmap() const { return m_bitmap; }

 private:
  const FontRasterizer* m_fonts;
  std::string m_text;
  bool m_ready = false;
  TextBitmap m_bitmap;
};

// The frame's wall-clock time in local time in the given strftime format.
std::string FormatFrameTime(int64_t time, const char* format);

// Burns the text white on black into a planar YUV picture with halved chroma, at each given x
// and y = picture height - 17. False when the picture's format has no halved chroma or there is
// no font.
bool BurnInText(AVFrame* picture, COverlayController& overlay, std::string_view text, const int* xs,
                int count);

// Burns the frame's date and time into a half-height picture the way the display shows it: once
// at x = width - 300 for 720-wide pictures, at x = 420 and x = 1140 for 1440-wide ones.
bool BurnInDateTime(AVFrame* picture, COverlayController& overlay, std::string_view text);

}  // namespace trackette
