/*
 * Implements the two list controls. The grid fills a two-column table from prepared rows, with row
 * 0 holding the column titles in place of the hidden header. The group list fills seven columns
 * from the group rows and puts a check box on each row. Images are drawn at run time into 16 x 16
 * pixmaps, and each cell keeps its image index under a private data role so it can be read back.
 * Column widths are recomputed after every fill or text change, and the grid lays its stored event
 * marks onto the cells again after each refill.
 */
#include "ui/grid/grid_widgets.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <array>

#include "ui/event_texts.h"
#include "ui/source_texts.h"
#include "ui/texts/ui_strings.h"

namespace trackette {

namespace {

// Both roles sit above Qt::UserRole, so the image index and the event-mark flag live beside each
// cell's display data without clashing with Qt's own roles.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kEventMarkRole = Qt::UserRole + 2;
// The least width of each trip column of the group list.
constexpr int kTripColumnWidth = 78;

// The grid's event mark: a red warning triangle with an exclamation mark, unlike the lock and
// damage images of the date column.
QIcon EventMarkIcon() {
  // The icon is drawn anew on each call; ApplyEventMarks calls this once per pass and shares the
  // icon among all marked rows.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(120, 0, 0), 1));
  painter.setBrush(QColor(220, 30, 30));
  const QPointF corners[] = {{8, 1.5}, {15, 14.5}, {1, 14.5}};
  painter.drawPolygon(corners, 3);
  painter.setPen(QPen(Qt::white, 2));
  painter.drawLine(QPointF(8, 5.5), QPointF(8, 10));
  painter.drawPoint(QPointF(8, 12.5));
  return QIcon(pixmap);
}

}  // namespace

// The low byte is red: 0x00336699 gives red 0x99, green 0x66 and blue 0x33. The top byte is
// ignored.
QColor ColourFromBgr(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

QIcon GridImageIcon(int index) {
  // Blank, locked group, damaged, lock bit 0x02, lock bit 0x08, both lock bits, two spares.
  static const std::array<QColor, 8> kFill = {
      QColor(0, 0, 0, 0),   QColor(200, 160, 0), QColor(200, 40, 40), QColor(230, 190, 40),
      QColor(230, 120, 30), QColor(180, 90, 20), QColor(90, 90, 90),  QColor(40, 90, 200)};
  // An index outside the eight fills gives a null icon. Index 0 gives a fully transparent pixmap,
  // which still takes an icon's room.
  if (index < 0 || index >= static_cast<int>(kFill.size())) return QIcon();
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  if (index != 0) {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(kFill[static_cast<size_t>(index)]);
    painter.setPen(Qt::black);
    // Only the damaged image is a struck-through circle. Every other index, the spares included,
    // is drawn as a padlock: a body rectangle under a half-circle shackle, since arc angles count
    // sixteenths of a degree.
    if (index == kImageDamaged) {
      painter.drawEllipse(2, 2, 12, 12);
      painter.drawLine(5, 5, 11, 11);
    } else {
      painter.drawRect(3, 7, 10, 7);
      painter.setBrush(Qt::NoBrush);
      painter.drawArc(5, 2, 6, 9, 0, 180 * 16);
    }
  }
  return QIcon(pixmap);
}

CRecordingGrid::CRecordingGrid(QWidget* parent) : QTableWidget(parent) {
  setObjectName("RecordingGrid");
  // Both headers are hidden because row 0 of the content carries the column titles.
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(16, 16));
  // The flag tracks whether row 0 became current. Fill blocks signals, so it resets the flag
  // itself.
  connect(this, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { m_header_selected = row == 0; });
  connect(this, &QTableWidget::cellClicked, this, [this](int, int) { emit RowClicked(); });
  connect(this, &QTableWidget::cellDoubleClicked, this,
          [this](int, int) { emit RowDoubleClicked(); });
}

void CRecordingGrid::Fill(const GridContent& content) {
  // Signals stay blocked while the table is rebuilt, so clearing and refilling send no cell-change
  // or click signals to the browser.
  const QSignalBlocker block(this);
  clear();
  setEnabled(false);
  setRowCount(static_cast<int>(content.rows.size()));
  setColumnCount(2);
  for (int r = 0; r < static_cast<int>(content.rows.size()); ++r) {
    const GridRow& row = content.rows[static_cast<size_t>(r)];
    setRowHeight(r, row.height);
    for (int c = 0; c < 2; ++c) {
      auto* cell = new QTableWidgetItem(QString::fromStdString(c == 0 ? row.label : row.date));
      cell->setForeground(ColourFromBgr(row.colours.text));
      cell->setBackground(ColourFromBgr(row.colours.back));
      // Row 0 is enabled but never selectable, which keeps the header row out of the single-row
      // selection.
      cell->setFlags(r == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      // Only date cells carry an image index. Label cells store -1, so CellImage reports no image
      // for column 0.
      const int image = c == 1 ? row.image : -1;
      cell->setData(kImageRole, image);
      if (image >= 0) cell->setIcon(GridImageIcon(image));
      setItem(r, c, cell);  // the table owns its cells
    }
  }
  // A header text longer than its column takes the room it needs from the date column.
  int width0 = content.column0_width;
  int width1 = content.column1_width;
  if (!content.rows.empty()) {
    const int need0 = HeaderRowRoom(0);
    const int need1 = HeaderRowRoom(1);
    // Example: columns of 100 and 200 with header needs of 130 and 150. The date column drops to
    // max(150, 170) = 170 and the label column rises to 130, keeping the total at 300. The date
    // column never goes below its own header need, so the total can grow.
    if (need0 > width0) {
      width1 = std::max(need1, width1 - (need0 - width0));
      width0 = need0;
    }
    width1 = std::max(width1, need1);
  }
  setColumnWidth(0, width0);
  setColumnWidth(1, width1);
  // The flag is reset by hand because the blocked signals kept the constructor's handler from
  // seeing the new current row.
  m_header_selected = false;
  // Marks set before this refill are still held in m_event_tips and are laid onto the new cells
  // here.
  ApplyEventMarks();
}

void CRecordingGrid::SetEventMarks(std::map<int, QString> tips) {
  // Every recording row is unmarked first, so rows missing from the new map lose their mark. With
  // an empty map, ApplyEventMarks then does nothing and all marks stay cleared. Row 0 is never
  // touched.
  m_event_tips = std::move(tips);
  const QSignalBlocker block(this);
  for (int r = 1; r < rowCount(); ++r) {
    if (QTableWidgetItem* cell = item(r, 0)) {
      cell->setIcon(QIcon());
      cell->setToolTip(QString());
      cell->setData(kEventMarkRole, false);
    }
  }
  ApplyEventMarks();
}

void CRecordingGrid::ApplyEventMarks() {
  // With no marks, label cells keep the cells Fill made and the column widths are left alone.
  if (m_event_tips.empty()) return;
  const QSignalBlocker block(this);
  const QIcon icon = EventMarkIcon();
  // Labels without a mark keep the mark's room, so that they stay in line with the marked ones.
  QPixmap blank(16, 16);
  blank.fill(Qt::transparent);
  const QIcon no_mark(blank);
  for (int r = 1; r < rowCount(); ++r) {
    QTableWidgetItem* cell = item(r, 0);
    // Cells with no label get neither icon nor tip. The map is keyed by list position, so grid row
    // r looks up position r - 1.
    if (cell == nullptr || cell->text().isEmpty()) continue;
    const auto found = m_event_tips.find(r - 1);
    const bool marked = found != m_event_tips.end();
    cell->setIcon(marked ? icon : no_mark);
    cell->setToolTip(marked ? found->second : QString());
    cell->setData(kEventMarkRole, marked);
  }
  // The marked labels take the room they need from the date column.
  const int need = sizeHintForColumn(0);
  const int width0 = columnWidth(0);
  if (need > width0) {
    setColumnWidth(1, std::max(HeaderRowRoom(1), columnWidth(1) - (need - width0)));
    setColumnWidth(0, need);
  }
}

bool CRecordingGrid::EventMarked(int row) const {
  const QTableWidgetItem* cell = item(row, 0);
  // A cell that was never marked holds no value under the role, which reads as false.
  return cell != nullptr && cell->data(kEventMarkRole).toBool();
}

int CRecordingGrid::HeaderRowRoom(int column) const {
  QStyleOptionViewItem option;
  // The cell is measured through the delegate with the view's own style option, so font, icon and
  // margins count as they do in painting.
  initViewItemOption(&option);
  return itemDelegate()->sizeHint(option, model()->index(0, column)).width();
}

void CRecordingGrid::keyPressEvent(QKeyEvent* event) {
  const int before = currentRow();
  // The base class moves the current cell first. RowKeyed is emitted only when that changed the
  // row, so keys that keep the row emit nothing.
  QTableWidget::keyPressEvent(event);
  if (currentRow() != before) emit RowKeyed();
}

void CRecordingGrid::mousePressEvent(QMouseEvent* event) {
  // The signal is emitted before the base class handles the press, so the browser sees it ahead of
  // any click or double-click signal from this press.
  emit Pressed();
  QTableWidget::mousePressEvent(event);
}

int CRecordingGrid::CellImage(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  // Returns -1 for a missing cell; label cells hold -1 as well.
  return cell == nullptr ? -1 : cell->data(kImageRole).toInt();
}

CGroupList::CGroupList(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("GroupList");
  setRootIsDecorated(false);
  setColumnCount(kColumnCount);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  // Headers stand over their columns' left edge in every language, as the rows do.
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
  SetHeaders();
  // A click on a row's check box only ticks it: the check state changes before the click is
  // reported, and such a click is no row click.
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
    // Only a column-0 change while the mouse is down sets the flag. Programmatic check changes
    // outside a press leave it alone.
    if (column == 0 && m_pressed) m_tick_in_click = true;
  });
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) {
    // The flag is consumed here, so each click is judged once.
    const bool tick = m_tick_in_click;
    m_tick_in_click = false;
    if (!tick) emit RowClicked();
  });
  connect(this, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem*, int) { emit RowDoubleClicked(); });
}

