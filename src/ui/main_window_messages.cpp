// The engine's messages to the main window.
#include <QProgressBar>
#include <memory>

#include "engine/kv.h"
#include "format/recording_model.h"
#include "ui/main_window.h"
#include "ui/main_window_clip.h"
#include "ui/main_window_jobs.h"
#include "ui/panels/bitmap_slider.h"
#include "ui/panels/info_panel.h"
#include "ui/panels/video_pane.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_button.h"
#include "ui/source/source_opener.h"

namespace trackette {

// Engine messages arrive as posted events of one registered type. Each is handled here and
// reported as consumed; every other event goes to the normal widget handling.
bool ZADIZEZIri::event(QEvent* event) {
  if (event->type() == EngineEvent::EventType()) {
    OnEngineMessage(static_cast<EngineEvent*>(event));
    return true;
  }
  return QWidget::event(event);
}

// The LParam is a position, a frame count or a pointer, depending on the message. A message with
// no case of its own goes first to the chart, and only if the chart declines it to the job
// handler.
void ZADIZEZIri::OnEngineMessage(EngineEvent* event) {
  const intptr_t lparam = event->LParam();
  switch (event->Msg()) {
    case kMsgPlaylistEnd:
      m_paused = 1;
      UpdatePlayImage();
      // At the end of the playlist the speed step returns to 4 and the engine is told, so the next
      // playback starts at that step.
      m_speed_step = 4;
      if (m_player != nullptr) kv::SetSpeed(m_player, m_speed_step);
      SetSnapshotEnabled(true);
      emit PlayStateChanged();
      break;
    case kMsgGps:
      OnGps(event);
      break;
    case kMsgPosition:
      // During a drag of the slider only the chart cursor follows the engine position, so the
      // engine does not move the slider under the user.
      if (m_dragging == 0) m_position->SetPosition(static_cast<int32_t>(lparam));
      MoveChartCursor(static_cast<int32_t>(lparam));
      break;
    case kMsgFrameCount:
      // A count of N frames gives positions up to N-1. A count of 0 clamps to 0 rather than -1.
      m_position->SetRange(m_position->Minimum(),
                           std::max<int32_t>(0, static_cast<int32_t>(lparam) - 1));
      break;
    case kMsgPositionReset:
      m_position->update();
      RedrawChart();
      break;
    case kMsgCardRemoved:
      // A clip export reads the list that the reset empties: it ends first.
      if (m_clip != nullptr) m_clip->CancelAndJoin();
      if (m_opener != nullptr) m_opener->ResetAfterSourceLoss();
      break;
    case kMsgCurrentEntry:
      // A jump drops the notices of the recording it left.
      if (!m_dropping_next_notices && m_opener != nullptr)
        m_opener->HandleMessage(event->Msg(), lparam);
      break;
    case kMsgUserData:
      break;
    default:
      if (OnChartMessage(event)) break;
      if (m_jobs != nullptr) m_jobs->HandleMessage(event->Msg(), lparam);
      break;
  }
}

void ZADIZEZIri::OnGps(EngineEvent* event) {
  event->Take();
  // The unique_ptr adopts the heap sample in the LParam, so the sample is deleted on every return
  // path.
  std::unique_ptr<_GpsValEntry> sample(reinterpret_cast<_GpsValEntry*>(event->LParam()));
  if (sample == nullptr) return;
  const bool valid = sample->valid != 0;
  if (m_gps_panel != 0 && m_info != nullptr) {
    // A valid fix inside these latitude and longitude bounds switches to map service 0 when
    // another service is selected.
    if (valid && sample->latitude >= 22 && sample->latitude <= 25 && sample->longitude >= 120 &&
        sample->longitude <= 122 && m_map_service != 0) {
      SetMapService(0);  // an open map window reopens with this service
    }
    m_info->ShowSample(valid, sample->latitude, sample->longitude, sample->speed, sample->course);
  }
  // The map receives every sample, valid or not, even when the GPS panel is off.
  MapGps(*sample);
}

}  // namespace trackette
