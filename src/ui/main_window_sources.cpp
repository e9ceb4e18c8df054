// The main window's sources: the recording grid and the group list in their layout areas, the
// Open command, dropped files, the card found at start, and the window side of the opener.
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QVBoxLayout>
#include <filesystem>

#include "common/trace.h"
#include "engine/kv.h"
#include "ui/grid/grid_widgets.h"
#include "ui/grid/recording_browser.h"
#include "ui/main_window.h"
#include "ui/main_window_clip.h"
#include "ui/main_window_list_events.h"
#include "ui/main_window_source_side.h"
#include "ui/panels/bitmap_slider.h"
#include "ui/panels/info_panel.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_button.h"
#include "ui/source/drop_paths.h"
#include "ui/source/guarded_source_engine.h"
#include "ui/source/source_dialog.h"
#include "ui/source/source_engine.h"
#include "ui/source/source_opener.h"
#include "ui/texts/ui_strings.h"

namespace trackette {

// When the options carry a source_dialog hook, the hook drives the dialog in place of exec, and
// the result is read afterwards. Both paths report true only for Accepted.
bool MainWindowSourceSide::RunSourceDialog(SourceSelection* selection) {
  CSourcegetDlg dialog(selection, m_w->m_dialog_services.get(), m_w);
  if (m_w->m_options.source_dialog) {
    m_w->m_options.source_dialog(dialog);
    return dialog.result() == QDialog::Accepted;
  }
  return dialog.exec() == QDialog::Accepted;
}

// The id is ignored and every box gets title text 147. Information and Warning map to the matching
// icons; any other icon maps to none.
void MainWindowSourceSide::ShowBox(int, const QString& text, QMessageBox::Icon icon) {
  const BoxIcon kind = icon == QMessageBox::Information ? BoxIcon::kInformation
                       : icon == QMessageBox::Warning   ? BoxIcon::kWarning
                                                        : BoxIcon::kNone;
  m_w->ShowBox(kind, LoadUiString(147), text);
}

void MainWindowSourceSide::SetButtonState(int state) {
  m_w->SetButtonState(state);
}

void MainWindowSourceSide::EnableOpen(bool enable) {
  Enable(kIdOpen, enable);
}

void MainWindowSourceSide::EnableToolBox(bool enable) {
  Enable(kIdToolBox, enable);
}

void MainWindowSourceSide::EnableSliders(bool enable) {
  m_w->m_position->setEnabled(enable);
  m_w->m_volume->setEnabled(enable);
}

void MainWindowSourceSide::EnableSnapshot(bool enable) {
  m_w->SetSnapshotEnabled(enable);
}

void MainWindowSourceSide::ShowPlayState(bool paused) {
  // m_paused is an int flag, 1 for paused and 0 for playing, and the play image is redrawn from
  // it.
  m_w->m_paused = paused ? 1 : 0;
  m_w->UpdatePlayImage();
}

void MainWindowSourceSide::RepeatButtonOff() {
  // It toggles only while repeat is on, so repeated calls leave repeat off.
  if (m_w->m_repeat != 0) m_w->ToggleRepeat();
}

void MainWindowSourceSide::RotationOff() {
  if (m_w->m_rotation != 0) m_w->ToggleRotation();
}

void MainWindowSourceSide::ResetPositionSlider() {
  m_w->m_position->SetRange(0, 0);
  m_w->m_position->SetPosition(0);
}

void MainWindowSourceSide::HideProgress() {
  m_w->m_progress->hide();
  // The value returns to 0, so the next time the bar is shown it starts empty.
  m_w->m_progress->setValue(0);
}

void MainWindowSourceSide::ClearGpsFields() {
  if (m_w->m_info != nullptr) m_w->m_info->ClearValues();
}

// Delivers the pending engine events at once with the dropping flag set, so kMsgCurrentEntry
// notices among them never reach the opener. The earlier flag is restored afterwards, so a nested
// call keeps the outer setting.
void MainWindowSourceSide::DrainMessagesDropping8027() {
  const bool was = m_w->m_dropping_next_notices;
  m_w->m_dropping_next_notices = true;
  QCoreApplication::sendPostedEvents(m_w, EngineEvent::EventType());
  m_w->m_dropping_next_notices = was;
}

void MainWindowSourceSide::SetSpeedStep(int step) {
  m_w->m_speed_step = step;
}

bool MainWindowSourceSide::RepeatIsOn() const {
  return m_w->m_repeat != 0;
}

// Forcing the paused state first makes TogglePlay start playback whatever the state was. It always
// reports true.
bool MainWindowSourceSide::RunPlayPause() {
  m_w->m_paused = 1;
  m_w->TogglePlay();
  return true;
}

// After a source change, the opener's kind, name and dropped list and the browser's last file
// index are copied into the window. Clip marks of the old source are cleared. ListLoaded is sent
// only when a source is open, while PlayStateChanged is emitted in every case.
void MainWindowSourceSide::SourceChanged() {
  const SourceSelection& s = m_w->m_opener->Selection();
  m_w->m_source_kind = s.kind;
  m_w->m_source_name = s.source_name;
  m_w->m_drop_list = m_w->m_opener->DropList();
  m_w->m_last_file_index = m_w->m_browser->LastFileIndex();
  if (m_w->m_clip != nullptr) m_w->m_clip->ClearMarks();
  if (m_w->m_opener->SourceOpen()) m_w->m_list_events->ListLoaded();
  emit m_w->PlayStateChanged();
}

void MainWindowSourceSide::SetMapState(const char* state) {
  m_w->SetMapState(state);
}

void MainWindowSourceSide::MapCreateline() {
  m_w->MapCreateline();
}

void MainWindowSourceSide::Enable(int32_t id, bool enable) {
  m_w->EnableControl(id, enable);
}

namespace {

// The child fills the area with no margins; the layout is parented to the area.
void Fill(QWidget* area, QWidget* child) {
  auto* layout = new QVBoxLayout(area);  // owned by the area
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
}

RowColours Pair(uint32_t text, uint32_t back) {
  return RowColours{text, back};
}

}  // namespace

// The browser starts with no host, and SetUpSources later gives it the opener, so this must run
// first. Normal rows take their text colour from the UI set on a fixed white background.
void ZADIZEZIri::CreateSourceControls() {
  m_grid = new CRecordingGrid(m_grid_area);
  m_group_list = new CGroupList(m_list_area);
  Fill(m_grid_area, m_grid);
  Fill(m_list_area, m_group_list);
  m_browser = std::make_unique<CRecordingBrowser>(m_grid, m_group_list, nullptr);
  const UiSet& ui = *m_p_ui_set;
  GridColours colours;
  colours.header = Pair(ui.header_text_colour, ui.header_back_colour);
  colours.normal = Pair(ui.list_text_colour, 0xFFFFFF);
  colours.locked = Pair(ui.locked_text_colour, ui.locked_back_colour);
  colours.damaged = Pair(ui.damaged_text_colour, ui.damaged_back_colour);
  m_browser->SetColours(colours);
  setAcceptDrops(true);
}

// The engine is wrapped so that list changes call ListChanging on m_list_events. The opener is
// built over the engine, the window-side adapter and the browser, which must all exist by then,
// and the browser then gets the opener as its host.
void ZADIZEZIri::SetUpSources() {
  m_source_engine = GuardListChanges(MakeFacadeSourceEngine(m_facade, m_player),
                                     [this] { m_list_events->ListChanging(); });
  m_dialog_services = MakeDesktopSourceDialogServices(m_settings.Path().string());
  m_source_side = std::make_unique<MainWindowSourceSide>(this);
  m_opener =
      std::make_unique<CSourceOpener>(m_source_engine.get(), m_source_side.get(), m_browser.get());
  m_browser->SetHost(m_opener.get());
  m_browser->SetGridDate();
}

void ZADIZEZIri::RelayoutGrid() {
  if (m_browser == nullptr || m_grid == nullptr) return;
  // The grid's enabled state is saved before SetGridDate and restored after it, so a relayout
  // keeps it.
  const bool enabled = m_grid->isEnabled();
  m_browser->SetGridDate();
  m_grid->setEnabled(enabled);
  // For current row 5 the grid scrolls to row 4; at row 0 the scroll is left as it is.
  if (m_browser->CurrentRow() >= 1) m_browser->UpdateGridScroll(m_browser->CurrentRow() - 1, true);
}

void ZADIZEZIri::OpenCommand() {
  if (m_opener != nullptr) m_opener->OpenCommand();
}

void ZADIZEZIri::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is accepted only when its data yields at least one path.
  if (!DroppedPaths(event->mimeData()).empty()) event->acceptProposedAction();
}

