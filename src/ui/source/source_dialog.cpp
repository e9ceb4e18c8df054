/*
 * Builds the source-choosing dialog and fills it from a SourceDialogServices. The constructor lays
 * out the controls and then fills them: drive list, preselected drive and stored folder. Each
 * option-changing signal keeps exactly one radio checked and m_kind in step with it. OnConfirm
 * writes the chosen source into the SourceSelection and accepts. For a card, it closes the old
 * player source before setting the new one. reject stores the drive list's text so the next
 * opening can preselect it. The desktop services back all of this with the drive table, a settings
 * file, Qt dialogs and the player facade.
 */
#include "ui/source/source_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <filesystem>

#include "common/trace.h"
#include "engine/kv.h"
#include "platform/profile_file.h"
#include "ui/source_texts.h"

namespace trackette {

std::vector<SourceDriver> FindSourceDrives(const std::vector<DriveEntry>& drives) {
  std::vector<SourceDriver> found;
  uint32_t mask = 0;
  for (const DriveEntry& drive : drives) {
    // Only upper-case letters set a bit, and the mask is only traced. For example, drives C and E
    // give bits 2 and 4, which is 20.
    if (drive.letter >= 'A' && drive.letter <= 'Z') mask |= 1u << (drive.letter - 'A');
  }
  Trace("CSourcegetDlg::dwBitMask %d\n", static_cast<int>(mask));
  Trace("CSourcegetDlg::dwDriveStrlen %d\n", static_cast<int>(drives.size() * 4));
  for (const DriveEntry& drive : drives) {
    // Drive A (in either case) and entries with no letter are never listed.
    if (drive.letter == 'A' || drive.letter == 'a' || drive.letter == 0) continue;
    SourceDriver d;
    // Every listed drive gets flag 1, so InitDialog's flag filter keeps all of them.
    d.flag = 1;
    // For example, letter E gives the root "E:\".
    d.root = std::string(1, drive.letter) + ":\\";
    d.drive = drive;
    found.push_back(std::move(d));
  }
  return found;
}

CSourcegetDlg::CSourcegetDlg(SourceSelection* selection, SourceDialogServices* services,
                             QWidget* parent)
    : QDialog(parent), m_selection(selection), m_services(services) {
  setObjectName("SourcegetDlg");
  BuildControls();
  InitDialog();
}

CSourcegetDlg::~CSourcegetDlg() = default;

void CSourcegetDlg::BuildControls() {
  auto* layout = new QGridLayout(this);  // owned by the dialog, as are the controls below
  m_password = new QLineEdit(this);
  m_password->setEchoMode(QLineEdit::Password);
  m_disk = new QRadioButton(this);
  m_drives = new QComboBox(this);
  m_file = new QRadioButton(this);
  m_file_path = new QLineEdit(this);
  m_choose_file = new QPushButton("...", this);
  m_path = new QRadioButton(this);
  m_folder_path = new QLineEdit(this);
  m_choose_folder = new QPushButton("...", this);
  m_confirm = new QPushButton(this);
  m_confirm->setDefault(true);
  // Each handler calls CheckOnly to keep the options exclusive. A click on an already checked
  // option therefore checks it again instead of leaving none checked.
  for (QRadioButton* radio : {m_disk, m_file, m_path})
    radio->setAutoExclusive(false);

  auto* password_label = new QLabel(UiText(text_id::kPassword), this);
  layout->addWidget(password_label, 0, 0);
  layout->addWidget(m_password, 0, 1, 1, 2);
  layout->addWidget(m_disk, 1, 0);
  layout->addWidget(m_drives, 1, 1, 1, 2);
  layout->addWidget(m_file, 2, 0);
  layout->addWidget(m_file_path, 2, 1);
  layout->addWidget(m_choose_file, 2, 2);
  layout->addWidget(m_path, 3, 0);
  layout->addWidget(m_folder_path, 3, 1);
  layout->addWidget(m_choose_folder, 3, 2);
  layout->addWidget(m_confirm, 4, 2);

  connect(m_disk, &QRadioButton::clicked, this, [this] {
    CheckOnly(m_disk);
    m_kind = kSourceKindCard;
  });
  connect(m_file, &QRadioButton::clicked, this, [this] {
    CheckOnly(m_file);
    m_kind = kSourceKindFile;
  });
  connect(m_path, &QRadioButton::clicked, this, [this] {
    CheckOnly(m_path);
    m_kind = kSourceKindList;
  });
  // The activated signal fires only on the user's choice, not on setCurrentIndex in InitDialog.
  connect(m_drives, qOverload<int>(&QComboBox::activated), this, [this](int) {
    // Choosing a drive chooses the card: the option checked is always what Open opens.
    CheckOnly(m_disk);
    m_kind = kSourceKindCard;
  });
  // Typing a path chooses its option as the "..." buttons do.
  connect(m_file_path, &QLineEdit::textEdited, this, [this] {
    CheckOnly(m_file);
    m_kind = kSourceKindFile;
  });
  connect(m_folder_path, &QLineEdit::textEdited, this, [this] {
    CheckOnly(m_path);
    m_kind = kSourceKindList;
  });
  connect(m_choose_file, &QPushButton::clicked, this, &CSourcegetDlg::OnChooseFile);
  connect(m_choose_folder, &QPushButton::clicked, this, &CSourcegetDlg::OnChooseFolder);
  connect(m_confirm, &QPushButton::clicked, this, &CSourcegetDlg::OnConfirm);
}

void CSourcegetDlg::CheckOnly(QRadioButton* radio) {
  for (QRadioButton* r : {m_disk, m_file, m_path})
    r->setChecked(r == radio);
}

void CSourcegetDlg::InitDialog() {
  setWindowTitle(UiText(text_id::kOpen));
  m_disk->setText(UiText(text_id::kDiskRadio));
  m_file->setText(UiText(text_id::kFileRadio));
  m_path->setText(UiText(text_id::kPathRadio));
  m_confirm->setText(UiText(text_id::kOpen));
  // The password field is usable only when the card asks for a password.
  m_password->setEnabled(m_selection->card_needs_password);
  CheckOnly(m_disk);

  m_all = FindSourceDrives(m_services->Drives());
  m_usable.clear();
  for (const SourceDriver& d : m_all) {
    if (d.flag == 1) m_usable.push_back(d);
  }
  // The index is -1 when there is no drive, so no item is current, and OnConfirm then asks the
  // user to choose a disk.
  int selected = m_usable.empty() ? -1 : 0;
  const std::string remembered =
      m_selection->source_list.empty() ? std::string() : m_selection->source_list.front();
  for (size_t i = 0; i < m_usable.size(); ++i) {
    std::string text = m_usable[i].drive.DisplayLine();
    if (text.empty()) text = m_usable[i].root;
    m_drives->addItem(QString::fromStdString(text));
    // The remembered entry may be a root such as "E:\" or the display text that reject stored.
    // Both forms are matched.
    if (!remembered.empty() && (remembered == m_usable[i].root || remembered == text))
      selected = static_cast<int>(i);  // the last match wins
  }
  m_drives->setCurrentIndex(selected);
  // This matches the card option checked above.
  m_kind = kSourceKindCard;
  Trace("CSourcegetDlg::OnInitDialog() step 6\n");
  m_folder_path->setText(QString::fromStdString(m_services->ReadFolderPath()));
  Trace("CSourcegetDlg::OnInitDialog() step 7\n");
}

void CSourcegetDlg::OnChooseFile() {
  const std::string path = m_services->ChooseFile(this);
  if (!path.empty()) m_file_path->setText(QString::fromStdString(path));
  CheckOnly(m_file);
  m_kind = kSourceKindFile;
}

void CSourcegetDlg::OnChooseFolder() {
  // The stored folder is where the folder picker starts.
  const std::string previous = m_services->ReadFolderPath();
  std::string folder =
      m_services->ChooseFolder(this, UiText(text_id::kSelectBackupFolder), previous);
  // Cancelling leaves the text, the option and the settings as they were.
  if (folder.empty()) return;
  // A trailing '/' is added, so "D:/clips" becomes "D:/clips/".
  if (folder.back() != '/') folder += '/';
  if (m_services->WriteFolderPath(folder)) {
    m_folder_path->setText(QString::fromStdString(folder));
  } else {
    m_services->ShowMessage(this, text_id::kSettingFailed, QMessageBox::Warning);
  }
  // This is set even when the write failed and the warning was shown.
  m_selection->default_folder_changed = true;
  // The folder chosen is what Open opens, also when none was stored before.
  CheckOnly(m_path);
  m_kind = kSourceKindList;
}

void CSourcegetDlg::OnConfirm() {
  if (m_kind == kSourceKindFile) {
    // A single file is played as a list of one.
    m_kind = kSourceKindList;
    const std::string path = m_file_path->text().trimmed().toStdString();
    // An empty path returns without accepting, so the dialog stays open.
    if (path.empty()) return;
    m_selection->current_path = path;
    m_selection->file_list = {path};
  } else if (m_kind == kSourceKindList) {
    const std::string path = m_folder_path->text().trimmed().toStdString();
    if (path.empty()) return;
    m_selection->folder_path = path;
    // The folder goes to the player as the only entry of the list.
    m_selection->file_list = {path};
  } else if (m_kind == kSourceKindCard) {
    // If the disk option is not checked, the drive chosen at an earlier opening stays in the
    // selection.
    if (m_disk->isChecked()) {
      const int index = m_drives->currentIndex();
      if (index < 0 || index >= static_cast<int>(m_usable.size())) {
        m_services->ShowMessage(this, text_id::kSelectDisk, QMessageBox::Information);
        return;
      }
      m_selection->selected_drive = m_usable[static_cast<size_t>(index)];
    }
    // The old source is closed before the selection is cleared and before a new source text is set
    // below.
    m_services->CloseSource();
    m_selection->source_list.clear();
    m_selection->card_source.clear();
    // The password is taken as typed, even from a disabled field.
    m_selection->password = m_password->text().toStdString();
    const SourceDriver& drive = m_selection->selected_drive;
    // A drive never chosen keeps the default flag 0, which leaves the selection without a source
    // name.
    if (drive.flag != 1) {
      m_selection->source_name.clear();
    } else if (const int number = m_services->DeviceNumber(drive.drive); number >= 0) {
      char volume[16];
      // Root "E:\" gives "\\.\E:". An empty root gives "\\.\?:".
      std::snprintf(volume, sizeof volume, "\\\\.\\%c:", drive.root.empty() ? '?' : drive.root[0]);
      m_selection->volume_path = volume;
      m_selection->card_source = "car2://" + std::to_string(number);
      m_services->SetSource(m_selection->card_source);
      m_selection->source_list.push_back(drive.root);
    }
  }
  // For a file this stores 'L', since the single file was turned into a list above.
  m_selection->kind = m_kind;
  accept();
}

void CSourcegetDlg::reject() {
  Trace("CSourcegetDlg::OnClose() Step1\n");
  m_selection->source_list.clear();
  Trace("CSourcegetDlg::OnClose() Step2\n");
  // The display text is stored, not the root. InitDialog matches either form on the next opening.
  std::string text = m_drives->currentText().toStdString();
  Trace("CSourcegetDlg::OnClose() Step3\n");
  const QString wide = QString::fromStdString(text);
  // The text is cut to 256 UTF-16 units, counted on the QString so that a multi-byte character is
  // not split.
  if (wide.size() > 256) text = wide.left(256).toStdString();
  // The list ends with exactly one entry, which is "" when the drive list is empty.
  m_selection->source_list.push_back(text);
  QDialog::reject();
}

namespace {

class DesktopSourceDialogServices : public SourceDialogServices {
 public:
  explicit DesktopSourceDialogServices(std::string settings_file)
      : m_settings(std::move(settings_file)) {}

