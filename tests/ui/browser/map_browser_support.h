// Helpers of the map's browser tests: a tile server on localhost, page script results, and a
// route source of fixed recordings.
#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QVariant>
#include <atomic>
#include <string>
#include <vector>

#include "ui/map/google_map_dlg.h"

class QWebEnginePage;

namespace trackette::test {

// Answers every request with a generated 256 x 256 PNG tile.
class TileServer : public QObject {
 public:
  TileServer();
  uint16_t Port() const { return m_server.serverPort(); }
  // A Leaflet tile template on this server.
  std::string Template() const;
  int Requests() const { return m_requests; }

 private:
  void OnConnection();
  QTcpServer m_server;
  QByteArray m_png;
  int m_requests = 0;
};

// A local port where nothing listens.
uint16_t ClosedPort();

// Runs a script in the page and waits for its result.
QVariant RunScript(QWebEnginePage* page, const QString& script, int timeout_ms = 10000);

// The page's trkState().
QVariantMap PageState(CGoogleMapDlg* map);

// Waits until the page is up and talking to the window.
bool WaitForPage(CGoogleMapDlg* map, int timeout_ms = 30000);

// A group of fixed recordings, the first of them current.
class FixedRouteSource : public MapDataSource {
 public:
  std::vector<RouteRecording> recordings;
  int32_t counter = 1;

  int32_t CurrentRecordingCounter() const override { return counter; }
  bool CurrentGroup(int32_t* first, int32_t* count) const override {
    *first = 0;
    *count = static_cast<int32_t>(recordings.size());
    return !recordings.empty();
  }
  uint32_t RecordingFrameCount(int32_t index) const override {
    return index >= 0 && static_cast<size_t>(index) < recordings.size()
               ? recordings[static_cast<size_t>(index)].frame_count
               : 0;
  }
  std::vector<_GpsValEntry> RecordingFixes(int32_t index) override {
    return index >= 0 && static_cast<size_t>(index) < recordings.size()
               ? recordings[static_cast<size_t>(index)].fixes
               : std::vector<_GpsValEntry>();
  }
};

}  // namespace trackette::test