void CGroupList::mousePressEvent(QMouseEvent* event) {
  // Both flags are set before the base class handles the press, so a check change caused by this
  // press is already seen as part of the click.
  m_pressed = true;
  m_tick_in_click = false;
  QTreeWidget::mousePressEvent(event);
}

void CGroupList::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  // Both flags are cleared after the base class has handled the release. A later SetRowChecked or
  // UncheckAll outside a press is then not taken for a tick.
  m_pressed = false;
  m_tick_in_click = false;
}

void CGroupList::SetHeaders() {
  // Two titles come from a different text source than the other five. New titles change the header
  // size hints, so the widths are refitted.
  setHeaderLabels({UiText(text_id::kGroupListId), UiText(text_id::kGroupListResolution),
                   UiText(text_id::kGroupListStartTime), UiText(text_id::kGroupListLength),
                   UiText(text_id::kGroupListEstimateSize), LoadUiString(kTextDistanceColumn),
                   LoadUiString(kTextMaxSpeedColumn)});
  FitColumns();
}

void CGroupList::SetColumnWidths(const std::array<int, 5>& widths) {
  m_widths = widths;
  FitColumns();
}

void CGroupList::FitColumns() {
  // Every column gets what its header and its texts need; the five group columns get at least
  // what the layout gives them, the trip columns at least their own width. The layout gives the
  // five the list's whole width: the trip columns take their room from what the five have
  // beyond their need, shared in proportion.
  std::array<int, kColumnCount> need{};
  std::array<int, kColumnCount> width{};
  int room = 0;
  for (int c = 0; c < kColumnCount; ++c) {
    const auto i = static_cast<size_t>(c);
    need[i] = std::max(header()->sectionSizeHint(c), sizeHintForColumn(c));
    // The trip columns have no layout width, so they start from kTripColumnWidth. Every width is
    // at least its need, so width minus need is never negative.
    width[i] = std::max(c < 5 ? m_widths[i] : kTripColumnWidth, need[i]);
    if (c < 5) room += m_widths[i];
  }
  int total = 0;
  int spare = 0;
  for (int c = 0; c < kColumnCount; ++c) {
    const auto i = static_cast<size_t>(c);
    total += width[i];
    if (c < 5) spare += width[i] - need[i];
  }
  // Example: default widths 180, 80, 172, 120 and 120 (room 672), needs of 100, 60, 150, 90 and
  // 80, and two trip columns of 78. The total is 828, spare 192 and cut min(156, 192) = 156. The
  // columns lose 65, 16, 17, 24 and 32, which is 154 in all, because integer division drops
  // remainders.
  const int cut = std::min(total - room, spare);
  for (int c = 0; c < kColumnCount; ++c) {
    const auto i = static_cast<size_t>(c);
    // When spare is smaller than the excess, cut equals spare and every group column shrinks to
    // its need, leaving the list wider than room. A cut of 0 or less shrinks nothing. A column
    // with no spare never shrinks.
    if (c < 5 && cut > 0 && spare > 0) width[i] -= cut * (width[i] - need[i]) / spare;
    setColumnWidth(c, width[i]);
  }
}

