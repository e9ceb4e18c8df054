/*
 * Draws the G-sensor chart and a floating hover box in a Qt widget. Samples arrive in two steps
 * into a receive buffer: SetHeader sets the announced count and SetSamples converts up to that
 * many. Only Prepare copies them into the drawn buffer and fixes the scale, so what is painted
 * changes only at Prepare. SetCursor moves the sample index and scroll anchor as frames play, and
 * Render paints into a 1280 pixel wide offscreen image that paintEvent crops to the widget. Mouse
 * moves show the hover box, a left click asks to seek to the frame under the pointer, and closing
 * only notifies the owner.
 */
#include "ui/chart/gsensor_chart.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "ui/chart/chart_messages.h"
#include "ui/gui_message_sink.h"

namespace trackette {
namespace {

// The hover box hides this long after the last mouse move, since every move restarts the
// single-shot timer.
constexpr int kHoverHideMs = 1000;
constexpr int kHoverMargin = 4;
// The readout strip: label x per axis, the sign and the value right of the label.
constexpr std::array<int, 3> kLabelX = {20, 120, 220};
constexpr int kSignOffset = 16;
constexpr int kValueOffset = 22;
// The cursor line runs between these heights.
constexpr int kCursorBottom = 50;
constexpr const char* kAxisLabels[3] = {"X :", "Y :", "Z :"};

QFont ChartFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  font.setWeight(QFont::Normal);
  return font;
}

// The colour reference holds red in the low byte, then green, then blue, so 0x0000FF is pure red.
QColor FromColourRef(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

double Axis(const ChartSample& s, int axis) {
  return axis == 0 ? s.x : axis == 1 ? s.y : s.z;
}

}  // namespace

// Both buffers are sized to the sample cap once, so later copies never reallocate and every index
// below kChartMaxSamples is in range.
CGSensor::CGSensor(QWidget* owner)
    : QWidget(owner),
      m_owner(owner),
      m_received(static_cast<size_t>(kChartMaxSamples)),
      m_drawn(static_cast<size_t>(kChartMaxSamples)) {
  setObjectName(QStringLiteral("gsensorChart"));
  setWindowTitle(QStringLiteral("G-SENSOR"));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_background = palette().color(QPalette::Button);
  m_hover = new ChartHoverBox(this);
  m_hover_timer.setSingleShot(true);
  m_hover_timer.setInterval(kHoverHideMs);
  connect(&m_hover_timer, &QTimer::timeout, m_hover, &QWidget::hide);
}

CGSensor::~CGSensor() = default;

void CGSensor::Clear() {
  std::fill(m_received.begin(), m_received.end(), ChartSample{});
  std::fill(m_drawn.begin(), m_drawn.end(), ChartSample{});
  m_count = 0;
  m_drawn_count = 0;
  m_scale = kChartNoScale;
  m_index = 0;
  m_anchor_x = 0;
  m_readout_sample = -1;
  m_events.clear();
}

// Restarts the cursor for a new recording. SetSamples must follow, since it caps its copy at the
// count set here, and a zero count wipes everything at once.
void CGSensor::SetHeader(uint32_t byte_size) {
  m_count = ChartSampleCount(byte_size);
  m_index = 0;
  m_anchor_x = 0;
  if (m_count == 0) {
    Clear();
    update();
  }
}

void CGSensor::SetSamples(std::span<const GSensorSample> samples) {
  // A header that announced more than arrived counts only what arrived.
  m_count = std::min<int32_t>(m_count, static_cast<int32_t>(samples.size()));
  for (int32_t i = 0; i < m_count; ++i)
    m_received[static_cast<size_t>(i)] = ToChartSample(samples[static_cast<size_t>(i)]);
  update();
}

// Publishes the received samples; until this runs, the painter keeps showing the previous drawn
// set. The index is kept inside the new count, and the scale follows the current width.
void CGSensor::Prepare() {
  if (m_count <= 0) {
    Clear();
    update();
    return;
  }
  std::copy_n(m_received.begin(), m_count, m_drawn.begin());
  m_drawn_count = m_count;
  m_index = std::clamp(m_index, 0, m_drawn_count - 1);
  m_scale = ChartScale(width(), m_drawn_count);
  update();
}

std::span<const ChartSample> CGSensor::DrawnSamples() const {
  return std::span<const ChartSample>(m_drawn.data(), static_cast<size_t>(m_drawn_count));
}

void CGSensor::SetCursor(double x, uint32_t frame) {
  m_cursor_x = x;
  const CursorStep step = ChartCursorStep(DrawnSamples(), m_index, frame);
  // The curves scroll only when the sample changes, not with every frame (and start where the
  // first cursor stands).
  if (step.index != m_index || m_anchor_x <= 0) m_anchor_x = x;
  m_index = step.index;
  // A step of -1 leaves the readout on the sample it showed before.
  if (step.shown >= 0) m_readout_sample = step.shown;
  update();
}

void CGSensor::SetBackgroundColour(int64_t colour) {
  // A negative colour means the palette's button colour. m_dirty makes the next Render clear the
  // whole image, not just the visible part.
  m_background = colour < 0 ? QApplication::palette().color(QPalette::Button)
                            : FromColourRef(static_cast<uint32_t>(colour));
  m_dirty = true;
  update();
}

void CGSensor::SetBackgroundBitmap(const QImage& bitmap) {
  m_bitmap = bitmap;
  update();
}

void CGSensor::SetLowResLayout(bool low_res) {
  m_low_res = low_res;
  update();
}

// A new view size re-runs Prepare so the scale matches the width.
void CGSensor::SetViewSize(int32_t view_size) {
  m_view_size = view_size;
  Prepare();
}

void CGSensor::SetEventSamples(std::vector<int32_t> samples) {
  m_events = std::move(samples);
  update();
}

std::array<std::string, 3> CGSensor::ReadoutTexts() const {
  std::array<std::string, 3> texts;
  const bool have = m_readout_sample >= 0 && m_readout_sample < m_drawn_count;
  for (int axis = 0; axis < 3; ++axis) {
    // These are the same values PaintReadout draws: -4 chart units on an axis become -0.5 g and
    // read "-0.500G".
    const double g =
        have ? Axis(m_drawn[static_cast<size_t>(m_readout_sample)], axis) * kReadoutFactor : 0.0;
    texts[static_cast<size_t>(axis)] = ChartSign(g) + ChartValueText(g);
  }
  return texts;
}

std::vector<ChartPoint> CGSensor::Points() const {
  return ChartPoints(m_drawn_count, m_scale, m_index, m_anchor_x, width());
}

// Goes through the points actually drawn, so the hit matches the screen in both the whole and the
// scrolling layouts; returns -1 when nothing is drawn.
int32_t CGSensor::FrameAt(int32_t x) const {
  const std::vector<ChartPoint> points = Points();
  const int32_t sample = ChartSampleAt(points, x);
  if (sample < 0 || sample >= m_drawn_count) return -1;
  return m_drawn[static_cast<size_t>(sample)].frame;
}

QColor CGSensor::AxisColour(int axis) {
  switch (axis) {
    case 0:
      return QColor(255, 0, 0);
    case 1:
      return QColor(0, 255, 0);
    default:
      return QColor(128, 128, 255);
  }
}

QColor CGSensor::MarkColour() {
  return QColor(255, 192, 192);
}

const QImage& CGSensor::Render() {
  const int h = std::max(height(), 1);
  // The image is always 1280 wide; only a height change reallocates it, and a new image must be
  // cleared in full.
  if (m_image.height() != h) {
    m_image = QImage(kChartImageWidth, h, QImage::Format_RGB32);
    m_dirty = true;
  }
  QPainter p(&m_image);
  if (m_dirty) {
    p.fillRect(0, 0, kChartImageWidth, h, m_background);
    m_dirty = false;
  }
  const int32_t zero = ChartZeroLine(h, m_low_res);
  // Only the curve area within the widget's width is cleared each time; the rest of the 1280
  // pixels is cleared only when m_dirty is set.
  p.fillRect(QRect(0, kChartAreaTop, width(), h - kChartAreaTop), m_background);
  if (!m_bitmap.isNull()) {
    const std::vector<int32_t> tiles = ChartBitmapTiles(m_bitmap.width());
    for (size_t k = 0; k < tiles.size(); ++k) {
      if (k == 0) {
        p.drawImage(0, kChartAreaTop, m_bitmap);
      } else {
        p.drawImage(tiles[k], kChartAreaTop, m_bitmap, kChartCurveLeft, 0,
                    m_bitmap.width() - kChartCurveLeft, m_bitmap.height());
      }
    }
  }
  // The readout strip first: a curve above the strip (gravity on Z rides at its edge) stays
  // visible, drawn over it. The whole image is painted again each time, so nothing lingers.
  PaintReadout(p);
  // The cursor runs from y 50 up to the top of the curve area, and is drawn only when there is
  // data and it lies right of the curve edge.
  if (m_drawn_count > 0 && m_cursor_x > kChartCurveLeft) {
    p.setPen(QPen(QColor(255, 255, 0), 1));
    const int x = static_cast<int>(m_cursor_x);
    p.drawLine(x, kCursorBottom, x, kChartAreaTop);
  }
  const std::vector<ChartPoint> points = Points();
  PaintCurves(p, points, zero);
  PaintMarks(p, points);
  return m_image;
}

void CGSensor::PaintCurves(QPainter& p, const std::vector<ChartPoint>& points, int32_t zero) {
  if (points.empty()) return;
  // The pens are merged with what lies below (the bitwise or of the colours).
  p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  const bool whole = ChartDrawsWhole(m_scale);
  for (int axis = 0; axis < 3; ++axis) {
    p.setPen(QPen(AxisColour(axis), 1));
    auto y_of = [&](const ChartPoint& pt) {
      return ChartValueY(zero, Axis(m_drawn[static_cast<size_t>(pt.sample)], axis));
    };
    for (size_t k = 1; k < points.size(); ++k) {
      double x0 = points[k - 1].x;
      const double x1 = points[k].x;
      if (!ClipSegmentStart(&x0, x1)) continue;
      p.drawLine(QPointF(x0, y_of(points[k - 1])), QPointF(x1, y_of(points[k])));
    }
    // In whole mode the last sample gets a flat segment one scale step wide, so it occupies as
    // much width as the others.
    if (whole) {
      const ChartPoint& last = points.back();
      double x0 = last.x;
      const double x1 = last.x + m_scale;
      if (ClipSegmentStart(&x0, x1)) p.drawLine(QPointF(x0, y_of(last)), QPointF(x1, y_of(last)));
    }
  }
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CGSensor::PaintMarks(QPainter& p, const std::vector<ChartPoint>& points) {
  if (m_events.empty() || points.empty()) return;
  // A small triangle pointing down at the top of the curve area.
  p.setPen(Qt::NoPen);
  p.setBrush(MarkColour());
  const int32_t first = points.front().sample;
  for (int32_t sample : m_events) {
    // Points hold consecutive samples starting at the first one, so an event's position in points
    // is its offset from that sample: first 40 and event 45 give point 5.
    const int32_t k = sample - first;
    if (k < 0 || k >= static_cast<int32_t>(points.size())) continue;
    const double x = points[static_cast<size_t>(k)].x;
    // Events drawn left of the curve edge get no mark, matching the clipped curves.
    if (x < kChartCurveLeft) continue;
    const QPointF tri[3] = {QPointF(x - 3, kChartAreaTop), QPointF(x + 3, kChartAreaTop),
                            QPointF(x, kChartAreaTop + 5)};
    p.drawPolygon(tri, 3);
  }
  p.setBrush(Qt::NoBrush);
}

// The sign and the magnitude are drawn as separate texts at fixed offsets from each axis label, so
// the digits start at the same x whatever the sign.
void CGSensor::PaintReadout(QPainter& p) {
  p.fillRect(QRect(0, 0, width(), kChartAreaTop), m_background);
  p.setFont(ChartFont());
  const QFontMetrics fm(p.font());
  const int baseline = fm.ascent();
  const bool have = m_readout_sample >= 0 && m_readout_sample < m_drawn_count;
  for (int axis = 0; axis < 3; ++axis) {
    const double g =
        have ? Axis(m_drawn[static_cast<size_t>(m_readout_sample)], axis) * kReadoutFactor : 0.0;
    const int x = kLabelX[static_cast<size_t>(axis)];
    p.setPen(AxisColour(axis));
    p.drawText(x, baseline, QString::fromLatin1(kAxisLabels[axis]));
    p.drawText(x + kSignOffset, baseline, QString::fromStdString(ChartSign(g)));
    p.drawText(x + kValueOffset, baseline, QString::fromStdString(ChartValueText(g)));
  }
}

void CGSensor::paintEvent(QPaintEvent*) {
  const QImage& image = Render();
  QPainter p(this);
  p.drawImage(QPoint(0, 0), image, QRect(0, 0, width(), height()));
}

void CGSensor::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Repeated events at the same point do nothing, so a pointer that doesn't move doesn't keep
  // restarting the hide timer.
  if (m_drawn_count <= 0 || pos == m_last_mouse) return;
  m_last_mouse = pos;
  // The hover sample comes from x / 6, not from where samples are drawn, so it can differ from the
  // sample a click would seek to.
  const int32_t sample = ChartHoverSample(pos.x(), m_drawn_count);
  if (sample < 0) return;
  m_hover->Show(pos, event->globalPosition().toPoint(), m_drawn[static_cast<size_t>(sample)],
                m_background);
  m_hover_timer.start();
}

void CGSensor::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int32_t frame = FrameAt(event->position().toPoint().x());
  if (frame >= 0) emit SeekRequested(static_cast<uint32_t>(frame));
}

