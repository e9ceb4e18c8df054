/*
 * Burns a line of text into planar YUV pictures. BurnInDateTime chooses the x positions from the
 * picture width. BurnInText checks the pixel format and has the overlay render the text. Draw then
 * walks the rendered bitmap and paints through a CPixelYUV422. The overlay keeps the last text it
 * rendered, so stamping the same string again skips the font rasterizer.
 */
#include "present/overlay_controller.h"

#include <ctime>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace trackette {

CPixelYUV422::CPixelYUV422(AVFrame* picture, int chroma_shift_y, int phase)
    : m_planes{picture->data[0], picture->data[1], picture->data[2]},
      m_strides{picture->linesize[0], picture->linesize[1], picture->linesize[2]},
      m_width(picture->width),
      m_height(picture->height),
      m_chroma_shift_y(chroma_shift_y),
      m_phase(phase) {}

void CPixelYUV422::Paint(int x, int y, const YuvColour& colour) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  m_planes[0][static_cast<ptrdiff_t>(y) * m_strides[0] + x] = colour.y;
  // The chroma row comes from the vertical shift: with shift 1, rows 4 and 5 both use chroma row
  // 2.
  const int cy = y >> m_chroma_shift_y;
  // Each pixel writes only one chroma sample. With phase 0, x = 6 writes U and x = 7 writes V,
  // both at chroma column 3.
  if (((x + m_phase) & 1) == 0)
    m_planes[1][static_cast<ptrdiff_t>(cy) * m_strides[1] + x / 2] = colour.u;
  else
    m_planes[2][static_cast<ptrdiff_t>(cy) * m_strides[2] + x / 2] = colour.v;
}

bool COverlayController::SetText(std::string_view text) {
  if (m_fonts == nullptr) return false;
  // m_ready separates the first call from a real repeat, so an empty first text is still rendered
  // once.
  if (m_ready && text == m_text) return true;
  m_bitmap = m_fonts->Render(text, kFont, true);
  m_text.assign(text);
  m_ready = true;
  return true;
}

void COverlayController::Draw(const CPixelYUV422& writer, int x, int y, const YuvColour& text,
                              const YuvColour& outline) const {
  const TextBitmap& b = m_bitmap;
  // Bitmap values of 128 and above count as glyph pixels.
  auto glyph = [&b](int j, int i) { return b.at(j, i) >= 128; };
  for (int i = 0; i < b.height; ++i) {
    for (int j = 0; j < b.width; ++j) {
      if (!glyph(j, i)) continue;
      for (int di = -1; di <= 1; ++di) {
        for (int dj = -1; dj <= 1; ++dj) {
          const int ni = i + di;
          const int nj = j + dj;
          if ((di == 0 && dj == 0) || ni < 0 || nj < 0 || ni >= b.height || nj >= b.width) continue;
          // The outline goes only on neighbours inside the bitmap that are not glyph pixels, so it
          // never covers the text itself.
          if (!glyph(nj, ni)) writer.Paint(x + nj, y + ni, outline);
        }
      }
      writer.Paint(x + j, y + i, text);
    }
  }
}

std::string FormatFrameTime(int64_t time, const char* format) {
  const auto t = static_cast<std::time_t>(time);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return "";
  char text[64];
  // strftime returns 0 when the result does not fit in 64 bytes, and that gives an empty string.
  const size_t n = std::strftime(text, sizeof(text), format, &local);
  return std::string(text, n);
}

bool BurnInText(AVFrame* picture, COverlayController& overlay, std::string_view text, const int* xs,
                int count) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
  // This accepts planar YUV with chroma width halved and chroma height full or halved, that is
  // 4:2:2 and 4:2:0 layouts.
  if (desc == nullptr || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) || desc->nb_components < 3 ||
      desc->log2_chroma_w != 1 || desc->log2_chroma_h > 1 || (desc->flags & AV_PIX_FMT_FLAG_RGB))
    return false;
  if (!overlay.SetText(text)) return false;
  const CPixelYUV422 writer(picture, desc->log2_chroma_h);
  for (int k = 0; k < count; ++k)
    overlay.Draw(writer, xs[k], picture->height - 17, kYuvWhite, kYuvBlack);
  return true;
}

bool BurnInDateTime(AVFrame* picture, COverlayController& overlay, std::string_view text) {
  if (picture->width == 1440) {
    static constexpr int kWide[] = {1140, 420};
    return BurnInText(picture, overlay, text, kWide, 2);
  }
  // For any width other than 1440, one copy goes 300 pixels from the right edge: width 720 gives x
  // = 420.
  const int x = picture->width - 300;
  return BurnInText(picture, overlay, text, &x, 1);
}

}  // namespace trackette
