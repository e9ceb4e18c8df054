// CBackUpDlg: the modal dialog in which the person picks, from the recordings of the current
// group, the ones a group operation works on. It builds the job records and ends; the main window
// starts the job.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "ui/backup/backup_rows.h"
#include "ui/grid/grid_items.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace trackette {

class CBackUpDlg : public QDialog {
  Q_OBJECT

 public:
  CBackUpDlg(BackupMode mode, std::vector<GridItem> items, int current_group,
             std::u16string backup_folder, int remembered_index, QWidget* parent = nullptr);

  BackupMode Mode() const { return m_mode; }
  const std::vector<BackupRow>& Rows() const { return m_rows; }
  // What Start built; empty records when the dialog ended without a job.
  const BackupRequest& Request() const { return m_request; }
  bool JobRequested() const { return !m_request.records.empty(); }

  QTreeWidget* List() const { return m_list; }
  QCheckBox* SelectAll() const { return m_select_all; }
  QPushButton* StartButton() const { return m_start; }
  QLabel* Estimate() const { return m_estimate; }
  void SetRowChecked(int row, bool checked);

 private:
  std::vector<bool> Checked() const;
  void OnItemChanged(QTreeWidgetItem* item);
  void OnSelectAll(bool checked);
  void OnStart();

  BackupMode m_mode;
  std::vector<GridItem> m_items;
  std::u16string m_folder;
  int m_remembered;
  std::vector<BackupRow> m_rows;
  BackupRequest m_request;
  bool m_all_remembered = false;
  bool m_filling = false;

  QTreeWidget* m_list = nullptr;
  QCheckBox* m_select_all = nullptr;
  QPushButton* m_start = nullptr;
  QLabel* m_estimate = nullptr;
};

}  // namespace trackette
