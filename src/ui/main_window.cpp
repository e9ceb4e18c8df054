/*
 * Implements the frameless main window ZADIZEZIri. The constructor creates the controls, wires the
 * player facade to m_sink, sets the language and skin, reads settings, lays the window out twice,
 * sets up the sources and optionally opens a card. ApplyLayout gathers the window's state into a
 * LayoutInput, runs ComputeLayout and moves every widget to the result. Shutdown runs once, from
 * the close event or the destructor, and tears down in order: clip export, list reading task, sink
 * and card job, player, facade and card; it then writes the exit settings.
 */
#include "ui/main_window.h"
#include "ui/main_window_list_events.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <thread>

#include "common/trace.h"
#include "engine/kv.h"
#include "ui/command_availability.h"
#include "ui/grid/grid_widgets.h"
#include "ui/grid/recording_browser.h"
#include "ui/main_window_clip.h"
#include "ui/main_window_jobs.h"
#include "ui/main_window_map_source.h"
#include "ui/main_window_source_side.h"
#include "ui/map/google_map_dlg.h"
#include "ui/map/map_network.h"
#include "ui/message_box_icon.h"
#include "ui/panels/bitmap_slider.h"
#include "ui/panels/info_panel.h"
#include "ui/panels/video_pane.h"
#include "ui/skin/artwork.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_bitmaps.h"
#include "ui/skin/skin_button.h"
#include "ui/source/source_dialog.h"
#include "ui/source/source_engine.h"
#include "ui/texts/ui_strings.h"

namespace trackette {
namespace {

// The constructor sets this and the destructor clears it only while it still points to that
// window; MainWindow() returns it and may return null.
ZADIZEZIri* g_main_window = nullptr;

// PixelRect's right and bottom lie one past the area, so their differences give QRect's width and
// height.
QRect ToQRect(const PixelRect& r) {
  return QRect(r.left, r.top, r.width(), r.height());
}

// The buttons of the window, in the order they are created.
constexpr int32_t kDialogButtons[] = {kIdOpen, kIdStop, kIdPlayPause, kIdSave, kIdSnapshot,
                                      kIdSlow, kIdFast, kIdToolBox,   kIdExit, kIdMinimise};

}  // namespace

ZADIZEZIri* MainWindow() {
  return g_main_window;
}

ZADIZEZIri::ZADIZEZIri(MainWindowOptions options)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      m_options(std::move(options)),
      m_p_ui_set(&ShippedUiSet()),
      m_settings(SettingsFilePath(m_options.settings_file)),
      m_map_network(m_options.map_network) {
  g_main_window = this;
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("Trackette"));
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  // The skin places every part of this window: a right-to-left language does not mirror it.
  setLayoutDirection(Qt::LeftToRight);
  m_list_events = new MainWindowListEvents(this);

  // The language comes first: every text below is loaded in it.
  SetUiLanguage(ChooseLanguage(ReadLanguageText(m_settings), UserDefaultLanguage()));
  m_background = LoadSkinBitmap(kBmpBackground);
  setWindowIcon(QIcon(LoadSkinBitmap(kBmpTitle)));

  CreateControls();
  CreateFacade();
  SetButtonState(kStateStart);
  const UiSet& ui = *m_p_ui_set;
  // The skin's geometry is a starting point only; ApplyLayout reads x() and y() to pull the window
  // inside the screen and then replaces the geometry.
  setGeometry(ui.window_x, ui.window_y, ui.window_width, ui.window_height);

  m_title = new QLabel(this);
  m_title->setObjectName(QStringLiteral("titlePicture"));
  m_title->setAttribute(Qt::WA_TranslucentBackground);
  const QPixmap title = LoadSkinBitmap(kBmpTitle);
  m_title->setPixmap(title);
  m_title->setGeometry(6, 3, title.width(), title.height());

