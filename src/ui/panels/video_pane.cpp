#include "ui/panels/video_pane.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

namespace trackette {

VideoPane::VideoPane(int control, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pane%1").arg(control));
  setAttribute(Qt::WA_OpaquePaintEvent);
  NoteScreen();
}

void VideoPane::NoteScreen() {
  QScreen* on = screen();
  if (on == nullptr) on = QGuiApplication::primaryScreen();
  if (on == nullptr) return;
  m_screen_width = on->geometry().width();
  m_screen_height = on->geometry().height();
}

void VideoPane::Present(const uint8_t* bgra, int pitch, PixelSize picture, const PixelRect& source,
                        const PixelRect& destination, bool mirrored) {
  if (bgra == nullptr || picture.width <= 0 || picture.height <= 0 || source.empty() ||
      destination.empty())
    return;
  const QImage src(bgra, picture.width, picture.height, pitch, QImage::Format_RGB32);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_picture.isNull()) return;
    QPainter p(&m_picture);
    const QRect dst(destination.left, destination.top, destination.width(), destination.height());
    // What the picture does not cover is black: a smaller picture than the last one (another
    // size, one camera of two, a resized pane) must not leave pieces of earlier frames around it.
    const QRegion margins = QRegion(m_picture.rect()).subtracted(QRegion(dst));
    for (const QRect& r : margins)
      p.fillRect(r, Qt::black);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (mirrored) {
      p.translate(dst.center().x() + 0.5, dst.center().y() + 0.5);
      p.rotate(180);
      p.translate(-(dst.center().x() + 0.5), -(dst.center().y() + 0.5));
    }
    p.drawImage(dst, src, QRect(source.left, source.top, source.width(), source.height()));
  }
  ++m_presents;
  ScheduleUpdate();
}

void VideoPane::FillBlack(const PixelRect& rect) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_picture.isNull()) return;
    QPainter p(&m_picture);
    p.fillRect(QRect(rect.left, rect.top, rect.width(), rect.height()), Qt::black);
  }
  ScheduleUpdate();
}

PixelSize VideoPane::ClientSize() const {
  return {m_width.load(), m_height.load()};
}

PixelSize VideoPane::ScreenSize() const {
  return {m_screen_width.load(), m_screen_height.load()};
}

QImage VideoPane::Picture() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_picture.copy();
}

void VideoPane::ScheduleUpdate() {
  // Pictures come from the engine's threads; the repaint runs on the window's thread, and not
  // at all once the pane is gone.
  QMetaObject::invokeMethod(
      this, [this] { update(); }, Qt::QueuedConnection);
}

void VideoPane::paintEvent(QPaintEvent*) {
  QPainter p(this);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_picture.isNull()) {
    p.fillRect(rect(), Qt::black);
  } else {
    p.drawImage(0, 0, m_picture);
  }
}

void VideoPane::resizeEvent(QResizeEvent* event) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    QImage picture(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    picture.fill(Qt::black);
    if (!m_picture.isNull()) {
      QPainter p(&picture);
      p.drawImage(0, 0, m_picture);
    }
    m_picture = picture;
    m_width = width();
    m_height = height();
  }
  NoteScreen();  // a pane that fills the screen may have moved to another one
  QWidget::resizeEvent(event);
}

void VideoPane::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

void VideoPane::contextMenuEvent(QContextMenuEvent* event) {
  emit MenuRequested(event->globalPos());
}

}  // namespace trackette
