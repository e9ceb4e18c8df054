// The main window's side of the list's trips and driving events: the task that works them out
// after each load, and what shows them: the group list's distance and maximum speed, the grid's
// event marks with their tool-tips and the map's event markers of the group its route shows.
#pragma once

#include <QObject>
#include <vector>

#include "engine/trips.h"
#include "ui/list_events_cache.h"
#include "ui/map/google_map_dlg.h"

namespace trackette {

class ZADIZEZIri;

// The map markers of the events of recordings [first, first + count) that have a position, with
// the tool-tip "kind  time  speed".
std::vector<MapEventMarker> EventMapMarkers(const std::vector<DrivingEvent>& events, int32_t first,
                                            int32_t count);

class MainWindowListEvents : public QObject {
  Q_OBJECT

 public:
  explicit MainWindowListEvents(ZADIZEZIri* window);  // a child of the window

  // A list was loaded: starts working out its trips and events with the thresholds of the
  // settings.
  void ListLoaded();
  // The list is about to change or go: stops the task and clears what showed the old list.
  void ListChanging();
  // The list's events with the thresholds the settings give now. Before the task has finished
  // this waits for it; when no task ran for the loaded list (it was loaded on a path that does
  // not announce it), the list is read now.
  const std::vector<DrivingEvent>& Events();
  // Gives an open map the markers of the group its route shows.
  void ShowOnMap();
  ListEventsCache& Cache() { return m_cache; }

 private:
  void Show();
  EventThresholds Thresholds() const;

  ZADIZEZIri* m_w;
  ListEventsCache m_cache;
};

}  // namespace trackette
