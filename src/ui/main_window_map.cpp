// The main window's map: switching the map window on and off with its network checks, its place
// in the layout (docked, floating, undocked by the user), the states the window gives it, the GPS
// fixes of playback, and the seek asked for by a click on the route.
#include <QTimer>

#include "engine/kv.h"
#include "ui/grid/grid_widgets.h"
#include "ui/grid/recording_browser.h"
#include "ui/main_window.h"
#include "ui/main_window_list_events.h"
#include "ui/main_window_map_source.h"
#include "ui/map/google_map_dlg.h"
#include "ui/map/map_network.h"
#include "ui/map/map_services.h"
#include "ui/panels/bitmap_slider.h"
#include "ui/panels/info_panel.h"
#include "ui/skin/skin_button.h"
#include "ui/texts/ui_strings.h"

namespace trackette {
namespace {

// How long the reachability check of the tile host may hold the window.
constexpr int32_t kReachTimeoutMs = 1500;

QRect ToQRect(const PixelRect& r) {
  return QRect(r.left, r.top, r.width(), r.height());
}

}  // namespace

int32_t MainWindowMapSource::CurrentRecordingCounter() const {
  return m_w->Browser() != nullptr ? m_w->Browser()->CurrentRow() : 0;
}

bool MainWindowMapSource::CurrentGroup(int32_t* first, int32_t* count) const {
  const CRecordingBrowser* browser = m_w->Browser();
  if (browser == nullptr) return false;
  const int32_t row = browser->CurrentRow();
  const GridBuild& build = browser->Build();
  if (row < 1 || static_cast<size_t>(row) > build.items.size()) return false;
  const int32_t group = build.items[static_cast<size_t>(row - 1)].group;
  if (group < 0 || static_cast<size_t>(group) >= build.groups.size()) return false;
  *first = build.groups[static_cast<size_t>(group)].first;
  *count = build.groups[static_cast<size_t>(group)].count;
  return true;
}

uint32_t MainWindowMapSource::RecordingFrameCount(int32_t index) const {
  const MediaPlayCtrl* player = m_w->Player();
  if (player == nullptr || index < 0 || static_cast<size_t>(index) >= player->Entries().size())
    return 0;
  return player->Entries()[static_cast<size_t>(index)].total_frames;
}

std::vector<_GpsValEntry> MainWindowMapSource::RecordingFixes(int32_t index) {
  MediaPlayCtrl* player = m_w->Player();
  if (player == nullptr) return {};
  return kv::GetGPSData(player, index, 1);
}

void ZADIZEZIri::MapCommand() {
  if (m_map != nullptr) {
    CloseMap();
  } else {
    SwitchMapOn();
  }
  if (m_browser != nullptr) m_browser->UpdateFileFocus(false);
}

// Switching the map on toggles the GPS-panel flag: a flag that was set is cleared and nothing
// else happens; a clear flag shows the panel and, when the network allows, opens the map.
void ZADIZEZIri::SwitchMapOn() {
  if (m_gps_panel != 0) {
    m_gps_panel = 0;
    if (m_info != nullptr) m_info->Show(0);
    return;
  }
  m_gps_panel = 5;
  if (m_info != nullptr) m_info->Show(5);
  const MapService service = ReadMapService(m_settings, m_map_service);
  if (m_map_network != nullptr) {
    if (!m_map_network->Connected()) {
      ShowBox(BoxIcon::kWarning, LoadUiString(147), LoadUiString(329));
      return;
    }
    const TileHost host = TileHostOf(service);
    if (!m_map_network->Reachable(host.host, host.port, kReachTimeoutMs)) {
      ShowBox(BoxIcon::kWarning, LoadUiString(147), LoadUiString(157));
      return;
    }
  }
  // (The browser's script limit has no counterpart here: the page's timer is never stopped.)
  CreateMap();
}

void ZADIZEZIri::CreateMap() {
  if (!m_map_source) m_map_source = std::make_unique<MainWindowMapSource>(this);
  const MapService service = ReadMapService(m_settings, m_map_service);
  m_map = new CGoogleMapDlg(service, m_gps_panel, UiLanguage(), m_map_source.get(),
                            m_options.map_browser, this);
  m_map_user_undocked = false;
  connect(m_map, &CGoogleMapDlg::CloseRequested, this, [this] {
    // Message 8041.
    if (m_map != nullptr) CloseMap();
  });
  connect(m_map, &CGoogleMapDlg::ReopenRequested, this, &ZADIZEZIri::ReopenMapWindow);
  connect(m_map, &CGoogleMapDlg::DockRequested, this, &ZADIZEZIri::ToggleMapDock);
  connect(m_map, &CGoogleMapDlg::SeekRequested, this, &ZADIZEZIri::SeekToRecordingFrame);
  ApplyLayout();
  m_map->show();
  m_list_events->ShowOnMap();
}

void ZADIZEZIri::CloseMap() {
  if (m_map == nullptr) return;
  m_gps_panel = 0;
  if (m_info != nullptr) m_info->Show(0);
  CGoogleMapDlg* map = m_map;
  m_map = nullptr;
  map->hide();
  map->disconnect(this);
  // The close may come from the map window's own signal: it is deleted when that has returned.
  map->deleteLater();
  m_map_user_undocked = false;
  if (!m_shut_down) ApplyLayout();
}

void ZADIZEZIri::ReopenMapWindow() {
  if (m_map == nullptr) return;
  CloseMap();
  SwitchMapOn();
}

void ZADIZEZIri::SetMapService(int32_t service) {
  if (service < 0 || service >= kMapServiceCount || service == m_map_service) return;
  m_map_service = service;
  ReopenMapWindow();
}

void ZADIZEZIri::ToggleMapDock() {
  if (m_map == nullptr || m_view_size == kViewLarge) return;
  if (!m_map_user_undocked) {
    // Undocked at the same place on the screen.
    m_map_float_place = QRect(m_map->mapToGlobal(QPoint(0, 0)), m_map->size());
  }
  m_map_user_undocked = !m_map_user_undocked;
  ApplyLayout();
}

// Puts the map window where the layout says: docked in the grid column, floating beside the
// window in the large size, or where the user undocked it. Its frame never resizes it.
void ZADIZEZIri::PlaceMap() {
  if (m_map == nullptr) return;
  const LayoutResult& l = m_layout;
  const bool docked = l.map_shown && !l.map_floating;
  QRect place;
  if (docked) {
    place = ToQRect(l.map);
  } else if (l.map_shown) {
    place = ToQRect(l.map);
  } else {
    place = m_map_float_place.isValid()
                ? m_map_float_place
                : QRect(mapToGlobal(QPoint(width() - 300, 100)), QSize(290, 310));
  }
  if (docked && m_map->isWindow()) {
    m_map->setParent(this, Qt::Widget);
  } else if (!docked && !m_map->isWindow()) {
    m_map->setParent(this, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint);
  }
  m_map->setFixedSize(place.size());
  if (docked) {
    m_map->move(place.topLeft());
  } else {
    m_map->move(place.topLeft());
  }
  m_map->DockButton()->setVisible(m_view_size != kViewLarge);
  m_map->show();
  if (docked) m_map->raise();
}

void ZADIZEZIri::SetMapState(const char* state) {
  if (m_map == nullptr || state == nullptr) return;
  const std::string s = state;
  if (s == "ready") {
    m_map->Reset();
  } else if (s == "pause") {
    m_map->Pause();
  } else if (s == "stop") {
    m_map->Stop();
  } else if (s == "setmark") {
    m_map->SetMark();
  }
}

void ZADIZEZIri::MapCreateline() {
  if (m_map == nullptr) return;
  m_map->CallJsFunction(QStringLiteral("Createline"));
  m_list_events->ShowOnMap();  // the route may show another group now
}

void ZADIZEZIri::MapGps(const _GpsValEntry& sample) {
  if (m_map == nullptr) return;
  if (m_map_network != nullptr && !m_map_network->Connected()) {
    CloseMap();
    ShowBox(BoxIcon::kWarning, LoadUiString(147), LoadUiString(329));
    return;
  }
  m_map->Update(sample.time_key, sample.valid != 0, sample.latitude, sample.longitude, sample.speed,
                sample.course, m_gps_panel);
}

// A click on the route: the grid selects the recording (a jump, as a click on its row), then
// playback is positioned on the frame.
void ZADIZEZIri::SeekToRecordingFrame(int32_t index, uint32_t frame) {
  if (m_browser == nullptr || m_player == nullptr || !SourceOpen()) return;
  if (index < 0 || index >= m_browser->RecordingCount()) return;
  if (m_browser->CurrentRow() != index + 1) {
    m_browser->UpdateGridScroll(index, true);
    m_browser->OnGridClick();
  }
  kv::SeekTo(m_player, static_cast<int32_t>(frame));
  if (m_dragging == 0) m_position->SetPosition(static_cast<int32_t>(frame));
}

}  // namespace trackette
