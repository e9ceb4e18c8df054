// The main window's playback controls: play and pause, stop, speed, rotation, ratio, repeat,
// view size, display channel, full screen, the sliders, the keyboard, the UI states, the
// display pane's menu and the tool-tips.
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>

#include "common/trace.h"
#include "engine/kv.h"
#include "present/display_rects.h"
#include "ui/clip/clip_texts.h"
#include "ui/command_availability.h"
#include "ui/event_texts.h"
#include "ui/grid/grid_widgets.h"
#include "ui/main_window.h"
#include "ui/main_window_clip.h"
#include "ui/main_window_jobs.h"
#include "ui/map/google_map_dlg.h"
#include "ui/panels/bitmap_slider.h"
#include "ui/panels/info_panel.h"
#include "ui/panels/video_pane.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_button.h"
#include "ui/texts/text_direction.h"
#include "ui/texts/ui_strings.h"

namespace trackette {
namespace {

// The controls the UI states switch.
constexpr int32_t kPlaybackGroup[] = {kIdPlayPause, kIdStop, kIdSnapshot, kIdSave,
                                      kIdSlow,      kIdFast, kIdDelete,   kIdUnlock,
                                      kIdRepair,    kIdKml,  kIdRotation, kIdRepeat};

}  // namespace

// A source counts as open whenever a source name is held; an empty name means nothing is open,
// whatever the player holds.
bool ZADIZEZIri::SourceOpen() const {
  return !m_source_name.empty();
}

// True only when there is a player and kv reports it open, so commands that drive the player check
// this before calling into kv.
bool ZADIZEZIri::RecordingCurrent() const {
  return m_player != nullptr && kv::IsOpen(m_player);
}

// A control is enabled only when it is asked for and CommandBuilt allows it, so a command that is
// not built stays grey in every UI state; a control without a button is skipped.
void ZADIZEZIri::EnableControl(int32_t control, bool on) {
  if (SkinButton* b = Button(control)) b->setEnabled(on && CommandBuilt(control));
}

// The state is stored before the controls are switched, because PaneMenuItems reads m_ui_state to
// grey its play items; an unknown state is still stored but leaves every control as it was.
void ZADIZEZIri::SetButtonState(int32_t state) {
  m_ui_state = state;
  auto enable = [this](int32_t id, bool on) { EnableControl(id, on); };
  switch (state) {
    case kStateStart:
      enable(kIdOpen, true);
      // The start state enables Open and then shares the no-source step that greys the whole
      // playback group.
      [[fallthrough]];
    case kStateNoSource:
      for (int32_t id : kPlaybackGroup)
        enable(id, false);
      break;
    case kStateCard:
      for (int32_t id : kPlaybackGroup)
        enable(id, true);
      break;
    // During a job only Stop stays usable, and the grid and list areas are disabled too; these are
    // not turned back on here but by the job code's RestoreControls.
    case kStateJob:
      enable(kIdStop, true);
      for (int32_t id : kPlaybackGroup)
        if (id != kIdStop) enable(id, false);
      enable(kIdOpen, false);
      enable(kIdToolBox, false);
      if (m_grid_area != nullptr) m_grid_area->setEnabled(false);
      if (m_list_area != nullptr) m_list_area->setEnabled(false);
      break;
    // Only the listed controls are enabled; Save, Delete and Repair keep whatever state they had
    // before.
    case kStateFiles:
      for (int32_t id : {kIdOpen, kIdPlayPause, kIdStop, kIdSnapshot, kIdFast, kIdSlow, kIdKml,
                         kIdRotation, kIdRepeat, kIdUnlock})
        enable(id, true);
      break;
    default:
      break;
  }
}

// The picture follows m_paused and is set only when it differs from the one shown; the tool-tip is
// refreshed every time.
void ZADIZEZIri::UpdatePlayImage() {
  SkinButton* b = Button(kIdPlayPause);
  if (b == nullptr) return;
  const int32_t bitmap = m_paused != 0 ? kBmpPaused : kBmpPlaying;
  if (b->Bitmap() != bitmap) b->SetBitmap(bitmap);
  b->setToolTip(LoadUiString(m_paused != 0 ? 108 : 107));
}

void ZADIZEZIri::SetSnapshotEnabled(bool enabled) {
  EnableControl(kIdSnapshot, enabled);
}

// The player is paused when it reports playing or when m_paused says playing, so if the two
// disagree, pausing wins; otherwise it resumes. Either way the button picture, the pane and
// PlayStateChanged follow.
void ZADIZEZIri::TogglePlay() {
  if (!SourceOpen() || !RecordingCurrent()) return;
  if (kv::IsPlaying(m_player) || m_paused == 0) {
    kv::Pause(m_player);
    m_paused = 1;
    SetMapState("pause");
    // A pause made by ChangeViewSize keeps the speed step and snapshot state; any other pause
    // resets the speed to step 4, the only step at which the snapshot control is enabled.
    if (!m_view_change) {
      if (m_speed_step != 4) {
        m_speed_step = 4;
        kv::SetSpeed(m_player, m_speed_step);
      }
      SetSnapshotEnabled(true);
      kv::Repaint();
    }
  } else {
    kv::Play(m_player);
    m_paused = 0;
    SetMapState("ready");
  }
  UpdatePlayImage();
  m_pane->update();
  emit PlayStateChanged();
}

void ZADIZEZIri::ShowRepeatState() {
  SkinButton* b = Button(kIdRepeat);
  if (b == nullptr) return;
  // While repeat is on the button stays pressed (its pressed face), with the "on" picture.
  b->setCheckable(true);
  b->setChecked(m_repeat != 0);
  const int32_t bitmap = m_repeat != 0 ? kBmpRepeatOn : kBmpRepeatOff;
  if (b->Bitmap() != bitmap) b->SetBitmap(bitmap);
  b->setToolTip(LoadUiString(m_repeat != 0 ? 151 : 150));
}

// Repeat is switched off first, and SetRange(-1, -1) drops the one-recording range, so a later
// play runs through the whole list.
void ZADIZEZIri::StopCommand() {
  if (m_repeat != 0) {
    m_repeat = 0;
    if (m_player != nullptr) kv::SetRange(m_player, -1, -1);
    ShowRepeatState();
  }
  if (SourceOpen()) {
    // While a job runs, Stop stops the job and leaves the player untouched.
    if (m_jobs != nullptr && m_jobs->JobRunning()) {
      m_jobs->StopJob();
    } else {
      m_speed_step = 4;
      kv::SetSpeed(m_player, m_speed_step);
      SetSnapshotEnabled(true);
      if (RecordingCurrent()) {
        kv::Stop(m_player);
        m_paused = 1;
        UpdatePlayImage();
      }
    }
  }
  // The map is always told "ready" and then "stop", in that order, even when no source is open.
  SetMapState("ready");
  SetMapState("stop");
  emit PlayStateChanged();
}

// Works only while playing; the step is clamped to 8, so from 7 it goes to 8 and stays at 8. The
// snapshot control is enabled again only when the step returns to 4.
void ZADIZEZIri::Faster() {
  if (m_paused != 0 || !RecordingCurrent()) return;
  m_speed_step = std::min(m_speed_step + 1, 8);
  kv::SetSpeed(m_player, m_speed_step);
  SetSnapshotEnabled(m_speed_step == 4);
}

// Works only while playing, with the step clamped at 0; from 1 it goes to 0 and stays there.
void ZADIZEZIri::Slower() {
  if (m_paused != 0 || !RecordingCurrent()) return;
  m_speed_step = std::max(m_speed_step - 1, 0);
  kv::SetSpeed(m_player, m_speed_step);
  SetSnapshotEnabled(m_speed_step == 4);
}

// Flips the flag between 0 and 1, passes it to kv and repaints so the shown frame follows at once.
void ZADIZEZIri::ToggleRotation() {
  m_rotation = m_rotation != 0 ? 0 : 1;
  kv::SetFlip(m_rotation);
  kv::Repaint();
}

void ZADIZEZIri::ToggleRatio() {
  m_ratio = m_ratio != 0 ? 0 : 1;
  kv::SetRatioMode(m_ratio);
  kv::Repaint();
}

// The range is changed between two TogglePlay calls, so playback ends in the state it started in.
// Whichever of the pair pauses also resets the speed step to 4.
void ZADIZEZIri::ToggleRepeat() {
  if (m_player == nullptr) return;
  TogglePlay();
  if (m_repeat == 0) {
    m_repeat = 1;
    const int32_t current = m_player->CurrentIndex();
    // A range whose two ends are the current index repeats only that recording: at index 5 the
    // range is 5 to 5.
    kv::SetRange(m_player, current, current);
  } else {
    m_repeat = 0;
    kv::SetRange(m_player, -1, -1);
  }
  ShowRepeatState();
  TogglePlay();
}

// Requests for the size already shown, or for one outside kViewLarge to kViewSmall, are ignored.
// m_view_change stays set across the pause and resume around the relayout, so TogglePlay keeps the
// speed step.
void ZADIZEZIri::ChangeViewSize(int32_t size) {
  if (size == m_view_size || size < kViewLarge || size > kViewSmall) return;
  const bool was_playing = m_paused == 0;
  m_view_change = true;
  if (was_playing) TogglePlay();
  Trace("ZADIZEZIri::OnViewSizeChange\n");
  m_prev_view_size = m_view_size;
  m_view_size = size;
  ApplyLayout();
  kv::Repaint();
  if (was_playing) TogglePlay();
  m_view_change = false;
}

void ZADIZEZIri::SetDisplayChannel(int32_t mode) {
  kv::SetDisplayMode(mode);
}

void ZADIZEZIri::ToggleFullScreen() {
  if (!m_full_screen) {
    // The pane's place in the window is saved so that leaving full screen can put it back exactly.
    m_pane_place = m_pane->geometry();
    m_full_screen = true;
    // The pane becomes a top-level window on the screen the main window is on, at that screen's
    // size: a window manager is asked for full screen, and without one the geometry does it.
    QScreen* screen = this->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    m_pane->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // With the filter on the pane, keys pressed while it is a separate top-level window still
    // reach HandleKey, so Escape can leave full screen.
    m_pane->installEventFilter(this);
    // (No native handle is asked for here: it would stay with the pane back in the window and
    // turn its siblings into native windows too.)
    if (screen != nullptr) {
      m_pane->setScreen(screen);
      m_pane->setGeometry(screen->geometry());
    }
    m_pane->showFullScreen();
    if (screen != nullptr && m_pane->geometry() != screen->geometry())
      m_pane->setGeometry(screen->geometry());
    m_pane->raise();
    m_pane->activateWindow();
  } else {
    // The filter is removed and the window state cleared before the pane is put back as a child,
    // then the saved geometry is restored.
    m_full_screen = false;
    m_pane->removeEventFilter(this);
    m_pane->setWindowState(Qt::WindowNoState);
    m_pane->setParent(this, Qt::Widget);
    m_pane->setGeometry(m_pane_place);
    m_pane->show();
    activateWindow();
    // Focus returns to the main window so that its keys work again at once.
    setFocus();
  }
  kv::Repaint();
}

// Maps each button id to its command; the card and file commands go to m_jobs, and unknown ids do
// nothing.
void ZADIZEZIri::OnCommand(int32_t control) {
  switch (control) {
    case kIdPlayPause:
      TogglePlay();
      break;
    case kIdStop:
      StopCommand();
      break;
    case kIdFast:
      Faster();
      break;
    case kIdSlow:
      Slower();
      break;
    case kIdExit:
      close();
      break;
    case kIdMinimise:
      showMinimized();
      break;
    case kIdRotation:
      ToggleRotation();
      break;
    case kIdRepeat:
      ToggleRepeat();
      break;
    case kIdLarge:
      ChangeViewSize(kViewLarge);
      break;
    case kIdMedium:
      ChangeViewSize(kViewMedium);
      break;
    case kIdSmall:
      ChangeViewSize(kViewSmall);
      break;
    case kIdMap:
      MapCommand();
      break;
    case kIdDockMap:
      ToggleMapDock();
      break;
    case kIdGSensor:
      ToggleChart();
      break;
    case kIdDockChart:
      ToggleChartDock();
      break;
    case kIdOpen:
      OpenCommand();
      break;
    case kIdSave:
      m_jobs->Save();
      break;
    case kIdRepair:
      m_jobs->Repair();
      break;
    case kIdKml:
      m_jobs->Kml();
      break;
    case kIdDelete:
      m_jobs->Delete();
      break;
    case kIdUnlock:
      m_jobs->Unlock();
      break;
    case kIdSnapshot:
      m_jobs->Snapshot();
      break;
    case kIdToolBox:
      ToolBoxCommand();
      break;
    default:
      // The map docking comes with the map window.
      break;
  }
}

// Only the position slider seeks while it is dragged. The first move of a drag records whether
// playback was running and pauses it; m_dragging makes later moves skip that, so the saved state
// stays the one from before the drag.
void ZADIZEZIri::OnSliderMoving(int control, int32_t position) {
  if (control != kIdPositionSlider) return;  // the volume applies on release
  // A source kind of 'F' lets the slider work even when no source name is held.
  if (!SourceOpen() && m_source_kind != 'F') return;
  if (m_player == nullptr) return;
  if (m_dragging == 0) {
    m_saved_paused = m_paused;
    if (m_paused == 0) {
      kv::Pause(m_player);
      m_paused = 1;
    }
  }
  kv::SeekTo(m_player, position);
  m_dragging = 1;
}

// The volume is applied here, on release. Any other control ends the drag, seeks to the release
// position and resumes only if playback was running when the drag began.
void ZADIZEZIri::OnSliderReleased(int control, int32_t position) {
  if (!SourceOpen() && m_source_kind != 'F') return;
  if (m_player == nullptr) return;
  if (control == kIdVolumeSlider) {
    kv::SetVolume(m_player, position);
    return;
  }
  m_dragging = 0;
  kv::SeekTo(m_player, position);
  if (m_saved_paused == 0) {
    kv::Play(m_player);
    m_paused = 0;
    SetMapState("ready");
  }
  UpdatePlayImage();
  m_pane->update();
  emit PlayStateChanged();
}

// Play items are grey in the start and no-source states, and the snapshot item is enabled only at
// speed step 4. In full screen a short list adds the ratio toggle; otherwise the full list
// includes the three channel items.
std::vector<ZADIZEZIri::MenuItem> ZADIZEZIri::PaneMenuItems() const {
  const bool s0 = m_ui_state == kStateStart;
  const bool s2 = m_ui_state == kStateNoSource;
  const bool play_grey = s0 || s2;
  const QString pause = LoadUiString(m_paused != 0 ? 108 : 107);
  const bool snapshot = !play_grey && m_speed_step == 4;
  std::vector<MenuItem> items;
  if (m_full_screen) {
    items = {{kMenuPause, pause, !play_grey},
             {kMenuFast, LoadUiString(112), !play_grey},
             {kMenuSlow, LoadUiString(113), !play_grey},
             {kMenuRatio, LoadUiString(m_ratio != 0 ? 152 : 153), true}};
  } else {
    const QString channel = LoadUiString(154);
    // Only a picture of two cameras has a channel to choose; the mode in force is marked.
    const PresentationState* shown = m_facade != nullptr ? &m_facade->Presentation() : nullptr;
    // A missing facade counts as not two cameras, so only the both-channels item stays enabled.
    const bool two_cameras = shown != nullptr && IsTwoCameraPicture(shown->picture_width.load(),
                                                                    shown->picture_height.load());
    const int32_t mode = DisplayMode();
    items = {{kMenuPause, pause, !play_grey},
             {kMenuStop, LoadUiString(109), !play_grey},
             {kMenuOpen, LoadUiString(106), true},
             {kMenuSnapshot, LoadUiString(110), snapshot},
             {kMenuFast, LoadUiString(112), !play_grey},
             {kMenuSlow, LoadUiString(113), !play_grey},
             {kMenuToolBox, LoadUiString(114), !s0},
             {kMenuMap, LoadUiString(32793), true},
             {kMenuGSensor, LoadUiString(32792), true},
             {kMenuChannel1, QStringLiteral("%1 1").arg(channel), two_cameras, true, mode == 1},
             {kMenuChannel2, QStringLiteral("%1 2").arg(channel), two_cameras, true, mode == 2},
             {kMenuChannelBoth, QStringLiteral("%1 1+2").arg(channel), true, true, mode == 0}};
    // The event and mark items go in just before the last three items, so the three channel items
    // stay at the end.
    items.insert(items.end() - 3,
                 {{kMenuNextEvent, LoadUiString(kTextNextEvent), !play_grey},
                  {kMenuPreviousEvent, LoadUiString(kTextPreviousEvent), !play_grey},
                  {kMenuMarkIn, LoadUiString(kTextMarkIn), !play_grey},
                  {kMenuMarkOut, LoadUiString(kTextMarkOut), !play_grey}});
  }
  // The same CommandBuilt rule as EnableControl is applied last, so an item for a command that is
  // not built is never enabled.
  for (MenuItem& item : items)
    item.enabled = item.enabled && CommandBuilt(item.command);
  return items;
}

int32_t ZADIZEZIri::DisplayMode() const {
  return kv::DisplayMode();
}

void ZADIZEZIri::ShowPaneMenu(QPoint global_position) {
  const std::vector<MenuItem> items = PaneMenuItems();
  // In full screen the pane is its own top-level window, so it becomes the menu's parent instead
  // of the main window.
  QMenu menu(m_full_screen ? static_cast<QWidget*>(m_pane) : this);
  QMenu* channels = nullptr;
  for (const MenuItem& item : items) {
    QMenu* target = &menu;
    // Items from kMenuChannel1 upward go into a submenu that is created when the first such item
    // is met.
    if (item.command >= kMenuChannel1) {
      if (channels == nullptr) channels = menu.addMenu(LoadUiString(154));
      target = channels;
    }
    QAction* a = target->addAction(item.text);
    a->setData(item.command);
    a->setEnabled(item.enabled);
    a->setCheckable(item.checkable);
    a->setChecked(item.checked);
  }
  // The chosen command is read back from the action's data; a dismissed menu returns null and
  // nothing runs.
  QAction* chosen = menu.exec(global_position);
  if (chosen != nullptr) RunMenuCommand(chosen->data().toInt());
}

void ZADIZEZIri::RunMenuCommand(int32_t command) {
  // CommandBuilt is checked again, so a command that is not built does nothing even when it is run
  // directly.
  if (!CommandBuilt(command)) return;
  switch (command) {
    case kMenuPause:
      TogglePlay();
      break;
    case kMenuStop:
      StopCommand();
      break;
    case kMenuOpen:
      OpenCommand();
      break;
    case kMenuSnapshot:
      m_jobs->Snapshot();
      break;
    case kMenuFast:
      Faster();
      break;
    case kMenuSlow:
      Slower();
      break;
    case kMenuRatio:
      ToggleRatio();
      break;
    case kMenuMap:
      MapCommand();
      break;
    case kMenuToolBox:
      ToolBoxCommand();
      break;
    case kMenuGSensor:
      ToggleChart();
      break;
    case kMenuChannel1:
      SetDisplayChannel(1);
      break;
    case kMenuChannel2:
      SetDisplayChannel(2);
      break;
    case kMenuChannelBoth:
      SetDisplayChannel(0);
      break;
    case kMenuNextEvent:
      SeekToEvent(true);
      break;
    case kMenuPreviousEvent:
      SeekToEvent(false);
      break;
    case kMenuMarkIn:
      m_clip->MarkIn();
      break;
    case kMenuMarkOut:
      m_clip->MarkOut();
      break;
    default:
      break;
  }
}

// Returns true when the key is used up. Return and Enter are swallowed without doing anything, and
// Escape leaves full screen before it would close the window.
bool ZADIZEZIri::HandleKey(int key) {
  switch (key) {
    case Qt::Key_Space:
      TogglePlay();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    case Qt::Key_PageDown:
      SeekToEvent(true);
      return true;
    case Qt::Key_PageUp:
      SeekToEvent(false);
      return true;
    case Qt::Key_I:
      m_clip->MarkIn();
      return true;
    case Qt::Key_O:
      m_clip->MarkOut();
      return true;
    case Qt::Key_Escape:
      if (m_full_screen) {
        ToggleFullScreen();
      } else {
        close();
      }
      return true;
    default:
      return false;
  }
}

// Acts only on key presses aimed at the window, its children or the pane, and not while a popup
// menu or a modal dialog is open, so those keep their keys. Keys that HandleKey does not take go
// on as usual.
bool ZADIZEZIri::eventFilter(QObject* watched, QEvent* event) {
  // Keys reach the window before the focused control handles them, also from the pane while
  // it fills the screen.
  if (event->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    // A docked map window keeps its own keys (Escape closes the map).
    const bool in_map = m_map != nullptr && w != nullptr && (w == m_map || m_map->isAncestorOf(w));
    if (w != nullptr && !in_map && (w == this || w == m_pane || isAncestorOf(w)) &&
        QApplication::activePopupWidget() == nullptr &&
        QApplication::activeModalWidget() == nullptr) {
      if (HandleKey(static_cast<QKeyEvent*>(event)->key())) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ZADIZEZIri::RefreshToolTips() {
  auto tip = [this](int32_t id, const QString& text) {
    if (SkinButton* b = Button(id)) b->setToolTip(text);
  };
  tip(kIdPlayPause, LoadUiString(m_paused != 0 ? 108 : 107));
  tip(kIdStop, LoadUiString(109));
  tip(kIdOpen, LoadUiString(106));
  tip(kIdSnapshot, LoadUiString(110));
  tip(kIdSave, LoadUiString(111));
  tip(kIdFast, LoadUiString(112));
  tip(kIdSlow, LoadUiString(113));
  tip(kIdToolBox, LoadUiString(114));
  tip(kIdDelete, LoadUiString(349));
  tip(kIdUnlock, LoadUiString(32791));
  tip(kIdMap, LoadUiString(32793));
  tip(kIdGSensor, LoadUiString(32792));
  tip(kIdKml, LoadUiString(141));
  tip(kIdRotation, QStringLiteral("%1 180").arg(LoadUiString(148)));
  // The repeat button's tip depends on m_repeat, so it is set by ShowRepeatState along with the
  // button's face.
  ShowRepeatState();
  tip(kIdRepair, LoadUiString(450));
  tip(kIdLarge, LoadUiString(32796));
  tip(kIdMedium, LoadUiString(32795));
  tip(kIdSmall, LoadUiString(32794));
}

void ZADIZEZIri::RefreshTexts() {
  ApplyTextDirection();  // dialogs and boxes opened from now on
  if (m_info != nullptr) m_info->RefreshTexts();
  if (m_group_list != nullptr) m_group_list->SetHeaders();
  RelayoutGrid();  // the header row's texts
}

}  // namespace trackette
