/*
 * Drives a ListEventsCache for the loaded list and spreads its result over the window. A load
 * starts the task, a change of list cancels it and empties the displays, and the cache's Arrived
 * signal runs Show. Show gives the group list each trip's distance and maximum speed, the grid a
 * tool-tip per recording, and the map its markers. Events() can also start the task, wait for it,
 * and resummarise when the thresholds in the settings have changed.
 */
#include "ui/main_window_list_events.h"

#include <array>
#include <map>

#include "common/trace.h"
#include "engine/event_settings.h"
#include "engine/media_play_ctrl.h"
#include "ui/event_texts.h"
#include "ui/grid/grid_widgets.h"
#include "ui/grid/recording_browser.h"
#include "ui/main_window.h"
#include "ui/main_window_map_source.h"

namespace trackette {

std::vector<MapEventMarker> EventMapMarkers(const std::vector<DrivingEvent>& events, int32_t first,
                                            int32_t count) {
  std::vector<MapEventMarker> markers;
  for (const DrivingEvent& e : events) {
    // Keeps only events inside the half-open range and with a position: first 4 and count 3 keep
    // recordings 4, 5 and 6.
    if (!e.has_position || e.recording < first || e.recording >= first + count) continue;
    markers.push_back({e.latitude, e.longitude, EventLine(e, true).toStdString()});
  }
  return markers;
}

MainWindowListEvents::MainWindowListEvents(ZADIZEZIri* window) : QObject(window), m_w(window) {
  // The displays are filled only when the task signals a result.
  connect(&m_cache, &ListEventsCache::Arrived, this, &MainWindowListEvents::Show);
}

EventThresholds MainWindowListEvents::Thresholds() const {
  return ReadEventThresholds(m_w->Settings());
}

void MainWindowListEvents::ListLoaded() {
  MediaPlayCtrl* player = m_w->Player();
  if (player == nullptr || player->Entries().empty()) return;
  m_cache.Start(player, Thresholds());
}

void MainWindowListEvents::ListChanging() {
  // The task is stopped before the three displays are given empty figures, marks and markers.
  m_cache.Cancel();
  if (m_w->GroupList() != nullptr) m_w->GroupList()->SetTripFigures({});
  if (m_w->Grid() != nullptr) m_w->Grid()->SetEventMarks({});
  if (m_w->MapWindow() != nullptr) m_w->MapWindow()->SetEventMarkers({});
}

const std::vector<DrivingEvent>& MainWindowListEvents::Events() {
  if (!m_cache.Ready()) {
    MediaPlayCtrl* player = m_w->Player();
    // A list loaded without ListLoaded has no task yet, so one is started here before the wait.
    if (!m_cache.Running() && player != nullptr && !player->Entries().empty())
      m_cache.Start(player, Thresholds());
    m_cache.Wait();
  }
  // The settings may have changed since: the events follow them.
  const EventThresholds thresholds = Thresholds();
  // Only the summary is redone with the new thresholds; the list is not read again.
  if (m_cache.Ready() && !(m_cache.Result().thresholds == thresholds))
    m_cache.Resummarise(thresholds);
  return m_cache.Result().events;
}

void MainWindowListEvents::Show() {
  const ListEventsResult& result = m_cache.Result();
  CRecordingBrowser* browser = m_w->Browser();
  if (browser == nullptr) return;
  const std::vector<GroupRow>& groups = browser->Build().groups;
  std::vector<std::array<QString, 2>> figures;
  // Stops at the shorter of trips and groups, so surplus trips or groups get no figures.
  for (size_t i = 0; i < result.trips.size() && i < groups.size(); ++i) {
    const TripSummary& trip = result.trips[i];
    // The trips follow the list's groups: a trip that does not is a list that changed unseen.
    if (trip.first != groups[i].first || trip.count != groups[i].count) {
      Trace("MainWindowListEvents: trip %d does not match its group\n", static_cast<int>(i));
      // On any mismatch no figures are shown at all, rather than a partial column.
      figures.clear();
      break;
    }
    if (trip.has_fixes) {
      figures.push_back({DistanceText(trip.distance_m), SpeedText(trip.max_speed_kmh)});
    } else {
      figures.push_back({QStringLiteral("-"), QStringLiteral("-")});
    }
  }
  if (m_w->GroupList() != nullptr) m_w->GroupList()->SetTripFigures(figures);

  std::map<int, QString> tips;
  for (const DrivingEvent& e : result.events) {
    // Events of one recording share one tip, one line each: two events of recording 3 give a
    // two-line tip.
    QString& tip = tips[e.recording];
    if (!tip.isEmpty()) tip += QLatin1Char('\n');
    tip += EventLine(e, false);
  }
  if (m_w->Grid() != nullptr) m_w->Grid()->SetEventMarks(std::move(tips));
  ShowOnMap();
}

void MainWindowListEvents::ShowOnMap() {
  CGoogleMapDlg* map = m_w->MapWindow();
  if (map == nullptr || !m_cache.Ready()) return;
  MainWindowMapSource source(m_w);
  int32_t first = 0;
  int32_t count = 0;
  // With no current group the map's markers are cleared.
  if (!source.CurrentGroup(&first, &count)) {
    map->SetEventMarkers({});
    return;
  }
  map->SetEventMarkers(EventMapMarkers(m_cache.Result().events, first, count));
}

}  // namespace trackette
