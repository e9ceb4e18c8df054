// CFormatDlg: the tool box. It prepares a card for the recorder or returns it to the PC ("Format
// Card", "Remove Card Format"), sets the card password, uploads firmware, measures the card's
// speed, and carries the map-service and language settings and the About button. The long card
// operations run on a worker thread of their own while the card controls are disabled.
#pragma once

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "devtools/card_tools.h"
#include "platform/drive_table.h"
#include "platform/profile_file.h"
#include "ui/main_window.h"
#include "ui/toolbox/toolbox_rules.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace trackette {

struct ToolBoxOptions {
  std::filesystem::path settings_file;
  std::vector<DriveEntry> drives;  // the drive table's entries, in order
  char remembered_drive = 0;       // preselected when it is in the list
  int timezone_value = -1;         // what the main window holds from its last SetTimeZone
  int32_t map_service = 1;
  // Shows a message box; yes_no asks (default No) and returns true for Yes. Null shows real ones.
  std::function<bool(BoxIcon, const QString& caption, const QString& text, bool yes_no)> box;
  // Picks the firmware file; an empty path cancels. Null shows the open-file dialog.
  std::function<std::filesystem::path()> choose_firmware;
};

class CFormatDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CFormatDlg(ToolBoxOptions options, QWidget* parent = nullptr);
  ~CFormatDlg() override;

  // A card-changing operation ran: the main window stops what shows the card.
  bool Changed() const { return m_changed; }
  // "Format Card" or "Remove Card Format" ran: the program ends when the tool box has closed.
  bool EndsProgram() const { return m_closing; }
  bool WorkerRunning() const { return m_worker.joinable(); }
  // The drive selected when the tool box closed (0 while a worker ran or with no drive).
  char SelectedDrive() const;
  int32_t MapService() const { return m_map_service; }

  // A control by its id (groups included); null for one the box does not have.
  QWidget* Control(int32_t id) const;
  template <class T>
  T* ControlAs(int32_t id) const {
    return qobject_cast<T*>(Control(id));
  }

  // Sets every text again in the current language.
  void SetTexts();
  // Esc and the close box; ignored while a card operation runs.
  void reject() override;

 signals:
  // Apply of the map options with another service.
  void MapServiceChanged(int32_t service);
  // Apply of the language list: the process language has changed.
  void LanguageChanged();
  // The About button.
  void AboutRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  QPushButton* AddButton(int32_t id, QWidget* parent, const QRect& place);
  QGroupBox* AddGroup(int32_t id, const QRect& place);
  QLabel* AddLabel(int32_t id, QWidget* parent, const QRect& place);
  void Register(int32_t id, QWidget* widget);
  void ApplyPlacements();
  void FillMapList();
  void FillLanguageList();

  // Commands.
  void OnFormat(bool remove);
  void OnFirmware(int target);
  void OnSpeedTest();
  void OnPassword();
  void OnTimeZone();
  void OnMapApply();
  void OnLanguageApply();
  void OnDriveChanged();

  // The settings-write check before a card operation; false (after box 310) stops it.
  bool StoreMapSetting();
  const DriveEntry* Drive() const;
  bool Box(BoxIcon icon, const QString& text, bool yes_no = false);
  void ShowBoxes(const std::vector<ToolBoxBox>& boxes, char letter, const QString& more = {});
  void SetCardControlsEnabled(bool enabled);
  // Runs `work` on the worker thread; `done` then runs on the dialog's thread.
  void StartWorker(std::function<void()> work, std::function<void()> done);
  void Progress(int percent);

  ToolBoxOptions m_options;
  ProfileFile m_settings;
  std::map<int32_t, QWidget*> m_controls;
  QComboBox* m_drives = nullptr;
  QProgressBar* m_progress = nullptr;
  QLineEdit* m_old = nullptr;
  QLineEdit* m_new = nullptr;
  QLineEdit* m_confirm = nullptr;
  QComboBox* m_map_list = nullptr;
  QComboBox* m_language_list = nullptr;
  QComboBox* m_timezone_list = nullptr;
  QLabel* m_timezone_line = nullptr;
  QCheckBox* m_map_visible = nullptr;
  QCheckBox* m_show_info = nullptr;
  bool m_map_default_visible = false;
  bool m_card_has_password = false;
  int32_t m_map_service = 1;
  bool m_changed = false;
  bool m_closing = false;
  std::thread m_worker;
};

}  // namespace trackette
