// CRecordingBrowser: keeps the recording grid and the group list in step with each other and with
// the player. It holds the grid item table of the loaded source and the window's selection fields
// (current grid row, current group-list row, the last jump) and turns clicks on either control
// into player positioning or playing through its host, the main window.
#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "jobs/job_types.h"
#include "ui/grid/grid_content.h"
#include "ui/grid/grid_items.h"

namespace trackette {

class CRecordingGrid;
class CGroupList;

// What the browser needs from the main window.
class BrowserHost {
 public:
  virtual ~BrowserHost() = default;
  virtual bool RepeatOn() const = 0;
  // Switches repeat off (button image, tool-tip, the player's repeat range).
  virtual void SwitchRepeatOff() = 0;
  // A jump to recording `index`: speed step 4, Snapshot enabled, then for a card or list source
  // stop, position the recording list on it, paused with the Play image, and handle pending
  // messages dropping stale next-recording notices; for a single file Stop, then Play/Pause.
  virtual void JumpToRecording(int index) = 0;
  // paused := 1 and the Play/Pause toggle: plays what the last jump positioned.
  virtual void PlayPositioned() = 0;
  // The map window's state ("ready", "setmark") and its route line.
  virtual void SetMapState(const char* state) = 0;
  virtual void MapCreateline() = 0;
};

// Direction of the last jump.
enum JumpDirection : int { kJumpNone = 0, kJumpSame = 1, kJumpBack = 2, kJumpForward = 3 };

class CRecordingBrowser : public QObject {
  Q_OBJECT

 public:
  CRecordingBrowser(CRecordingGrid* grid, CGroupList* list, BrowserHost* host,
                    QObject* parent = nullptr);

  void SetHost(BrowserHost* host) { m_host = host; }

  // Takes the table of a fresh load: last file index, current row 1, jump cleared, group list
  // filled. The grid is filled by SetGridDate.
  void Load(GridBuild build);
  // Forgets the loaded source: both controls cleared, no current row.
  void Clear();
  // Fills the grid from the table for the grid's present size.
  void SetGridDate();

  void CheckGridFileIndx(int row);
  void UpdateGridScroll(int index, bool select);
  void UpdateFileFocus(bool advance);
  // The player moved on to recording `index`.
  void OnPlayNext(int index);

  void OnGridClick();
  void OnGridDoubleClick();
  // The keyboard moved the grid's focused row.
  void OnGridKeyMove();
  void OnListClick();
  void OnListDoubleClick();

  // Job records of the checked group-list rows (see JobRecordsForRows).
  std::vector<JobRecord> CheckedJobRecords(const std::u16string& backup_folder,
                                           double* progress_seconds) const;

  CRecordingGrid* Grid() const { return m_grid; }
  CGroupList* List() const { return m_list; }
  const GridBuild& Build() const { return m_build; }
  int RecordingCount() const { return static_cast<int>(m_build.items.size()); }
  int LastFileIndex() const { return m_last_index; }
  int CurrentRow() const { return m_current_row; }
  int CurrentListRow() const { return m_current_list_row; }
  int JumpDirectionValue() const { return m_jump_direction; }
  int JumpDistance() const { return m_jump_distance; }
  void SetColours(const GridColours& colours) { m_colours = colours; }
  const GridColours& Colours() const { return m_colours; }

 private:
  int GroupOf(int index) const;
  void MoveListSelection(int from_index, int to_index);
  void JumpAndEnable(int index);
  int GridRows() const;

  CRecordingGrid* m_grid;
  CGroupList* m_list;
  BrowserHost* m_host;
  GridBuild m_build;
  GridColours m_colours;
  int m_last_index = -1;
  int m_current_row = 0;  // 1-based grid row of the player's recording; 0 for none
  int m_current_list_row = -1;
  int m_jump_direction = kJumpNone;
  int m_jump_distance = 0;
  bool m_double_click = false;
};

}  // namespace trackette
