// The display device and its off-screen surface: a 32-bit BGRA picture buffer that is locked for
// writing (pointer and pitch), cleared, drawn on, and blitted to the channel's VideoTarget.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/font_rasterizer.h"
#include "platform/pixel_rect.h"
#include "platform/video_target.h"

namespace trackette {

// The off-screen surface.
class CDDS7Ctx {
 public:
  // Creates a black surface. bits_per_pixel other than 32 gives a surface nothing can be drawn
  // into (the scaler refuses it).
  bool Create(PixelSize size, int bits_per_pixel = 32);
  void Release();
  bool Ready() const { return !m_pixels.empty(); }
  void Clear();

  PixelSize Size() const { return m_size; }
  int BitsPerPixel() const { return m_bits; }
  int Pitch() const { return m_size.width * 4; }
  uint8_t* Pixels() { return m_pixels.data(); }
  const uint8_t* Pixels() const { return m_pixels.data(); }

 private:
  PixelSize m_size;
  int m_bits = 32;
  std::vector<uint8_t> m_pixels;
};

// A drawing context on the surface: anti-aliased text in 0x00BBGGRR colours, optionally through
// a world transform that mirrors both axes about the scaled picture (x' = mirror width - x,
// y' = mirror height - y).
class SurfaceCanvas {
 public:
  SurfaceCanvas(CDDS7Ctx* surface, const FontRasterizer* fonts)
      : m_surface(surface), m_fonts(fonts) {}

  void SetMirror(bool on, PixelSize about) {
    m_mirror = on;
    m_mirror_about = about;
  }
  // Draws the text with the top left corner of its box at (x, y).
  void DrawText(int x, int y, std::string_view text, const FontSpec& font, uint32_t colour);
  const FontRasterizer* Fonts() const { return m_fonts; }

 private:
  CDDS7Ctx* m_surface;
  const FontRasterizer* m_fonts;
  bool m_mirror = false;
  PixelSize m_mirror_about;
};

// The display device of a channel: where the surface is shown and how.
class CDDraw7Ctx {
 public:
  void Bind(VideoTarget* target) { m_target = target; }
  VideoTarget* Target() const { return m_target; }

  // Forgets the cached destination (a new picture size, display mode or size code).
  void ResetDisplayState();

  // Shows the scaled picture of the surface in the target for a size code, display mode and
  // ratio mode; mirrored when the flip flag is set. False when nothing can be shown.
  bool Blit(const CDDS7Ctx& surface, PixelSize scaled, int size_code, int display_mode,
            int ratio_mode);

  bool flip = false;
  int ratio_mode = 0;
  int display_mode = 0;
  int size_code = 0;
  PixelRect destination;

 private:
  VideoTarget* m_target = nullptr;
};

}  // namespace trackette
