// The main window's side of the G-sensor chart: switching it on and off, docking it, feeding it
// from the engine's G-sensor and position messages, the kept copy of the G-sensor data, the
// event marks on the position slider and the jumps that a click on the chart asks for.
#include <QCoreApplication>
#include <QMoveEvent>
#include <QTimer>

#include "engine/driving_events.h"
#include "engine/event_settings.h"
#include "engine/kv.h"
#include "ui/chart/chart_messages.h"
#include "ui/chart/gsensor_chart.h"
#include "ui/chart/slider_event_marks.h"
#include "ui/main_window.h"
#include "ui/main_window_source_side.h"
#include "ui/panels/bitmap_slider.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_button.h"
#include "ui/texts/ui_strings.h"

namespace trackette {
namespace {

QRect ToRect(const PixelRect& r) {
  return QRect(r.left, r.top, r.width(), r.height());
}

}  // namespace

void ZADIZEZIri::ToggleChart() {
  if (m_chart != nullptr) {
    // The dock button lives on the chart while it is open; it goes back to the window first.
    if (SkinButton* dock = Button(kIdDockChart)) {
      dock->hide();
      dock->setParent(this);
    }
    m_chart->hide();
    m_chart->deleteLater();
    m_chart = nullptr;
    m_chart_open = false;
    m_chart_undocked = false;
    ApplyLayout();
    return;
  }
  const PixelSize screen = Screen();
  if (screen.width < 1024 || screen.height < 768) {
    // At start the box waits for the main loop, where the window is up and the program can be
    // ended while it shows.
    auto box = [this] { ShowBox(BoxIcon::kInformation, windowTitle(), LoadUiString(333)); };
    if (isVisible()) {
      box();
    } else {
      QTimer::singleShot(0, this, box);
    }
  }
  m_chart = new CGSensor(this);
  connect(m_chart, &CGSensor::SeekRequested, this, &ZADIZEZIri::SeekToFrame);
  m_chart->SetBackgroundColour(m_p_ui_set->chart_value);
  m_chart_open = true;
  if (SkinButton* dock = Button(kIdDockChart)) dock->setParent(m_chart);
  m_chart->show();
  ApplyLayout();
  GiveChartTheData();
  MoveChartCursor(m_position->Position());
}

void ZADIZEZIri::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The chart floating under the large window goes along with it; one the user took out stays.
  if (m_chart != nullptr && m_chart->isWindow() && !m_chart_undocked)
    m_chart->move(m_chart->pos() + event->pos() - event->oldPos());
}

void ZADIZEZIri::ToggleChartDock() {
  if (m_chart == nullptr || m_view_size == kViewLarge) return;
  m_chart_undocked = !m_chart_undocked;
  ApplyLayout();
}

void ZADIZEZIri::PlaceChart() {
  if (m_event_marks == nullptr && m_position != nullptr)
    m_event_marks = new SliderEventMarks(m_position);
  if (m_chart == nullptr) return;
  const LayoutResult& l = m_layout;
  const bool floating = l.chart_floating;
  const bool was_floating = m_chart->isWindow();
  const int32_t height = m_p_ui_set->chart_height;
  if (floating != was_floating) {
    m_chart->setParent(this, floating ? Qt::Tool : Qt::Widget);
    if (floating) {
      m_chart->setWindowTitle(QStringLiteral("G-SENSOR"));
      m_chart->setGeometry(l.chart.left, l.chart.top, l.chart.width(), height);
    }
  }
  if (!floating) {
    m_chart->setGeometry(ToRect(l.chart));
  } else if (!m_chart_undocked) {
    // Floating with the large window: it follows the window; a chart the user took out keeps
    // its own place.
    m_chart->setGeometry(l.chart.left, l.chart.top, l.chart.width(), height);
  }
  m_chart->setVisible(l.chart_shown);
  m_chart->SetLowResLayout(l.low_res);
  m_chart->SetViewSize(m_view_size);
  if (SkinButton* dock = Button(kIdDockChart)) {
    // Docking is offered in the medium and small sizes, at the chart's top right corner.
    const QSize s = dock->sizeHint();
    dock->move(m_chart->width() - s.width() - 2, 0);
    dock->setVisible(m_view_size != kViewLarge);
    dock->raise();
  }
  MoveChartCursor(m_position->Position());
}

