/*
 * Draws a slider from four pixmaps and converts between positions in [m_min, m_max] and thumb
 * offsets in pixels. PixelOffset places the thumb for painting, and PositionAt turns a mouse x
 * back into a position. A press or drag emits Moving, and a release emits Released.
 */
#include "ui/panels/bitmap_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace trackette {

BitmapSlider::BitmapSlider(int control, QWidget* parent) : QWidget(parent), m_control(control) {
  setObjectName(QStringLiteral("slider%1").arg(control));
  setFocusPolicy(Qt::NoFocus);
}

void BitmapSlider::SetPictures(const QPixmap& channel, const QPixmap& active, const QPixmap& thumb,
                               const QPixmap& thumb_active) {
  m_channel = channel;
  m_active = active;
  m_thumb = thumb;
  m_thumb_active = thumb_active;
  update();
}

void BitmapSlider::SetRange(int32_t minimum, int32_t maximum) {
  m_min = minimum;
  // An inverted range collapses to the single value minimum, and the current position is pulled
  // into the range.
  m_max = std::max(minimum, maximum);
  m_pos = std::clamp(m_pos, m_min, m_max);
  update();
}

void BitmapSlider::SetPosition(int32_t position) {
  const int32_t p = std::clamp(position, m_min, m_max);
  if (p == m_pos) return;
  m_pos = p;
  update();
}

int BitmapSlider::PixelOffset(int32_t position) const {
  const int travel = std::max(0, width() - m_thumb.width());
  if (m_max <= m_min) return 0;
  const int64_t p = std::clamp(position, m_min, m_max) - m_min;
  // Travel is the widget width less the thumb width: width 110, thumb 10, range 0..200 and
  // position 50 give 50*100/200 = 25. The 64-bit product keeps wide ranges from overflowing.
  return static_cast<int>(p * travel / (m_max - m_min));
}

int32_t BitmapSlider::PositionAt(int x) const {
  // Travel is at least 1, so the division below never divides by zero.
  const int travel = std::max(1, width() - m_thumb.width());
  // x is taken as the thumb's centre: with the numbers above, x 60 gives offset 55 and position
  // 55*200/100 = 110.
  const int offset = std::clamp(x - m_thumb.width() / 2, 0, travel);
  return m_min + static_cast<int32_t>(static_cast<int64_t>(offset) * (m_max - m_min) / travel);
}

void BitmapSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int x = PixelOffset(m_pos);
  const int cy = (height() - m_channel.height()) / 2;
  p.drawPixmap(QRect(0, cy, width(), m_channel.height()), m_channel);
  // The active picture covers the channel up to the thumb's centre and is cut to the picture's own
  // width.
  if (isEnabled() && x > 0) {
    p.drawPixmap(
        QRect(0, cy, x + m_thumb.width() / 2, m_active.height()), m_active,
        QRect(0, 0, std::min(m_active.width(), x + m_thumb.width() / 2), m_active.height()));
  }
  if (isEnabled()) {
    const QPixmap& t = m_dragging ? m_thumb_active : m_thumb;
    p.drawPixmap(x, (height() - t.height()) / 2, t);
  }
}

void BitmapSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_dragging = true;
  m_pos = PositionAt(event->position().toPoint().x());
  update();
  emit Moving(m_control, m_pos);
}

void BitmapSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) return;
  const int32_t p = PositionAt(event->position().toPoint().x());
  if (p == m_pos) return;
  m_pos = p;
  update();
  emit Moving(m_control, m_pos);
}

void BitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_dragging) return;
  m_dragging = false;
  m_pos = PositionAt(event->position().toPoint().x());
  update();
  emit Released(m_control, m_pos);
}

}  // namespace trackette