void CGroupList::SetTripFigures(const std::vector<std::array<QString, 2>>& figures) {
  // Signals are blocked so the text changes don't reach the itemChanged handler.
  const QSignalBlocker block(this);
  for (int r = 0; r < topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = topLevelItem(r);
    // Rows past the end of figures have both trip cells emptied.
    const bool given = static_cast<size_t>(r) < figures.size();
    for (int i = 0; i < 2; ++i) {
      item->setText(kDistanceColumn + i,
                    given ? figures[static_cast<size_t>(r)][static_cast<size_t>(i)] : QString());
    }
  }
  // The columns are refitted because the figures change the trip columns' text needs.
  FitColumns();
}

QString CGroupList::TripFigure(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  // Returns an empty string for a missing row.
  return item == nullptr ? QString() : item->text(column);
}

void CGroupList::Fill(const std::vector<GroupRow>& groups, const GridColours& colours) {
  const QSignalBlocker block(this);
  // clear() deletes the old rows. Signals stay blocked, so setting each check state emits no
  // itemChanged.
  clear();
  for (const GroupRow& group : groups) {
    auto* row = new QTreeWidgetItem(this);  // owned by the list
    const std::array<const std::string*, 5> texts = {&group.id, &group.resolution, &group.start,
                                                     &group.length, &group.size};
    // A group that is both locked and damaged takes the locked colours.
    const RowColours& pair = group.locked    ? colours.locked
                             : group.damaged ? colours.damaged
                                             : colours.normal;
    for (int c = 0; c < kColumnCount; ++c) {
      if (c < 5) row->setText(c, QString::fromStdString(*texts[static_cast<size_t>(c)]));
      // Colours go onto all seven columns, the trip columns included, though only the first five
      // get text here.
      row->setForeground(c, ColourFromBgr(pair.text));
      row->setBackground(c, ColourFromBgr(pair.back));
    }
    // The image index is stored in column 0 so CellImage can return it.
    row->setData(0, kImageRole, group.image);
    row->setIcon(0, GridImageIcon(group.image));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Unchecked);
  }
  FitColumns();
}