bool ZADIZEZIri::OnChartMessage(EngineEvent* event) {
  switch (event->Msg()) {
    case kMsgGSensorInfo: {
      const auto* info = reinterpret_cast<const GSensorHeader*>(event->LParam());
      m_gsensor_copy.KeepInfo(info != nullptr ? *info : GSensorHeader{});
      if (m_chart != nullptr) m_chart->SetHeader(m_gsensor_copy.info.data_size);
      UpdateEventMarks();
      return true;
    }
    case kMsgGSensorSamples:
      m_gsensor_copy.KeepSamples(reinterpret_cast<const GSensorSample*>(event->LParam()));
      if (m_chart != nullptr) {
        m_chart->SetSamples(m_gsensor_copy.samples);
        m_chart->Prepare();
      }
      UpdateEventMarks();
      return true;
    case kMsgChartClosing:
      if (m_chart != nullptr) ToggleChart();
      return true;
    case kMsgDockOrUndock:
      if (event->WParam() == kDockGSensorChart) ToggleChartDock();
      return event->WParam() == kDockGSensorChart;
    default:
      return false;
  }
}

void ZADIZEZIri::GiveChartTheData() {
  if (m_chart == nullptr || !m_gsensor_copy.has_info) return;
  m_chart->SetHeader(m_gsensor_copy.info.data_size);
  m_chart->SetSamples(m_gsensor_copy.samples);
  m_chart->Prepare();
  UpdateEventMarks();
}

void ZADIZEZIri::UpdateEventMarks() {
  // The kept samples are scaled by their levels already (the engine sends them so): the events
  // are those of the trips and the event list, with the same thresholds from the settings.
  const std::vector<GSensorSample>& samples = m_gsensor_copy.samples;
  const EventThresholds thresholds = ReadEventThresholds(m_settings);
  std::vector<int32_t> events;
  std::vector<int32_t> frames;
  for (const GSensorEvent& e : DetectGSensorEvents(samples, thresholds)) {
    events.push_back(static_cast<int32_t>(e.sample));
    frames.push_back(samples[e.sample].time_key);
  }
  if (m_event_marks != nullptr) m_event_marks->SetFrames(std::move(frames));
  if (m_chart != nullptr) m_chart->SetEventSamples(std::move(events));
}

void ZADIZEZIri::MoveChartCursor(int32_t position) {
  if (m_chart == nullptr || m_position == nullptr || position < 0) return;
  const double x = ChartCursorX(m_position->PixelOffset(position), m_position->width(),
                                m_chart->width(), m_layout.low_res);
  m_chart->SetCursor(x, static_cast<uint32_t>(position));
}

void ZADIZEZIri::RedrawChart() {
  if (m_chart != nullptr) m_chart->Prepare();
}

void ZADIZEZIri::FreeGSensorCopy() {
  m_gsensor_copy.Free();
  // A chart of a source that is gone shows nothing.
  if (m_chart != nullptr) {
    m_chart->SetHeader(0);
    m_chart->Prepare();
  }
  if (m_event_marks != nullptr) m_event_marks->SetFrames({});
}

void ZADIZEZIri::SeekToFrame(uint32_t frame) {
  if (m_player == nullptr || !SourceOpen() || !RecordingCurrent()) return;
  kv::SeekTo(m_player, static_cast<int32_t>(frame));
  if (m_dragging == 0) m_position->SetPosition(static_cast<int32_t>(frame));
}

void MainWindowSourceSide::FreeGSensorCopy() {
  m_w->FreeGSensorCopy();
}

}  // namespace trackette
