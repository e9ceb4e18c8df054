// The main window's driving-event commands: next and previous event across the list.
#include <algorithm>
#include <string>

#include "engine/event_settings.h"
#include "engine/kv.h"
#include "engine/media_play_ctrl.h"
#include "engine/trips.h"
#include "ui/main_window.h"
#include "ui/main_window_list_events.h"
#include "ui/panels/video_pane.h"

namespace trackette {

bool ZADIZEZIri::SeekToEvent(bool forward) {
  if (m_player == nullptr || m_player->Entries().empty()) return false;
  // The events worked out for the loaded list (waiting for them when they are still on the way).
  const std::vector<DrivingEvent>& events = m_list_events->Events();
  // Before anything is shown the position is ahead of the list's first frame.
  const int32_t current = m_player->CurrentIndex();
  const uint32_t frame =
      current < 0 ? 0 : static_cast<uint32_t>(std::max(0, m_player->LastDeliveredFrame()));
  const int found = NextEventIndex(events, current, frame, forward);
  if (found < 0) return false;
  const DrivingEvent e = events[static_cast<size_t>(found)];
  if (e.recording != current) kv::OpenIndex(m_player, e.recording);
  kv::SeekTo(m_player, static_cast<int32_t>(e.frame));
  if (m_pane != nullptr) m_pane->update();
  return true;
}

}  // namespace trackette