  RefreshToolTips();
  // This first pass runs before the information panel exists, so the unit buttons fall back to
  // built-in sizes and are skipped. The pass at the end of this block places them.
  ApplyLayout();

  if (ui.info_panel == 1) {
    m_info = new InfoPanel(this, ui);
    connect(m_info, &InfoPanel::Changed, this, [this] { update(QRect(0, 0, width(), 40)); });
    ReadSettingsAtStart();
    // ReadSettingsAtStart has just set m_map_on from the saved settings.
    if (m_map_on) SwitchMapOn();
    m_info->Show(m_gps_panel != 0 ? 5 : 0);
  }
  if (m_p_ui_set->m_bGsensorDef == 1 && m_gsensor_enabled) ToggleChart();

  // Sliders.
  m_position->SetRange(0, 0);
  m_position->SetPosition(0);
  m_position->setEnabled(false);
  m_position->setVisible(ui.show_slider == 1);
  m_volume->SetRange(0, 10);
  m_volume->SetPosition(10);
  ApplyLayout();

  // The player comes from the facade, so CreateFacade must already have run.
  m_player = kv::GetMediaPlayer(m_facade);
  SetUpSources();
  m_jobs = new MainWindowJobs(this);
  m_clip = new MainWindowClip(this);
  kv::SetTextOptions(1, 0);
  m_source_kind = 'C';
  kv::SetFlip(0);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect avail = screen->availableGeometry();
    // The window is centred on the primary screen's available area, overriding the position the
    // layout chose.
    move(avail.center() - QPoint(width() / 2, height() / 2));
  }
  RefreshTexts();
  // The card is opened only after the texts are loaded.
  if (m_options.search_card_at_start) m_opener->OpenCardAtStart();
  // Timer 1: once, half a second after start, the map page draws its route line.
  QTimer::singleShot(500, this, [this] { MapCreateline(); });
  // The application-wide filter is installed last, and the destructor removes it first, before
  // Shutdown.
  qApp->installEventFilter(this);
}

ZADIZEZIri::~ZADIZEZIri() {
  qApp->removeEventFilter(this);
  Shutdown();
  // A pane with no parent is not deleted along with the window's children, so it is freed here.
  if (m_full_screen && m_pane != nullptr && m_pane->parent() == nullptr) delete m_pane;
  if (g_main_window == this) g_main_window = nullptr;
}

void ZADIZEZIri::CreateControls() {
  m_pane = new VideoPane(kIdDisplayPane, this);
  m_pane2 = new VideoPane(kIdSecondPane, this);
  m_pane2->hide();
  connect(m_pane, &VideoPane::DoubleClicked, this, &ZADIZEZIri::ToggleFullScreen);
  connect(m_pane, &VideoPane::MenuRequested, this, &ZADIZEZIri::ShowPaneMenu);

  auto add_button = [this](int32_t id, bool hidden) {
    auto* b = new SkinButton(id, this);
    const ButtonBitmap* row = FindButtonBitmap(id);
    if (row != nullptr) b->SetBitmap(row->bitmap);
    if (hidden) b->hide();
    // A button starts enabled only when its command is built in.
    b->setEnabled(CommandBuilt(id));
    // Every skin button click goes to OnCommand with that button's id.
    connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    m_buttons[id] = b;
  };
  for (int32_t id : kDialogButtons)
    add_button(id, false);
  // The fifteen skin buttons are created hidden; the layout shows those it places. The unit
  // switch belongs to the information panel.
  for (int32_t id = kIdDelete; id <= kIdRepeat; ++id)
    if (id != kIdMph && id != kIdKmh) add_button(id, true);

  // The recording grid and the group list live in these areas.
  m_grid_area = new QWidget(this);
  m_grid_area->setObjectName(QStringLiteral("recordingGrid"));
  m_list_area = new QWidget(this);
  m_list_area->setObjectName(QStringLiteral("groupList"));
  for (QWidget* area : {m_grid_area, m_list_area}) {
    area->setAutoFillBackground(true);
    QPalette pal = area->palette();
    pal.setColor(QPalette::Window, QColor(250, 250, 250));
    area->setPalette(pal);
  }
  CreateSourceControls();

  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("progress"));
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->hide();

  m_position = new BitmapSlider(kIdPositionSlider, this);
  m_volume = new BitmapSlider(kIdVolumeSlider, this);
  m_volume->SetPictures(DrawBuiltInBitmap(kBmpVolumeChannel, 100),
                        DrawBuiltInBitmap(kBmpVolumeActive, 100), LoadSkinBitmap(kBmpVolumeThumb),
                        LoadSkinBitmap(kBmpVolumeThumbActive));
  connect(m_position, &BitmapSlider::Moving, this, &ZADIZEZIri::OnSliderMoving);
  connect(m_position, &BitmapSlider::Released, this, &ZADIZEZIri::OnSliderReleased);
  connect(m_volume, &BitmapSlider::Moving, this, &ZADIZEZIri::OnSliderMoving);
  connect(m_volume, &BitmapSlider::Released, this, &ZADIZEZIri::OnSliderReleased);
  m_speaker = new QLabel(this);
  m_speaker->setObjectName(QStringLiteral("speaker"));
  m_speaker->setPixmap(LoadSkinBitmap(kBmpSpeaker));
}

