// CSourcegetDlg: the modal dialog in which the user chooses what to play: the recorder's card in a
// drive of the drive table (DISK), one AVI file (FILE) or a folder (PATH), with the card password
// when the card asks for one. It opens nothing itself: on confirmation it leaves the choice in
// the main window's SourceSelection, which the main window then opens.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/drive_table.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace trackette {

// Source kinds shared with the main window.
constexpr char kSourceKindCard = 'C';
constexpr char kSourceKindFile = 'F';
constexpr char kSourceKindList = 'L';

// One drive of the dialog's lists.
struct SourceDriver {
  uint32_t flag = 0;  // 1: usable drive
  std::string root;   // "E:\"
  DriveEntry drive;   // the drive table entry behind it
};

// The main window's fields the dialog reads and writes.
struct SourceSelection {
  bool card_needs_password = false;
  std::vector<std::string> source_list;  // roots of the drives in use; [0] is preselected
  SourceDriver selected_drive;
  char kind = kSourceKindCard;
  std::string password;
  std::string volume_path;   // "\\.\E:"
  std::string card_source;   // "car2://N" given to the player, empty when none
  std::string current_path;  // the single file
  std::string folder_path;   // the folder
  std::vector<std::string> file_list;
  std::string source_name;
  bool default_folder_changed = false;
};

// What the dialog needs from the rest of the program; tests put their own in place.
class SourceDialogServices {
 public:
  virtual ~SourceDialogServices() = default;
  virtual std::vector<DriveEntry> Drives() = 0;
  // FolderPath/Path of the settings file, "" when unset.
  virtual std::string ReadFolderPath() = 0;
  // Writes FolderPath/Path and hides the settings file; false when the write failed.
  virtual bool WriteFolderPath(const std::string& path) = 0;
  // The full path of the chosen *.avi file, "" when cancelled.
  virtual std::string ChooseFile(QWidget* parent) = 0;
  // The chosen folder, "" when cancelled.
  virtual std::string ChooseFolder(QWidget* parent, const QString& title,
                                   const std::string& start) = 0;
  virtual void ShowMessage(QWidget* parent, int text_id, QMessageBox::Icon icon) = 0;
  // The physical device number behind a drive, -1 when it cannot be had.
  virtual int DeviceNumber(const DriveEntry& drive) = 0;
  // Closes the player's current source, and sets a new source text.
  virtual void CloseSource() = 0;
  virtual void SetSource(const std::string& text) = 0;
};

// The drives the dialog lists: every drive of the table except one lettered A, flag 1.
std::vector<SourceDriver> FindSourceDrives(const std::vector<DriveEntry>& drives);

class CSourcegetDlg : public QDialog {
  Q_OBJECT

 public:
  CSourcegetDlg(SourceSelection* selection, SourceDialogServices* services,
                QWidget* parent = nullptr);
  ~CSourcegetDlg() override;

  // The controls, by their ids.
  QLineEdit* PasswordEdit() const { return m_password; }               // 1025
  QRadioButton* DiskRadio() const { return m_disk; }                   // 1038
  QComboBox* DriveList() const { return m_drives; }                    // 1049
  QRadioButton* FileRadio() const { return m_file; }                   // 1109
  QLineEdit* FilePathEdit() const { return m_file_path; }              // 1093
  QPushButton* ChooseFileButton() const { return m_choose_file; }      // 1000
  QRadioButton* PathRadio() const { return m_path; }                   // 1094
  QLineEdit* FolderPathEdit() const { return m_folder_path; }          // 1036
  QPushButton* ChooseFolderButton() const { return m_choose_folder; }  // 1001
  QPushButton* ConfirmButton() const { return m_confirm; }             // 1005

  char Kind() const { return m_kind; }
  const std::vector<SourceDriver>& UsableDrives() const { return m_usable; }

  void OnConfirm();
  void OnChooseFile();
  void OnChooseFolder();
  // The close box: remembers the drive list's text as the only source entry.
  void reject() override;

 private:
  void BuildControls();
  void InitDialog();
  void CheckOnly(QRadioButton* radio);

  SourceSelection* m_selection;
  SourceDialogServices* m_services;
  char m_kind = kSourceKindCard;
  std::vector<SourceDriver> m_all;
  std::vector<SourceDriver> m_usable;

  QLineEdit* m_password = nullptr;
  QRadioButton* m_disk = nullptr;
  QComboBox* m_drives = nullptr;
  QRadioButton* m_file = nullptr;
  QLineEdit* m_file_path = nullptr;
  QPushButton* m_choose_file = nullptr;
  QRadioButton* m_path = nullptr;
  QLineEdit* m_folder_path = nullptr;
  QPushButton* m_choose_folder = nullptr;
  QPushButton* m_confirm = nullptr;
};

// The services over the drive table, the settings file at `settings_file`, the file dialogs, the
// message boxes and the player facade.
std::unique_ptr<SourceDialogServices> MakeDesktopSourceDialogServices(std::string settings_file);

}  // namespace trackette