  std::vector<DriveEntry> Drives() override { return CurrentDriveTable()->Entries(); }

  std::string ReadFolderPath() override { return m_settings.Read("FolderPath", "Path", ""); }

  // (A settings file has no hidden attribute to set here.)
  bool WriteFolderPath(const std::string& path) override {
    return m_settings.Write("FolderPath", "Path", path);
  }

  std::string ChooseFile(QWidget* parent) override {
    // Only *.avi files are offered, and cancelling returns "".
    return QFileDialog::getOpenFileName(parent, QString(), QString(), "Files(*.avi)").toStdString();
  }

  std::string ChooseFolder(QWidget* parent, const QString& title,
                           const std::string& start) override {
    return QFileDialog::getExistingDirectory(parent, title, QString::fromStdString(start))
        .toStdString();
  }

  void ShowMessage(QWidget* parent, int id, QMessageBox::Icon icon) override {
    QMessageBox box(icon, UiText(text_id::kWarningCaption), UiText(id), QMessageBox::Ok, parent);
    box.exec();
  }

  int DeviceNumber(const DriveEntry& drive) override {
    std::error_code ec;
    // A missing path, or an error while checking it, gives -1, so OnConfirm sets no card source.
    return std::filesystem::exists(drive.path, ec) ? drive.number : -1;
  }

  void CloseSource() override {
    // Nothing is done when there is no current player.
    if (MediaPlayCtrl* player = kv::CurrentPlayer()) kv::Close(player);
  }

  void SetSource(const std::string& text) override {
    // Nothing is done when there is no current facade.
    if (KVCtrl* facade = kv::CurrentFacade()) kv::SetSource(facade, text);
  }

 private:
  ProfileFile m_settings;
};

}  // namespace

// The settings file path is moved into the services, which read and write FolderPath/Path in it.
std::unique_ptr<SourceDialogServices> MakeDesktopSourceDialogServices(std::string settings_file) {
  return std::make_unique<DesktopSourceDialogServices>(std::move(settings_file));
}

}  // namespace trackette