// This handler is left empty so that a double click doesn't reach mousePressEvent through
// QWidget's default handling and seek a second time.
void CGSensor::mouseDoubleClickEvent(QMouseEvent*) {}

void CGSensor::leaveEvent(QEvent*) {
  // Forgetting the last point lets re-entering at the same spot show the box again.
  m_last_mouse = {-1, -1};
}

void CGSensor::closeEvent(QCloseEvent* event) {
  // The main window destroys the chart when it hears of the close.
  event->ignore();
  if (m_owner != nullptr)
    QCoreApplication::postEvent(m_owner, new EngineEvent(kMsgChartClosing, 0, 0));
}

// A frameless tool-tip window that never takes focus and lets mouse events pass through, so it
// doesn't take the chart's mouse moves.
ChartHoverBox::ChartHoverBox(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("gsensorHover"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

void ChartHoverBox::Show(QPoint mouse, QPoint global_place, const ChartSample& sample,
                         QColor background) {
  m_heading = ChartHoverHeading(mouse.x(), mouse.y());
  for (int axis = 0; axis < 3; ++axis) {
    // The hover shows twice the readout's factor, so 4 chart units read 0.500G in the readout but
    // 1.000G here.
    const double value = Axis(sample, axis) * kHoverFactor;
    m_lines[static_cast<size_t>(axis)] =
        std::string(kAxisLabels[axis]) + " " + ChartSign(value) + ChartValueText(value);
  }
  m_background = background;
  const QFontMetrics fm(ChartFont());
  const BoxSize size = ChartHoverBoxSize(fm.height(), kHoverMargin);
  // The box is at least as wide as its widest line.
  int width = size.width;
  width =
      std::max(width, fm.horizontalAdvance(QString::fromStdString(m_heading)) + 2 * kHoverMargin);
  for (const std::string& line : m_lines)
    width = std::max(width, fm.horizontalAdvance(QString::fromStdString(line)) + 2 * kHoverMargin);
  // Placed 12 pixels right of and below the pointer, in screen coordinates.
  setGeometry(global_place.x() + 12, global_place.y() + 12, width, size.height);
  show();
  raise();
  update();
}

void ChartHoverBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), m_background);
  p.setPen(QColor(128, 128, 128));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setFont(ChartFont());
  const QFontMetrics fm(p.font());
  int y = kHoverMargin + fm.ascent();
  p.setPen(QColor(220, 220, 220));
  p.drawText(kHoverMargin, y, QString::fromStdString(m_heading));
  // The X line is magenta here, unlike the chart's red X curve.
  const QColor colours[3] = {QColor(255, 0, 255), QColor(0, 255, 0), QColor(128, 128, 255)};
  for (int axis = 0; axis < 3; ++axis) {
    y += fm.height();
    p.setPen(colours[axis]);
    p.drawText(kHoverMargin, y, QString::fromStdString(m_lines[static_cast<size_t>(axis)]));
  }
}

}  // namespace trackette