void ZADIZEZIri::CreateFacade() {
  m_facade = kv::CreatePlayer();
  // Engine messages reach the window through m_sink, and this window's address is passed as the
  // notify value.
  kv::SetNotifyWindow(m_facade, &m_sink, reinterpret_cast<intptr_t>(this));
  kv::SetVideoWindows(m_facade, m_pane, m_pane2);
  kv::SetSoundDevice(m_facade,
                     m_options.sound ? OpenSoundDevice() : std::make_unique<NullSoundDevice>());
}

void ZADIZEZIri::ReadSettingsAtStart() {
  const UiSet& ui = *m_p_ui_set;
  const StartSettings s = ReadStartSettings(m_settings, ui.map_default != 0, ui.m_bGsensorDef != 0);
  // The map switch starts off and is turned on only when the settings enable it.
  m_map_on = false;
  m_map_service = s.map_service;
  m_gps_panel = s.show_info;
  m_gsensor_enabled = s.gsensor_enabled;
  m_backup_folder = s.folder_path;
  if (s.map_enabled) m_map_on = true;
  // The close is queued with a zero timer, so it runs from the event loop after the constructor
  // has finished.
  if (s.write_failed) WarnSettingsAndQuit();
}

void ZADIZEZIri::WarnSettingsAndQuit() {
  ShowBox(BoxIcon::kWarning, LoadUiString(147), LoadUiString(310));
  QTimer::singleShot(0, this, &QWidget::close);
}