int CGroupList::CellImage(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item == nullptr ? -1 : item->data(0, kImageRole).toInt();
}

std::vector<int> CGroupList::CheckedRows() const {
  std::vector<int> rows;
  for (int r = 0; r < topLevelItemCount(); ++r) {
    // Rows are collected in ascending order.
    if (topLevelItem(r)->checkState(0) == Qt::Checked) rows.push_back(r);
  }
  return rows;
}

// Out-of-range rows are ignored. The change emits itemChanged, but outside a press it is not
// counted as a tick.
void CGroupList::SetRowChecked(int row, bool checked) {
  if (QTreeWidgetItem* item = topLevelItem(row))
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CGroupList::UncheckAll() {
  for (int r = 0; r < topLevelItemCount(); ++r)
    topLevelItem(r)->setCheckState(0, Qt::Unchecked);
}

int CGroupList::FocusedRow() const {
  QTreeWidgetItem* item = currentItem();
  // Returns -1 when there is no current item. Every row is top-level, so the top-level index is
  // the row.
  return item == nullptr ? -1 : indexOfTopLevelItem(item);
}

void CGroupList::SelectRow(int row, bool select) {
  QTreeWidgetItem* item = topLevelItem(row);
  // Out-of-range rows are ignored. Deselecting leaves the current item where it is; selecting also
  // makes the row current and scrolls it into view.
  if (item == nullptr) return;
  item->setSelected(select);
  if (select) {
    setCurrentItem(item);
    scrollToItem(item);
  }
}

}  // namespace trackette
