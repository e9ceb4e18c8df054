// ZADIZEZIri: the program's only top-level window. A caption-less skinned window that shows the
// video, carries the command buttons, the information panel, the sliders, the recording grid and
// the group list, drives the player facade and reacts to the engine's messages.
#pragma once

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/kv_ctrl.h"
#include "engine/media_play_ctrl.h"
#include "ui/chart/gsensor_copy.h"
#include "ui/gui_message_sink.h"
#include "ui/layout/obj_layout.h"
#include "ui/settings/app_settings.h"
#include "ui/skin/ui_set.h"

class QDialog;
class QLabel;
class QMenu;
class QProgressBar;

namespace trackette {

class BitmapSlider;
class CBackUpDlg;
class CClipDlg;
class CGSensor;
class CGoogleMapDlg;
class CGroupList;
class CRecordingBrowser;
class CRecordingGrid;
class CSourceOpener;
class CFormatDlg;
class CSourcegetDlg;
class InfoPanel;
class MainWindowClip;
class MainWindowJobs;
class MainWindowListEvents;
class MainWindowMapSource;
class MainWindowSourceSide;
class MapNetwork;
class SourceDialogServices;
class SourceEngine;
class SkinButton;
class SliderEventMarks;
class VideoPane;

// The system menu's command that opens the About box.
constexpr int32_t kSysCommandAbout = 16;

enum class BoxIcon { kNone, kInformation, kWarning, kError, kQuestion };

struct MainWindowOptions {
  std::filesystem::path settings_file;  // empty: DefaultSettingsPath()
  bool sound = true;                    // false: a sound device nobody hears
  // Screen size for the layout (0: the primary screen's).
  PixelSize screen{0, 0};
  // Shows a message box; null shows a real one. Returns true for OK/Yes.
  std::function<bool(BoxIcon, const QString& caption, const QString& text, bool ok_cancel)> box;
  // Runs the source dialog instead of showing it modally (it ends it with accept or reject).
  std::function<void(CSourcegetDlg&)> source_dialog;
  // Looks for a recorder card among the drives at start and opens one without a password.
  bool search_card_at_start = true;
  // The folder browser (title, starting folder); returns the chosen folder, empty when cancelled.
  // Null shows the system's.
  std::function<QString(const QString& title, const QString& start)> choose_folder;
  // The snapshot's save-file dialog (filter); returns the chosen name, empty when cancelled.
  std::function<QString(const QString& filter)> save_file;
  // Runs the backup dialog instead of showing it modally (it ends it with accept or reject).
  std::function<void(CBackUpDlg&)> backup_dialog;
  // Runs the clip dialog instead of showing it modally (it ends it with accept or reject).
  std::function<void(CClipDlg&)> clip_dialog;
  // Opens a folder in the desktop's file manager; null asks the desktop.
  std::function<void(const QString& folder)> open_folder;
  // Runs the tool box instead of showing it modally (it ends it with done()).
  std::function<void(CFormatDlg&)> tool_box;
  // Picks the tool box's firmware file instead of the open-file dialog.
  std::function<std::filesystem::path()> choose_firmware;
  // Runs the About box instead of showing it modally.
  std::function<void(QDialog&)> about_box;
  // The map window's network checks (null: always connected and reachable) and whether it shows
  // its page in a browser (false: it keeps its values without one). The program sets both; tests
  // of other windows leave them, so that no browser starts there.
  std::shared_ptr<MapNetwork> map_network;
  bool map_browser = false;
};

// The UI states given to SetButtonState.
enum UiState : int32_t {
  kStateStart = 0,
  kStateNoSource = 2,
  kStateCard = 3,
  kStateJob = 7,
  kStateFiles = 10
};

class ZADIZEZIri : public QWidget {
  Q_OBJECT
 public:
  explicit ZADIZEZIri(MainWindowOptions options = {});
  ~ZADIZEZIri() override;

  // --- Opening (the command line; the Open command builds on these) ---
  // Opens files or one folder as a dropped list opens them ('L'). False when nothing loaded.
  bool OpenPaths(const std::vector<std::string>& paths);
  // Opens a recorder card named at start: a drive of the drive table or a card image file. A card
  // protected by a password is passed over silently (the Open command asks for it).
  bool OpenCardSource(const std::string& drive_or_image);
  // The Open command: the card search, the source dialog, then the chosen source.
  void OpenCommand();