bool ZADIZEZIri::ShowBox(BoxIcon icon, const QString& caption, const QString& text,
                         bool ok_cancel) {
  // When the options supply a box function, that function answers instead of a modal QMessageBox;
  // either way the result is true only for OK.
  if (m_options.box) return m_options.box(icon, caption, text, ok_cancel);
  QMessageBox box(this);
  box.setWindowTitle(caption);
  box.setText(text);
  box.setIcon(MessageBoxIcon(icon));
  box.setStandardButtons(ok_cancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
  return box.exec() == QMessageBox::Ok;
}

PixelSize ZADIZEZIri::Screen() const {
  // A positive width in the options overrides the real screen; 1920x1080 is used when there is no
  // primary screen.
  if (m_options.screen.width > 0) return m_options.screen;
  if (QScreen* screen = QGuiApplication::primaryScreen())
    return {screen->geometry().width(), screen->geometry().height()};
  return {1920, 1080};
}

void ZADIZEZIri::ApplyLayout() {
  LayoutInput in;
  in.view_size = m_view_size;
  in.list_visible = true;
  in.grid_visible = true;
  in.screen = Screen();
  in.window = {x(), y(), x() + width(), y() + height()};
  in.map_exists = m_map != nullptr;
  in.map_visible = m_map != nullptr;
  in.map_user_undocked = m_map_user_undocked;
  in.chart_exists = m_chart_open;
  in.chart_visible = m_chart_open;
  in.chart_docked = !m_chart_undocked;
  in.chart_user_undocked = m_chart_undocked;
  in.info_panel = m_p_ui_set->info_panel != 0;
  // Existing buttons are measured by their sizeHint, and the unit buttons by the information
  // panel's buttons; the rest use the built-in picture sizes.
  in.button_size = [this](int32_t control) {
    auto it = m_buttons.find(control);
    if (it != m_buttons.end()) {
      const QSize s = it->second->sizeHint();
      return PixelSize{s.width(), s.height()};
    }
    if (m_info != nullptr && (control == kIdMph || control == kIdKmh)) {
      const QSize s = (control == kIdMph ? m_info->MphButton() : m_info->KmhButton())->sizeHint();
      return PixelSize{s.width(), s.height()};
    }
    return DefaultButtonSize(control);
  };
  // The repeat button's picture follows the repeat state before it is measured.
  ShowRepeatState();
  m_layout = ComputeLayout(*m_p_ui_set, in);
  const LayoutResult& l = m_layout;

  // Updates are off while the widgets move, so the window repaints once at the end.
  setUpdatesEnabled(false);
  m_pane->setGeometry(ToQRect(l.video));
  // In full screen the pane's normal place is kept, so that it can be restored later.
  if (!m_full_screen) m_pane_place = ToQRect(l.video);
  setGeometry(ToQRect(l.window));
  for (const ButtonPlace& b : l.buttons) {
    QWidget* w = nullptr;
    if (auto it = m_buttons.find(b.control); it != m_buttons.end()) {
      w = it->second;
    } else if (m_info != nullptr && b.control == kIdMph) {
      w = m_info->MphButton();
    } else if (m_info != nullptr && b.control == kIdKmh) {
      w = m_info->KmhButton();
    }
    if (w == nullptr) continue;
    w->move(b.rect.left, b.rect.top);
    // The unit buttons are moved, but their visibility is left to the information panel.
    if (b.control != kIdMph && b.control != kIdKmh) w->setVisible(b.shown);
  }
  m_speaker->setGeometry(ToQRect(l.speaker));
  m_volume->setGeometry(ToQRect(l.volume));
  m_progress->setGeometry(ToQRect(l.progress));
  m_grid_area->setGeometry(ToQRect(l.grid));
  m_grid_area->setVisible(l.grid_shown);
  m_list_area->setGeometry(ToQRect(l.list));
  m_list_area->setVisible(l.list_shown);
  m_group_list->SetColumnWidths(l.list_columns);
  RelayoutGrid();
  m_position->setGeometry(ToQRect(l.slider));
  // The slider pictures are redrawn only when the width changes, drawn to that exact width.
  if (l.slider.width() != m_applied_slider_width) {
    m_applied_slider_width = l.slider.width();
    m_position->SetPictures(DrawBuiltInBitmap(l.slider_channel_bitmap, l.slider.width()),
                            DrawBuiltInBitmap(l.slider_active_bitmap, l.slider.width()),
                            LoadSkinBitmap(kBmpSliderThumb), LoadSkinBitmap(kBmpSliderThumbActive));
  }
  PlaceChart();
  PlaceMap();
  UpdatePlayImage();
  if (const ButtonPlace* exit = l.Button(kIdExit)) {
    Trace("DEZUREDlgUI Width=%d Height=%d right=%d left=%d top=%d bottom=%d\n", exit->rect.width(),
          exit->rect.height(), exit->rect.right, exit->rect.left, exit->rect.top,
          exit->rect.bottom);
  }
  setUpdatesEnabled(true);
  update();
}

void ZADIZEZIri::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintSkinBackground(p, m_background, size());
  if (m_info != nullptr && m_gps_panel != 0) m_info->Paint(p);
}

