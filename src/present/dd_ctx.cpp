/*
 * Implements the off-screen surface as a plain BGRA byte vector, text drawing onto it with
 * per-pixel alpha blending, and the blit that shows the surface in the bound VideoTarget. Blit
 * takes its rectangles from the display_rects functions. It uses full-screen fitting when the
 * client matches the screen and windowed fitting otherwise, then ChannelRects picks the source
 * part for the display mode. The chosen destination is cached until the mode or size code changes.
 */
#include "present/dd_ctx.h"

#include <algorithm>

#include "present/display_rects.h"

namespace trackette {

bool CDDS7Ctx::Create(PixelSize size, int bits_per_pixel) {
  if (size.width <= 0 || size.height <= 0) return false;
  m_size = size;
  m_bits = bits_per_pixel;
  // Four bytes per pixel whatever bits_per_pixel says, and Pitch assumes the same.
  m_pixels.assign(static_cast<size_t>(size.width) * size.height * 4, 0);
  Clear();
  return true;
}

void CDDS7Ctx::Release() {
  m_pixels.clear();
  m_pixels.shrink_to_fit();
  m_size = {};
}

void CDDS7Ctx::Clear() {
  for (size_t i = 0; i < m_pixels.size(); i += 4) {
    m_pixels[i] = m_pixels[i + 1] = m_pixels[i + 2] = 0;
    // Opaque black: blue, green and red zero, alpha 255.
    m_pixels[i + 3] = 0xFF;
  }
}

void SurfaceCanvas::DrawText(int x, int y, std::string_view text, const FontSpec& font,
                             uint32_t colour) {
  if (m_fonts == nullptr || m_surface == nullptr || !m_surface->Ready()) return;
  const TextBitmap bitmap = m_fonts->Render(text, font, false);
  // The colour is 0x00BBGGRR, so red is the low byte. Surface bytes are ordered blue, green, red.
  const uint8_t red = colour & 0xFF;
  const uint8_t green = (colour >> 8) & 0xFF;
  const uint8_t blue = (colour >> 16) & 0xFF;
  const PixelSize size = m_surface->Size();
  uint8_t* pixels = m_surface->Pixels();
  const int pitch = m_surface->Pitch();
  for (int i = 0; i < bitmap.height; ++i) {
    for (int j = 0; j < bitmap.width; ++j) {
      const int a = bitmap.at(j, i);
      if (a == 0) continue;
      int px = x + j;
      int py = y + i;
      // Each pixel's position is mirrored on its own, so the text comes out turned by 180 degrees
      // about the mirror size.
      if (m_mirror) {
        px = m_mirror_about.width - px;
        py = m_mirror_about.height - py;
      }
      if (px < 0 || py < 0 || px >= size.width || py >= size.height) continue;
      uint8_t* p = pixels + static_cast<ptrdiff_t>(py) * pitch + static_cast<ptrdiff_t>(px) * 4;
      // Linear blend by glyph coverage: with a = 128, blue 255 over 0 gives (255 * 128 + 0) / 255
      // = 128.
      p[0] = static_cast<uint8_t>((blue * a + p[0] * (255 - a)) / 255);
      p[1] = static_cast<uint8_t>((green * a + p[1] * (255 - a)) / 255);
      p[2] = static_cast<uint8_t>((red * a + p[2] * (255 - a)) / 255);
    }
  }
}

void CDDraw7Ctx::ResetDisplayState() {
  destination = {};
}

bool CDDraw7Ctx::Blit(const CDDS7Ctx& surface, PixelSize scaled, int code, int mode, int ratio) {
  if (m_target == nullptr || !surface.Ready() || surface.BitsPerPixel() != 32) return false;
  // A changed mode or size code drops the cached destination before a new one is computed.
  if (mode != display_mode || code != size_code) ResetDisplayState();
  display_mode = mode;
  size_code = code;
  ratio_mode = ratio;
  const PixelSize client = m_target->ClientSize();
  const PixelRect client_rect{0, 0, client.width, client.height};
  const PixelRect fitted = IsFullScreen(client, m_target->ScreenSize())
                               ? FullScreenDestination(client_rect, code, mode, scaled, ratio)
                               : WindowedDestination(code, client_rect);
  BlitRects rects = ChannelRects(mode, code, fitted, scaled);
  destination = rects.destination;
  const PixelSize size = surface.Size();
  // The source is clipped to the surface so Present never reads past it. An empty source or
  // destination shows nothing.
  rects.source.right = std::min(rects.source.right, size.width);
  rects.source.bottom = std::min(rects.source.bottom, size.height);
  if (rects.source.empty() || rects.destination.empty()) return false;
  m_target->Present(surface.Pixels(), surface.Pitch(), size, rects.source, rects.destination, flip);
  return true;
}

}  // namespace trackette