  // --- Commands ---
  void TogglePlay();
  void StopCommand();
  void Faster();
  void Slower();
  void ToggleRotation();
  void ToggleRatio();
  void ToggleRepeat();
  void ChangeViewSize(int32_t size);
  void SetDisplayChannel(int32_t mode);
  void ToggleFullScreen();
  // The ToolBox command (button 1014 and the pane's menu).
  void ToolBoxCommand();
  // A command of the window's system menu: 16 opens the About box.
  void SystemCommand(int32_t command);
  // The G-sensor chart on or off, and out of the window or back (main_window_chart.cpp).
  void ToggleChart();
  void ToggleChartDock();
  // The map switch (button 1115, menu GOOGLEMAP): closes an open map window, else switches the
  // map on; then the grid focus follows the player.
  void MapCommand();
  // Closes an open map window and switches the map on again (a changed map service shows).
  void ReopenMapWindow();
  // The map service (GoogleMap/Select, 0..2); a change reopens an open map window.
  void SetMapService(int32_t service);
  int32_t MapServiceValue() const { return m_map_service; }
  CGoogleMapDlg* MapWindow() const { return m_map; }
  // Docks or undocks the map window (button 1122, message 8042); only in view sizes 1 and 2.
  void ToggleMapDock();
  bool MapUndocked() const { return m_map_user_undocked; }

  // --- State, for the other windows and the tests ---
  void SetButtonState(int32_t state);
  int32_t ButtonState() const { return m_ui_state; }
  int32_t Paused() const { return m_paused; }
  int32_t SpeedStep() const { return m_speed_step; }
  int32_t ViewSize() const { return m_view_size; }
  bool Repeat() const { return m_repeat != 0; }
  bool Rotation() const { return m_rotation != 0; }
  bool Ratio() const { return m_ratio != 0; }
  bool FullScreen() const { return m_full_screen; }
  char SourceKind() const { return m_source_kind; }
  int32_t GpsPanelFlag() const { return m_gps_panel; }
  // The channel mode in force (0 both cameras, 1 or 2 one of them).
  int32_t DisplayMode() const;
  const LayoutResult& Layout() const { return m_layout; }
  SkinButton* Button(int32_t control) const;
  BitmapSlider* PositionSlider() const { return m_position; }
  BitmapSlider* VolumeSlider() const { return m_volume; }
  VideoPane* Pane() const { return m_pane; }
  InfoPanel* Info() const { return m_info; }
  QWidget* GridArea() const { return m_grid_area; }
  QWidget* ListArea() const { return m_list_area; }
  CRecordingGrid* Grid() const { return m_grid; }
  CGroupList* GroupList() const { return m_group_list; }
  CRecordingBrowser* Browser() const { return m_browser.get(); }
  CSourceOpener* Opener() const { return m_opener.get(); }
  // The card jobs, the group commands and the snapshot.
  MainWindowJobs* Jobs() const { return m_jobs; }
  // The marks and the clip export.
  MainWindowClip* Clip() const { return m_clip; }
  // The list's trips and driving events and what shows them.
  MainWindowListEvents* ListEventsSide() const { return m_list_events; }
  const std::string& BackupFolder() const { return m_backup_folder; }
  QProgressBar* Progress() const { return m_progress; }
  MediaPlayCtrl* Player() const { return m_player; }
  KVCtrl* Facade() const { return m_facade; }
  const ProfileFile& Settings() const { return m_settings; }
  bool MapOn() const { return m_map_on; }
  // The items of the window's system menu (the About item unless text 411 is empty).
  std::vector<std::pair<int32_t, QString>> SystemMenuItems() const;
  CGSensor* Chart() const { return m_chart; }
  bool ChartUndocked() const { return m_chart_undocked; }
  const GSensorCopy& GSensorData() const { return m_gsensor_copy; }
  SliderEventMarks* EventMarks() const { return m_event_marks; }
  // The texts and enabled states of the display pane's menu as it would open now.
  struct MenuItem {
    int32_t command;
    QString text;
    bool enabled;
    bool checkable = false;
    bool checked = false;
  };
  std::vector<MenuItem> PaneMenuItems() const;
  // Runs a command of the display pane's menu (nothing for one that is not built).
  void RunMenuCommand(int32_t command);
  // Shows the next (or previous) driving event of the list from the current position, across
  // recordings; false when there is none.
  bool SeekToEvent(bool forward);

  // Sets the texts and tool-tips again in the current language.
  void RefreshTexts();
  void RefreshToolTips();

  // Writes the window switches and the language; stops and releases the engine first. Runs once.
  void Shutdown();

 signals:
  void PlayStateChanged();
  // The map service was changed in the tool box: an open map window reopens with it.
  void MapServiceChanged();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class MainWindowSourceSide;
  friend class MainWindowJobs;
  friend class MainWindowClip;
  // Sources, grid and group list (main_window_sources.cpp).
  void CreateSourceControls();
  void SetUpSources();
  void RelayoutGrid();

  // The tool box and the About box (main_window_toolbox.cpp).
  void ApplyMapService(int32_t service);
  void AfterCardChanged();
  void ShowAboutBox();