void ZADIZEZIri::resizeEvent(QResizeEvent* event) {
  QPainterPath path;
  // The rounded 5.5-pixel mask is one pixel larger than the widget so that the right and bottom
  // edges stay inside it.
  path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), 5.5, 5.5);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
  QWidget::resizeEvent(event);
}

void ZADIZEZIri::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // A press on the background drags the window.
  if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  m_dragging_window = true;
  m_drag_offset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void ZADIZEZIri::mouseMoveEvent(QMouseEvent* event) {
  if (m_dragging_window) move(event->globalPosition().toPoint() - m_drag_offset);
}

void ZADIZEZIri::mouseReleaseEvent(QMouseEvent* event) {
  m_dragging_window = false;
  QWidget::mouseReleaseEvent(event);
}

void ZADIZEZIri::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const PixelSize screen = Screen();
  // A double click toggles between the large and small views, but only on screens wider than 1024
  // and at least 768 high, the same screens that show the size buttons.
  if (screen.width > 1024 && screen.height >= 768)
    ChangeViewSize(m_view_size == kViewLarge ? kViewSmall : kViewLarge);
}

void ZADIZEZIri::closeEvent(QCloseEvent* event) {
  Shutdown();
  event->accept();
}

void ZADIZEZIri::Shutdown() {
  // The guard makes the destructor's call a no-op after closeEvent has already shut down.
  if (m_shut_down) return;
  m_shut_down = true;
  // A clip export reads the list: it ends before the player goes.
  if (m_clip != nullptr) m_clip->CancelAndJoin();
  if (m_full_screen) ToggleFullScreen();
  // The list's reading task ends before the player and the card go.
  if (m_list_events != nullptr) m_list_events->ListChanging();
  if (m_facade != nullptr) {
    // A card job ends before the player it may read from goes; a job waiting for the window to
    // take a message is let go first, so that it can end.
    m_sink.Close();
    kv::CloseJob(m_facade);
  }
  if (m_player != nullptr) {
    // The player is stopped and closed only while a source is open; it is always released.
    if (SourceOpen()) {
      kv::Stop(m_player);
      kv::Close(m_player);
    }
    kv::ReleaseMediaPlayer(m_player);
    m_player = nullptr;
  }
  if (m_facade != nullptr) {
    // The job is closed a second time after the player has gone, followed by a 500 ms pause before
    // the card closes.
    kv::CloseJob(m_facade);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kv::CloseCard();
    kv::DestroyPlayer(m_facade);
    m_facade = nullptr;
  }
  // Close only marks the state closed and wakes waiters, so calling it again here is harmless.
  m_sink.Close();
  ExitSettings exit;
  // Whether the map was open is recorded before CloseMap runs.
  exit.map_open = m_map != nullptr;
  if (m_map != nullptr) CloseMap();
  exit.map_service = m_map_service;
  exit.chart_open = m_chart_open;
  exit.language = UiLanguage();
  const int failed = WriteExitSettings(m_settings, exit);
  // One warning is shown for each write WriteExitSettings reports as failed.
  for (int i = 0; i < failed; ++i)
    ShowBox(BoxIcon::kWarning, LoadUiString(147), LoadUiString(310));
}

// This resolves the skin buttons first and the unit buttons through the information panel; the
// result is null when neither has the control.
SkinButton* ZADIZEZIri::Button(int32_t control) const {
  auto it = m_buttons.find(control);
  if (it != m_buttons.end()) return it->second;
  if (m_info != nullptr && control == kIdMph) return m_info->MphButton();
  if (m_info != nullptr && control == kIdKmh) return m_info->KmhButton();
  return nullptr;
}

}  // namespace trackette
