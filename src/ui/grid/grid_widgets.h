// The two controls that list the loaded recordings: the recording grid (one row per recording
// under a header row) and the group list (one checkable row per group). They only show what they
// are given; the selection rules live in CRecordingBrowser.
#pragma once

#include <QColor>
#include <QIcon>
#include <QTableWidget>
#include <QTreeWidget>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "ui/grid/grid_content.h"
#include "ui/grid/grid_items.h"

namespace trackette {

// 0x00BBGGRR as a colour.
QColor ColourFromBgr(uint32_t bgr);

// Image `index` (0..7) of the 16 x 16 image strip shared by the grid and the group list.
QIcon GridImageIcon(int index);

class CRecordingGrid : public QTableWidget {
  Q_OBJECT

 public:
  explicit CRecordingGrid(QWidget* parent = nullptr);

  // Clears the grid and shows the content; the grid is left disabled, as after a refill.
  void Fill(const GridContent& content);
  // The image index a cell carries, -1 for none.
  int CellImage(int row, int column) const;
  // Row 0 is the header row: it cannot become the focused row by itself.
  bool HeaderRowSelected() const { return m_header_selected; }
  // Marks the label cells of recordings that hold driving events (by list position), with the
  // cell's tool-tip; kept across refills until replaced. An empty map clears the marks.
  void SetEventMarks(std::map<int, QString> tips);
  // Whether the label cell of `row` carries the event mark.
  bool EventMarked(int row) const;

 signals:
  void Pressed();
  void RowClicked();
  void RowDoubleClicked();
  // The keyboard moved the focused row.
  void RowKeyed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The width cell (0, column) needs to show its text whole.
  int HeaderRowRoom(int column) const;
  void ApplyEventMarks();

  bool m_header_selected = false;
  std::map<int, QString> m_event_tips;
};

class CGroupList : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CGroupList(QWidget* parent = nullptr);

  // The columns: five of the group, then the trip's distance and maximum speed.
  static constexpr int kColumnCount = 7;
  static constexpr int kDistanceColumn = 5;
  static constexpr int kMaxSpeedColumn = 6;

  // Sets the column headers in the current language.
  void SetHeaders();
  // The widths the layout gives the five group columns; a column whose header text needs more
  // room gets it. The trip columns take the room their headers and figures need.
  void SetColumnWidths(const std::array<int, 5>& widths);
  // Fills the rows; the trip columns stay empty until SetTripFigures.
  void Fill(const std::vector<GroupRow>& groups, const GridColours& colours);
  // The trip columns, distance and maximum speed, of each row in order (rows past the end of
  // `figures` are emptied).
  void SetTripFigures(const std::vector<std::array<QString, 2>>& figures);
  QString TripFigure(int row, int column) const;
  int CellImage(int row) const;
  std::vector<int> CheckedRows() const;
  void SetRowChecked(int row, bool checked);
  void UncheckAll();
  // The focused row, -1 for none.
  int FocusedRow() const;
  void SelectRow(int row, bool select);

 signals:
  // A click on a row (not on its check box).
  void RowClicked();
  void RowDoubleClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void FitColumns();

  std::array<int, 5> m_widths{180, 80, 172, 120, 120};
  bool m_pressed = false;        // between a press and its release
  bool m_tick_in_click = false;  // the click under way toggled a check box
};

}  // namespace trackette