  // Start-up (main_window.cpp).
  void CreateControls();
  void CreateFacade();
  void ReadSettingsAtStart();
  void SwitchMapOn();
  // Map window (main_window_map.cpp).
  void CloseMap();
  void CreateMap();
  void PlaceMap();
  void SetMapState(const char* state);
  void MapCreateline();
  void SeekToRecordingFrame(int32_t index, uint32_t frame);
  void MapGps(const _GpsValEntry& sample);
  void ApplyLayout();
  PixelSize Screen() const;
  bool ShowBox(BoxIcon icon, const QString& caption, const QString& text, bool ok_cancel = false);
  void WarnSettingsAndQuit();

  // Engine messages (main_window_messages.cpp).
  void OnEngineMessage(EngineEvent* event);
  void OnGps(EngineEvent* event);

  // The G-sensor chart (main_window_chart.cpp).
  bool OnChartMessage(EngineEvent* event);
  void MoveChartCursor(int32_t position);
  void RedrawChart();
  void PlaceChart();
  void GiveChartTheData();
  void UpdateEventMarks();
  void FreeGSensorCopy();
  void SeekToFrame(uint32_t frame);

  // Playback controls (main_window_controls.cpp).
  void OnCommand(int32_t control);
  void UpdatePlayImage();
  // The repeat button's pressed state, picture and tool-tip from the repeat switch.
  void ShowRepeatState();
  void SetSnapshotEnabled(bool enabled);
  // Enables or disables a button; a command that is not built yet stays disabled.
  void EnableControl(int32_t control, bool on);
  bool SourceOpen() const;
  bool RecordingCurrent() const;
  void OnSliderMoving(int control, int32_t position);
  void OnSliderReleased(int control, int32_t position);
  void ShowPaneMenu(QPoint global_position);
  bool HandleKey(int key);

  MainWindowOptions m_options;
  const UiSet* m_p_ui_set;
  ProfileFile m_settings;
  GuiMessageSink m_sink{this};
  KVCtrl* m_facade = nullptr;
  MediaPlayCtrl* m_player = nullptr;

  VideoPane* m_pane = nullptr;
  VideoPane* m_pane2 = nullptr;
  std::map<int32_t, SkinButton*> m_buttons;
  QWidget* m_grid_area = nullptr;
  QWidget* m_list_area = nullptr;
  QProgressBar* m_progress = nullptr;
  BitmapSlider* m_position = nullptr;
  BitmapSlider* m_volume = nullptr;
  QLabel* m_speaker = nullptr;
  QLabel* m_title = nullptr;
  InfoPanel* m_info = nullptr;
  QPixmap m_background;
  LayoutResult m_layout;
  int32_t m_applied_slider_width = -1;

  // Window state.
  char m_source_kind = 'C';
  int32_t m_paused = 1;
  int32_t m_speed_step = 4;
  int32_t m_repeat = 0;
  int32_t m_rotation = 0;
  int32_t m_ratio = 0;
  int32_t m_view_size = kViewSmall;
  int32_t m_prev_view_size = kViewSmall;
  int32_t m_ui_state = 0;
  int32_t m_gps_panel = 0;
  int32_t m_map_service = 1;
  char m_toolbox_drive = 0;  // the drive the tool box had selected when it closed
  bool m_map_on = false;     // the map enabled by the settings at start
  CGoogleMapDlg* m_map = nullptr;
  bool m_map_user_undocked = false;
  QRect m_map_float_place;  // screen place of the map window the user undocked
  std::shared_ptr<MapNetwork> m_map_network;
  std::unique_ptr<MainWindowMapSource> m_map_source;
  bool m_chart_open = false;  // the G-sensor chart window exists
  CGSensor* m_chart = nullptr;
  bool m_chart_undocked = false;  // the user took the chart out of the window
  GSensorCopy m_gsensor_copy;
  SliderEventMarks* m_event_marks = nullptr;
  bool m_gsensor_enabled = false;
  std::string m_backup_folder;
  int32_t m_dragging = 0;
  int32_t m_saved_paused = 1;
  bool m_view_change = false;
  int32_t m_last_file_index = -1;
  std::string m_source_name;
  std::vector<std::string> m_drop_list;
  bool m_full_screen = false;
  QRect m_pane_place;
  bool m_shut_down = false;
  bool m_dragging_window = false;
  QPoint m_drag_offset;

  CRecordingGrid* m_grid = nullptr;
  CGroupList* m_group_list = nullptr;
  std::unique_ptr<CRecordingBrowser> m_browser;
  std::unique_ptr<SourceEngine> m_source_engine;
  std::unique_ptr<SourceDialogServices> m_dialog_services;
  std::unique_ptr<MainWindowSourceSide> m_source_side;
  std::unique_ptr<CSourceOpener> m_opener;
  bool m_dropping_next_notices = false;  // pending next-recording notices are being dropped
  MainWindowJobs* m_jobs = nullptr;      // a child of the window
  MainWindowClip* m_clip = nullptr;      // a child of the window
  MainWindowListEvents* m_list_events = nullptr;  // a child of the window
};

// The main window of the process (null when there is none); the tool box reaches it here.
ZADIZEZIri* MainWindow();

}  // namespace trackette
