// A slider drawn from pictures: a channel, the active part of the channel up to the thumb, and
// the thumb. It reports moves while the mouse drags it and the release at the end.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <cstdint>

namespace trackette {

class BitmapSlider : public QWidget {
  Q_OBJECT
 public:
  BitmapSlider(int control, QWidget* parent);

  int Control() const { return m_control; }
  void SetPictures(const QPixmap& channel, const QPixmap& active, const QPixmap& thumb,
                   const QPixmap& thumb_active);
  void SetRange(int32_t minimum, int32_t maximum);
  int32_t Minimum() const { return m_min; }
  int32_t Maximum() const { return m_max; }
  // Moves the thumb (clamped to the range) without reporting a move.
  void SetPosition(int32_t position);
  int32_t Position() const { return m_pos; }
  bool Dragging() const { return m_dragging; }
  // The pixel offset of a position along the channel.
  int PixelOffset(int32_t position) const;
  int ThumbWidth() const { return m_thumb.width(); }

 signals:
  void Moving(int control, int32_t position);    // the thumb is being moved
  void Released(int control, int32_t position);  // the thumb was let go

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int32_t PositionAt(int x) const;

  int m_control;
  QPixmap m_channel, m_active, m_thumb, m_thumb_active;
  int32_t m_min = 0;
  int32_t m_max = 0;
  int32_t m_pos = 0;
  bool m_dragging = false;
};

}  // namespace trackette
