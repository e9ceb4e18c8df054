#include "ui/skin/skin_bitmaps.h"

#include <QPainter>
#include <string>

#include "ui/skin/artwork.h"
#include "ui/skin/button_table.h"

namespace trackette {

std::filesystem::path ReplacementFile(int32_t bitmap) {
  if (bitmap == kBmpBackground) return std::filesystem::path("UI") / "bg.bmp";
  const ButtonBitmap* row = FindBitmapRow(bitmap);
  if (row == nullptr || row->file == nullptr) return {};
  return std::filesystem::path("UI") / row->file;
}

QPixmap LoadSkinBitmap(int32_t bitmap) {
  const std::filesystem::path file = ReplacementFile(bitmap);
  std::error_code ec;
  if (!file.empty() && std::filesystem::is_regular_file(file, ec)) {
    QPixmap pm;
    if (pm.load(QString::fromStdString(file.string())) && !pm.isNull()) return pm;
  }
  return DrawBuiltInBitmap(bitmap);
}

void PaintSkinBackground(QPainter& painter, const QPixmap& bg, QSize client) {
  const int w = bg.width();
  const int h = bg.height();
  const int W = client.width();
  const int H = client.height();
  if (w <= 1 || h <= 1 || W <= 0 || H <= 0) return;
  const int hw = w / 2;
  const int hh = h / 2;
  // Corners: the right and bottom ones end one pixel inside the edge.
  painter.drawPixmap(0, 0, bg, 0, 0, hw, hh);
  painter.drawPixmap(W - hw - 1, 0, bg, w - hw, 0, hw, hh);
  painter.drawPixmap(0, H - hh - 1, bg, 0, h - hh, hw, hh);
  painter.drawPixmap(W - hw - 1, H - hh - 1, bg, w - hw, h - hh, hw, hh);
  const int strip_w = std::max(1, w / 10);
  const int strip_h = std::max(1, h / 10);
  if (W > w) {  // top and bottom bands, from the strip at the horizontal middle
    const QRect top(hw, 0, W - w, hh);
    const QRect bottom(hw, H - hh - 1, W - w, hh);
    painter.drawPixmap(top, bg, QRect(hw, 0, strip_w, hh));
    painter.drawPixmap(bottom, bg, QRect(hw, h - hh, strip_w, hh));
  }
  if (H > h) {  // left and right bands, from the strip at the vertical middle
    const QRect left(0, hh, hw, H - h);
    const QRect right(W - hw - 1, hh, hw, H - h);
    painter.drawPixmap(left, bg, QRect(0, hh, hw, strip_h));
    painter.drawPixmap(right, bg, QRect(w - hw, hh, hw, strip_h));
  }
  if (W > w && H > h) {  // the middle belongs to the child windows; keep it the band's colour
    painter.drawPixmap(QRect(hw, hh, W - w, H - h), bg, QRect(hw, hh, strip_w, strip_h));
  }
}

}  // namespace trackette
