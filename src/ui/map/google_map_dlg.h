// CGoogleMapDlg: the map window. It hosts our map page (a Leaflet map compiled into the program)
// in a browser view, keeps the values the page reads (position, frame number, status), builds the
// route of the current group when the page asks for it, and pushes every change to the page at
// once. Under the map a bar shows the current speed and the distance travelled in the group, with
// the dock button. Without a browser (tests of other windows) the values are kept all the same.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/map_route.h"
#include "format/recording_model.h"
#include "ui/map/map_services.h"

class QLabel;
class QWebEngineView;
class QWebEnginePage;
class QWebChannel;

namespace trackette {

class MapChannel;
class SkinButton;

// What the map window reads from the main window.
class MapDataSource {
 public:
  virtual ~MapDataSource() = default;
  // The main window's current-recording counter (its current grid row, from 1); 0 or less when
  // there is none.
  virtual int32_t CurrentRecordingCounter() const = 0;
  // The group of the current recording: its first recording and the number of recordings. False
  // when nothing is loaded.
  virtual bool CurrentGroup(int32_t* first, int32_t* count) const = 0;
  // Frame count of recording `index` of the recording list (0 outside it).
  virtual uint32_t RecordingFrameCount(int32_t index) const = 0;
  // The decoded GPS fixes of recording `index`.
  virtual std::vector<_GpsValEntry> RecordingFixes(int32_t index) = 0;
};

// An event to mark on the map.
struct MapEventMarker {
  double latitude = 0;
  double longitude = 0;
  std::string text;
};

// The values the page reads, by the ids of its hidden elements.
struct MapPageValues {
  int32_t map_showInfo = 0;
  int32_t map_valid = 1;
  double map_x = 0;  // longitude
  double map_y = 0;  // latitude
  double map_speed = 0;
  double map_direction = 0;
  int32_t map_jpg_num = 0;
  std::string map_status = "init";
  int32_t m_language = 0;
  int32_t m_map_number = 0;
  double start_lat = 0;
  double start_lng = 0;
  int32_t flag_draw = 1;
  int32_t m_recMidindx = 0;
};

inline constexpr int32_t kMapDialogId = 165;
inline constexpr int32_t kMapBarHeight = 24;

class CGoogleMapDlg : public QWidget {
  Q_OBJECT

 public:
  // `browser` false keeps the values without a page.
  CGoogleMapDlg(const MapService& service, int32_t show_info, uint16_t language,
                MapDataSource* source, bool browser, QWidget* parent);
  ~CGoogleMapDlg() override;

  // --- Calls of the main window ---
  // Calls a page function by name with the argument "5+Math.sin(9)" (the page ignores it).
  void CallJsFunction(const QString& name);
  // map_x, map_y, map_speed, map_direction 0, map_valid 1, status "ready"; pushed.
  void Reset();
  void Pause();
  void Stop();
  void SetMark();
  // Every GPS fix of playback: the frame number within the current recording and the fix.
  void Update(uint32_t frame, bool valid, double latitude, double longitude, double speed,
              double course, int32_t show_info);
  // Marks events on the map (replacing earlier ones).
  void SetEventMarkers(const std::vector<MapEventMarker>& markers);
  // The event markers as last given.
  const std::vector<MapEventMarker>& EventMarkers() const { return m_event_markers; }

  // --- The page's calls (through the channel object) ---
  QVariantList JS2C_GetGPSData();
  // The same route as comma-separated numbers (what the page uses).
  QString JS2C_GetGPSDataText();
  QString JS2C_GetJpgNum() const;
  QString JS2C_GetrecMidindx();
  void DebugView(const QString& text);
  QVariantMap PageConfig() const;
  void PageReady();
  void SeekToRoutePoint(int index);

  // --- State, for the main window and the tests ---
  const MapPageValues& Values() const { return m_values; }
  const MapService& Service() const { return m_service; }
  const MapRoute& Route() const { return m_route; }
  int32_t RouteFirstRecording() const { return m_route_first; }
  bool PageLoaded() const { return m_page_ready; }
  QWebEnginePage* Page() const;
  QWebEngineView* View() const { return m_view; }
  SkinButton* DockButton() const { return m_dock; }
  QString BarText() const;
  // Script errors and error messages the page wrote to its console.
  const QStringList& PageErrors() const { return m_page_errors; }
  void NotePageError(const QString& text) { m_page_errors.push_back(text); }
  // The page's address: empty before loading, qrc: while it shows our page.
  QString PageAddress() const;

 signals:
  // Escape, or closing the floating window: the main window closes the map (8041).
  void CloseRequested();
  // The page went elsewhere: the main window closes and reopens the map.
  void ReopenRequested();
  // A double click on the bar or the dock button: dock or undock (8042 with 165).
  void DockRequested();
  // A click on the route: play recording `index` of the recording list from `frame`.
  void SeekRequested(int32_t index, uint32_t frame);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Push();
  void BuildRoute();
  void RecomputeJpgNum(uint32_t frame);
  void UpdateBar();
  QString ValuesJson() const;

  MapService m_service;
  MapDataSource* m_source;
  MapPageValues m_values;
  MapRoute m_route;
  int32_t m_route_first = -1;  // the route's first recording in the recording list
  uint32_t m_frame = 0;        // frame number within the current recording, as last updated
  QWebEngineView* m_view = nullptr;
  QWebChannel* m_channel = nullptr;
  MapChannel* m_channel_object = nullptr;
  QLabel* m_bar = nullptr;
  SkinButton* m_dock = nullptr;
  bool m_page_ready = false;
  QStringList m_pending_calls;  // page functions asked for before the page was ready
  QString m_pushed;             // the values as last pushed
  QString m_pending_markers;    // event markers given before the page was ready
  std::vector<MapEventMarker> m_event_markers;
  QStringList m_page_errors;
};

// The object the page knows as "external".
class MapChannel : public QObject {
  Q_OBJECT

 public:
  explicit MapChannel(CGoogleMapDlg* dialog) : QObject(dialog), m_dialog(dialog) {}

 public slots:
  QVariantList JS2C_GetGPSData() { return m_dialog->JS2C_GetGPSData(); }
  QString JS2C_GetGPSDataText() { return m_dialog->JS2C_GetGPSDataText(); }
  QString JS2C_GetJpgNum() { return m_dialog->JS2C_GetJpgNum(); }
  QString JS2C_GetrecMidindx() { return m_dialog->JS2C_GetrecMidindx(); }
  void DebugView(const QString& text) { m_dialog->DebugView(text); }
  QString JS2C_GetData() { return QStringLiteral("data"); }
  QStringList JS2C_GetDataList() { return {QStringLiteral("hello"), QStringLiteral("world")}; }
  QVariantMap PageConfig() { return m_dialog->PageConfig(); }
  void PageReady() { m_dialog->PageReady(); }
  void SeekToRoutePoint(int index) { m_dialog->SeekToRoutePoint(index); }

 private:
  CGoogleMapDlg* m_dialog;
};

}  // namespace trackette