void ZADIZEZIri::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = DroppedPaths(event->mimeData());
  // Drops without paths, or arriving before the opener exists, are left unaccepted.
  if (paths.empty() || m_opener == nullptr) return;
  event->acceptProposedAction();
  m_opener->OpenDropped(paths);
}

// Command-line paths go to the opener just like a drop. The result is whether a source is open
// afterwards.
bool ZADIZEZIri::OpenPaths(const std::vector<std::string>& paths) {
  if (m_opener == nullptr || paths.empty()) return false;
  m_opener->OpenDropped(paths);
  return m_opener->SourceOpen();
}

// The drive table is scanned and published as in the card path. An image is found by path and
// anything else by name. With no match, a default DriveEntry is passed, and the opener handles the
// failure.
bool ZADIZEZIri::OpenCardSource(const std::string& drive_or_image) {
  if (m_opener == nullptr) return false;
  DriveScanOptions options;
  options.named = CardImagesFromEnvironment();
  std::error_code ec;
  const bool image = std::filesystem::is_regular_file(drive_or_image, ec);
  if (image) options.named.emplace_back(drive_or_image);
  auto table = std::make_shared<const DriveTable>(DriveTable::Scan(options));
  SetCurrentDriveTable(table);
  const DriveEntry* drive = image ? table->ByPath(drive_or_image) : table->Find(drive_or_image);
  return m_opener->OpenCardNamedAtStart(drive != nullptr ? *drive : DriveEntry());
}

}  // namespace trackette
