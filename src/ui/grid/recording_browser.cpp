/*
 * Keeps the grid, the group list and the player host in step, working from the last loaded build.
 * m_current_row is a grid row, the recording index plus one because row 0 is the header.
 * m_current_list_row is a group-list row, and a group number is used directly as that row. Clicks,
 * double clicks and key moves on either control become host calls: jump, positioned play, map
 * state and map line. OnPlayNext and UpdateFileFocus follow the player. Load fills only the group
 * list; the grid shows the new items only after SetGridDate.
 */
#include "ui/grid/recording_browser.h"

#include <QTimer>
#include <utility>

#include "common/trace.h"
#include "ui/grid/grid_widgets.h"
#include "ui/source_texts.h"

namespace trackette {

CRecordingBrowser::CRecordingBrowser(CRecordingGrid* grid, CGroupList* list, BrowserHost* host,
                                     QObject* parent)
    : QObject(parent), m_grid(grid), m_list(list), m_host(host) {
  // OnGridClick skips a click reported while the double-click flag is set. Clearing the flag on
  // every press keeps a stale flag from swallowing a later single click.
  connect(m_grid, &CRecordingGrid::Pressed, this, [this] {
    // The double click sets the flag after the last press; a later press finds it stale.
    m_double_click = false;
  });
  connect(m_grid, &CRecordingGrid::RowClicked, this, &CRecordingBrowser::OnGridClick);
  connect(m_grid, &CRecordingGrid::RowDoubleClicked, this, &CRecordingBrowser::OnGridDoubleClick);
  connect(m_grid, &CRecordingGrid::RowKeyed, this, &CRecordingBrowser::OnGridKeyMove);
  connect(m_list, &CGroupList::RowClicked, this, &CRecordingBrowser::OnListClick);
  connect(m_list, &CGroupList::RowDoubleClicked, this, &CRecordingBrowser::OnListDoubleClick);
}

void CRecordingBrowser::Load(GridBuild build) {
  m_build = std::move(build);
  m_list->Fill(m_build.groups, m_colours);
  // m_last_index is -1 for an empty build.
  m_last_index = static_cast<int>(m_build.items.size()) - 1;
  m_jump_direction = kJumpNone;
  m_jump_distance = 0;
  m_double_click = false;
  // Row 1 holds the first recording. Row 0 means there is no current recording, which makes
  // CheckGridFileIndx, UpdateFileFocus and OnPlayNext return early.
  m_current_row = m_build.items.empty() ? 0 : 1;
  m_current_list_row = m_build.items.empty() ? -1 : 0;
}

void CRecordingBrowser::Clear() {
  m_build = GridBuild();
  // The list is emptied directly rather than refilled.
  m_list->clear();
  m_last_index = -1;
  m_current_row = 0;
  m_current_list_row = -1;
  m_jump_direction = kJumpNone;
  m_jump_distance = 0;
  m_double_click = false;
  SetGridDate();  // the visible rows, empty and white
}

void CRecordingBrowser::SetGridDate() {
  Trace("ZADIZEZIri::SetGridDate()\n");
  // The grid's present size goes into the content, so call this again after a resize to size the
  // visible rows.
  m_grid->Fill(BuildGridContent(m_build.items, m_grid->height(), m_grid->width(),
                                UiText(text_id::kGridId).toStdString(),
                                UiText(text_id::kGridDateTime).toStdString(), m_colours));
}

int CRecordingBrowser::GroupOf(int index) const {
  // Returns -1 for any index outside the loaded items; MoveListSelection treats that as nothing to
  // select or deselect.
  if (index < 0 || index >= RecordingCount()) return -1;
  return m_build.items[static_cast<size_t>(index)].group;
}

int CRecordingBrowser::GridRows() const {
  return m_grid->rowCount();
}

void CRecordingBrowser::MoveListSelection(int from_index, int to_index) {
  const int from = GroupOf(from_index);
  const int to = GroupOf(to_index);
  // Both arguments are recording indexes. When both lie in one group, that row is deselected and
  // then selected again. m_current_list_row changes only for a valid target.
  if (from >= 0) m_list->SelectRow(from, false);
  if (to >= 0) {
    m_list->SelectRow(to, true);
    m_current_list_row = to;
  }
}

void CRecordingBrowser::CheckGridFileIndx(int row) {
  Trace("ZADIZEZIri::CheckGridFileIndx\n");
  // Both rows are grid rows. A header row or a missing current row records nothing.
  if (row < 1 || m_current_row < 1) return;
  if (row == m_current_row) {
    m_jump_distance = 0;
    m_jump_direction = kJumpSame;
  } else if (row > m_current_row) {
    // Example: current row 3 and clicked row 7 give a forward jump of distance 4.
    m_jump_distance = row - m_current_row;
    m_jump_direction = kJumpForward;
  } else {
    m_jump_distance = m_current_row - row;
    m_jump_direction = kJumpBack;
  }
  MoveListSelection(m_current_row - 1, row - 1);
  m_current_row = row;
  // Focus moves to the list; OnGridClick hands it back to the grid.
  m_list->setFocus();
}

void CRecordingBrowser::UpdateGridScroll(int index, bool select) {
  Trace("ZADIZEZIri::UpdateGridScroll\n");
  // index is a recording index, so its grid row, index + 1, must exist.
  if (index < 0 || index + 1 >= m_grid->rowCount()) return;
  if (select) m_grid->setCurrentCell(index + 1, 1);
  // The first recording scrolls to the top so the header row shows too.
  if (index == 0) {
    m_grid->scrollToTop();
  } else if (QTableWidgetItem* cell = m_grid->item(index + 1, 1)) {
    m_grid->scrollToItem(cell, QAbstractItemView::EnsureVisible);
  }
  m_grid->viewport()->update();
}

void CRecordingBrowser::UpdateFileFocus(bool advance) {
  Trace("ZADIZEZIri::UpdateFileFocus\n");
  if (m_current_row < 1 || RecordingCount() == 0) return;
  const int current = m_current_row - 1;
  const int target = advance && current + 1 < RecordingCount() ? current + 1 : current;
  MoveListSelection(current, target);
  if (GroupOf(current) != GroupOf(target)) m_host->SetMapState("setmark");
  if (advance) ++m_current_row;
  const int rows = GridRows();
  // Wraps back into the recording rows: with 10 grid rows, row 10 becomes 10 % 9 = 1, the first
  // recording.
  if (rows > 1 && m_current_row >= rows) m_current_row %= rows - 1;
  UpdateGridScroll(m_current_row - 1, true);
}

void CRecordingBrowser::OnPlayNext(int index) {
  Trace("ZADIZEZIri::OnPlayNext %d\n", m_current_row);
  if (m_current_row < 1) return;
  // A notice about a list that has since been replaced names no recording of ours.
  if (index < 0 || index >= RecordingCount()) return;
  const int previous = m_current_row - 1;
  MoveListSelection(previous, index);
  const int count = RecordingCount();
  // The map gets a mark only when there is more than one recording and the player has crossed a
  // group boundary.
  if (count > 1 && GroupOf(previous) != GroupOf(index)) m_host->SetMapState("setmark");
  m_current_row = index + 1;
  const int rows = GridRows();
  if (rows > 1 && m_current_row >= rows) m_current_row %= rows - 1;
  UpdateGridScroll(m_current_row - 1, true);
  // After the move, a new line is drawn when the new recording's group differs from the one before
  // it. For index 4, that compares the groups of recordings 4 and 3.
  if (count > 1 && m_current_row > 1 && GroupOf(m_current_row - 1) != GroupOf(m_current_row - 2))
    m_host->MapCreateline();
}

void CRecordingBrowser::JumpAndEnable(int index) {
  // Both controls are disabled while the host jumps and always end enabled, including the grid
  // that Fill left disabled.
  m_grid->setEnabled(false);
  m_list->setEnabled(false);
  m_host->JumpToRecording(index);
  m_grid->setEnabled(true);
  m_list->setEnabled(true);
}

void CRecordingBrowser::OnGridClick() {
  Trace("ZADIZEZIri::OnLButtonDownGrid\n");
  // Repeat is switched off even for clicks that are then ignored.
  if (m_host->RepeatOn()) m_host->SwitchRepeatOff();
  const int row = m_grid->currentRow();
  // Rows past the last recording are the grid's empty rows.
  if (RecordingCount() == 0 || m_grid->HeaderRowSelected() || row < 1 || row > RecordingCount())
    return;
  // The jump is recorded before the double-click check, so the click of a double click still moves
  // the list selection.
  CheckGridFileIndx(row);
  if (m_double_click) {
    m_double_click = false;
    return;
  }
  // Only a plain click jumps; the grid row is the recording index + 1.
  JumpAndEnable(row - 1);
  MoveListSelection(row - 1, row - 1);
  m_host->SetMapState("ready");
  m_grid->viewport()->update();
  // Focus returns to the grid after CheckGridFileIndx moved it to the list.
  m_grid->setFocus();
  m_host->MapCreateline();
}

void CRecordingBrowser::OnGridKeyMove() {
  // The highlight and the player's recording stay the same: a row reached with the keys is
  // chosen as a click chooses it, and a row without a recording gives the highlight back.
  const int row = m_grid->currentRow();
  if (RecordingCount() == 0 || row < 1 || row > RecordingCount()) {
    if (m_current_row >= 1) UpdateGridScroll(m_current_row - 1, true);
    return;
  }
  // A stale double-click flag would make OnGridClick skip the jump.
  m_double_click = false;
  OnGridClick();
}

void CRecordingBrowser::OnGridDoubleClick() {
  Trace("ZADIZEZIri::OnLDButtonDownGrid\n");
  const int row = m_grid->currentRow();
  if (RecordingCount() == 0 || row < 1 || row > RecordingCount()) return;
  // Marks the following click as part of this double click, so OnGridClick does not also jump.
  m_double_click = true;
  m_host->PlayPositioned();
  MoveListSelection(row - 1, row - 1);
  m_host->SetMapState("ready");
}

void CRecordingBrowser::OnListClick() {
  if (m_host->RepeatOn()) m_host->SwitchRepeatOff();
  const int row = m_list->FocusedRow();
  // first is -1 when nothing is focused or the row has no group, which ends the click.
  const int first = GroupFirstRecording(m_build.items, row);
  if (first < 0) return;
  UpdateGridScroll(first, true);
  // Passes the grid row of the group's first recording; this moves the list selection off the old
  // group and sets the current row.
  CheckGridFileIndx(first + 1);
  JumpAndEnable(first);
  m_list->SelectRow(row, true);
  m_current_list_row = row;
  m_host->SetMapState("ready");
  m_host->MapCreateline();
}

void CRecordingBrowser::OnListDoubleClick() {
  const int row = m_list->FocusedRow();
  const int first = GroupFirstRecording(m_build.items, row);
  if (first < 0) return;
  // The list stays disabled until the timer below enables it again.
  m_list->setEnabled(false);
  UpdateGridScroll(first, true);
  m_host->PlayPositioned();
  m_list->SelectRow(row, true);
  m_host->SetMapState("ready");
  // The list takes clicks again after half a second, without holding up the window meanwhile.
  QTimer::singleShot(500, m_list, [list = m_list] { list->setEnabled(true); });
}

std::vector<JobRecord> CRecordingBrowser::CheckedJobRecords(const std::u16string& backup_folder,
                                                            double* progress_seconds) const {
  // The records come from the last loaded build and from the list's checked rows in ascending
  // order.
  return JobRecordsForRows(m_build, m_list->CheckedRows(), backup_folder, progress_seconds);
}

}  // namespace trackette
