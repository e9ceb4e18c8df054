/*
 * Builds the dialog's list with one checkable row per recording from FillBackupRows, then keeps
 * the size estimate and the select-all box in step with the checks. Select-all checks or unchecks
 * every row through the same itemChanged path that clicks use, and unchecking any row while
 * select-all was set clears the box without re-entering OnSelectAll. Start turns the checked rows
 * into a BackupRequest and accepts the dialog only when it has records.
 */
#include "ui/backup/backup_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/grid/grid_widgets.h"
#include "ui/texts/ui_strings.h"

namespace trackette {

CBackUpDlg::CBackUpDlg(BackupMode mode, std::vector<GridItem> items, int current_group,
                       std::u16string backup_folder, int remembered_index, QWidget* parent)
    : QDialog(parent),
      m_mode(mode),
      m_items(std::move(items)),
      m_folder(std::move(backup_folder)),
      m_remembered(remembered_index) {
  setObjectName(QStringLiteral("backupDialog"));
  setModal(true);
  const BackupModeTexts texts = TextsOfMode(mode);
  setWindowTitle(LoadUiString(texts.title));

  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("backupList"));
  m_list->setColumnCount(3);
  m_list->setHeaderLabels({LoadUiString(453), LoadUiString(103), LoadUiString(104)});
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setColumnWidth(0, 80);
  m_list->setColumnWidth(1, 120);
  m_list->setColumnWidth(2, 130);
  m_list->setIconSize(QSize(16, 16));
  QPalette pal = m_list->palette();
  pal.setColor(QPalette::Text, Qt::black);
  m_list->setPalette(pal);

  m_select_all = new QCheckBox(LoadUiString(texts.select_all), this);
  m_start = new QPushButton(LoadUiString(texts.start), this);
  m_start->setDefault(true);
  m_estimate = new QLabel(QString::fromStdString(OpeningEstimate(mode)), this);
  m_estimate->setObjectName(QStringLiteral("estimate"));
  // KML mode shows no estimate.
  m_estimate->setVisible(mode != BackupMode::kKml);
  m_estimate->setMinimumWidth(70);

  auto* row = new QHBoxLayout;
  row->addWidget(m_select_all);
  row->addStretch(1);
  row->addWidget(m_estimate);
  row->addWidget(m_start);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list, 1);
  layout->addLayout(row);
  // 314 x 154 dialog units.
  resize(500, 300);

  m_rows = FillBackupRows(m_items, current_group, mode);
  // OnItemChanged ignores item changes while the rows are being added.
  m_filling = true;
  for (const BackupRow& r : m_rows) {
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, QString::fromStdString(r.id));
    // Rows with image 1 get the locked-group icon; others get none.
    item->setIcon(0, GridImageIcon(r.image == 1 ? kImageLockedGroup : kImageNone));
    item->setText(1, QString::fromStdString(r.start));
    item->setText(2, QString::fromStdString(r.end));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
  }
  m_filling = false;
  // The columns are at least as wide as their texts in this font.
  const int widths[] = {80, 120, 130};
  // Each column ends at its content width plus 12, but never below its starting width: content 100
  // in the first column gives 112, content 60 gives 80.
  for (int c = 0; c < 3; ++c) {
    m_list->resizeColumnToContents(c);
    m_list->setColumnWidth(c, std::max(widths[c], m_list->columnWidth(c) + 12));
  }

  connect(m_list, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int) { OnItemChanged(item); });
  connect(m_select_all, &QCheckBox::toggled, this, &CBackUpDlg::OnSelectAll);
  connect(m_start, &QPushButton::clicked, this, &CBackUpDlg::OnStart);
}

void CBackUpDlg::SetRowChecked(int row, bool checked) {
  if (QTreeWidgetItem* item = m_list->topLevelItem(row))
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

std::vector<bool> CBackUpDlg::Checked() const {
  std::vector<bool> checked;
  for (int r = 0; r < m_list->topLevelItemCount(); ++r)
    checked.push_back(m_list->topLevelItem(r)->checkState(0) == Qt::Checked);
  return checked;
}

void CBackUpDlg::OnItemChanged(QTreeWidgetItem* item) {
  if (m_filling) return;
  // Recomputed from every row's check state on each change.
  m_estimate->setText(QString::fromStdString(BackupEstimate(m_rows, Checked(), m_mode)));
  // Blocking the box's signals keeps its unticking from reaching OnSelectAll, which would
  // otherwise uncheck every row.
  if (m_all_remembered && item->checkState(0) != Qt::Checked) {
    m_all_remembered = false;
    const QSignalBlocker block(m_select_all);
    m_select_all->setChecked(false);
  }
}

void CBackUpDlg::OnSelectAll(bool checked) {
  for (int r = 0; r < m_list->topLevelItemCount(); ++r)
    SetRowChecked(r, checked);
  // Only a tick sets the flag; unticking leaves it for OnItemChanged to clear when the first row
  // goes unchecked.
  if (checked) m_all_remembered = true;
}

void CBackUpDlg::OnStart() {
  m_request = BuildBackupRequest(m_items, m_rows, Checked(), m_mode, m_folder, m_remembered);
  // An empty request rejects the dialog, so JobRequested reports false.
  if (m_request.records.empty()) {
    reject();
    return;
  }
  accept();
}

}  // namespace trackette
