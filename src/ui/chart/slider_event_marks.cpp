#include "ui/chart/slider_event_marks.h"

#include <QEvent>
#include <QPainter>

#include "ui/chart/gsensor_chart.h"
#include "ui/panels/bitmap_slider.h"

namespace trackette {

// Draws event ticks over a slider from a child widget that covers the whole slider. An event
// filter on the slider keeps that cover in step with the slider's resizes. Each tick is placed at
// the slider's offset for its frame, and SetFrames replaces the list and repaints.
SliderEventMarks::SliderEventMarks(BitmapSlider* slider) : QWidget(slider), m_slider(slider) {
  setObjectName(QStringLiteral("sliderEventMarks"));
  // Clicks and drags pass through to the slider underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(slider->rect());
  slider->installEventFilter(this);
  show();
}

void SliderEventMarks::SetFrames(std::vector<int32_t> frames) {
  m_frames = std::move(frames);
  update();
}

int SliderEventMarks::MarkX(int32_t frame) const {
  return m_slider->PixelOffset(frame) + m_slider->ThumbWidth() / 2;
}

bool SliderEventMarks::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_slider && event->type() == QEvent::Resize) setGeometry(m_slider->rect());
  return QWidget::eventFilter(watched, event);
}

void SliderEventMarks::paintEvent(QPaintEvent*) {
  // With an empty or inverted range there is no meaningful offset for a frame, so nothing is
  // drawn.
  if (m_frames.empty() || m_slider->Maximum() <= m_slider->Minimum()) return;
  QPainter p(this);
  const QColor mark = CGSensor::MarkColour();
  // Each tick is 2 pixels wide and centred on MarkX. It is 4 pixels tall, or the widget's height
  // when that is less.
  for (int32_t frame : m_frames)
    p.fillRect(MarkX(frame) - 1, 0, 2, std::min(4, height()), mark);
}

}  // namespace trackette
