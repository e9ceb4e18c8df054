// CGSensor: the G-sensor chart. Draws the three acceleration curves of the recording being
// played into an off-screen image and copies it to the window at once, with the cursor at the
// playing frame, the values of that frame in a readout strip, the values under the mouse in a
// hover box, and marks at the samples it is told are hard driving events. A click asks for the
// playback to go to the frame under the pointer.
#pragma once

#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/recording_model.h"
#include "ui/chart/chart_math.h"

namespace trackette {

class ChartHoverBox;

class CGSensor : public QWidget {
  Q_OBJECT
 public:
  // `owner` receives the closing notice (8040) when the chart's own window is closed.
  explicit CGSensor(QWidget* owner);
  ~CGSensor() override;

  // --- The operations of the main window ---
  // Message 8036: sample count = size / 8 (at most 8500), sample index 0; 0 clears the chart.
  void SetHeader(uint32_t byte_size);
  // Message 8035: converts the announced samples (never more than the array holds) to chart
  // units and repaints.
  void SetSamples(std::span<const GSensorSample> samples);
  // After the samples and on 8039: the received samples become the drawn ones and the scale
  // follows the window width; without samples everything is cleared.
  void Prepare();
  // Message 8037: the cursor's x and the frame shown.
  void SetCursor(double x, uint32_t frame);
  // A 0x00BBGGRR colour; -1 takes the system's button face colour.
  void SetBackgroundColour(int64_t colour);
  void SetBackgroundBitmap(const QImage& bitmap);
  // The main window's low-resolution layout moves the zero line.
  void SetLowResLayout(bool low_res);
  void SetViewSize(int32_t view_size);
  // The samples to mark as hard driving events (indices into the samples).
  void SetEventSamples(std::vector<int32_t> samples);

  // --- State, for the main window and the tests ---
  int32_t SampleCount() const { return m_count; }
  double Scale() const { return m_scale; }
  int32_t SampleIndex() const { return m_index; }
  double CursorX() const { return m_cursor_x; }
  int32_t ViewSize() const { return m_view_size; }
  std::span<const ChartSample> DrawnSamples() const;
  const std::vector<int32_t>& EventSamples() const { return m_events; }
  // The sample the readout shows (-1: zero values) and its texts: sign and value per axis.
  int32_t ReadoutSample() const { return m_readout_sample; }
  std::array<std::string, 3> ReadoutTexts() const;
  // Where the samples are drawn now.
  std::vector<ChartPoint> Points() const;
  // The frame of the sample under x, -1 where no sample is drawn.
  int32_t FrameAt(int32_t x) const;
  // The hover box, shown while the mouse moves over the chart.
  const ChartHoverBox* HoverBox() const { return m_hover; }
  // Paints the off-screen image as the window shows it.
  const QImage& Render();

  static QColor AxisColour(int axis);
  static QColor MarkColour();
  QColor Background() const { return m_background; }

 signals:
  // A click on the chart: playback should go to this frame.
  void SeekRequested(uint32_t frame);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Clear();
  void PaintCurves(class QPainter& p, const std::vector<ChartPoint>& points, int32_t zero);
  void PaintMarks(class QPainter& p, const std::vector<ChartPoint>& points);
  void PaintReadout(class QPainter& p);

  QWidget* m_owner;
  std::vector<ChartSample> m_received;  // kChartMaxSamples entries
  std::vector<ChartSample> m_drawn;     // kChartMaxSamples entries
  int32_t m_count = 0;                  // announced (and received) samples
  int32_t m_drawn_count = 0;
  double m_scale = kChartNoScale;
  int32_t m_index = 0;
  double m_cursor_x = 0;
  double m_anchor_x = 0;
  int32_t m_readout_sample = -1;
  std::vector<int32_t> m_events;
  QImage m_image;
  QColor m_background;
  QImage m_bitmap;
  bool m_dirty = true;
  bool m_low_res = false;
  int32_t m_view_size = 2;
  QPoint m_last_mouse{-1, -1};
  ChartHoverBox* m_hover = nullptr;
  QTimer m_hover_timer;
};

// The small box with the values under the mouse: the heading "(x,y)", then X, Y and Z with sign
// and value (x 0.25).
class ChartHoverBox : public QWidget {
  Q_OBJECT
 public:
  explicit ChartHoverBox(QWidget* parent);
  void Show(QPoint mouse, QPoint global_place, const ChartSample& sample, QColor background);
  const std::string& Heading() const { return m_heading; }
  const std::array<std::string, 3>& Lines() const { return m_lines; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string m_heading;
  std::array<std::string, 3> m_lines;
  QColor m_background;
};

}  // namespace trackette
