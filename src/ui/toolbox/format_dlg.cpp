/*
 * Builds and runs the tool box. Every control is registered under a numeric id in m_controls;
 * captions, placements and enabling all reach controls through that map. Card commands share one
 * pattern: refuse while a worker is joinable, store the map setting, take the selected drive, then
 * call the card tools. Format and the speed test do this on a worker thread, posting progress and
 * a final callback back to the dialog thread. Firmware, password and time zone run in place.
 * Closing is refused while a worker is joinable.
 */
#include "ui/toolbox/format_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <fstream>
#include <iterator>

#include "card/card_lock.h"
#include "card/destructive_target.h"
#include "devtools/card_format.h"
#include "devtools/password_digest.h"
#include "ui/message_box_icon.h"
#include "ui/settings/app_settings.h"
#include "ui/texts/ui_strings.h"

namespace trackette {
namespace {

using namespace toolbox_id;

// Texts the dialog resource gives its controls, in every language.
struct ResourceCaption {
  int32_t control;
  const char* text;
};
// Applied after the table captions in SetTexts, so a control in both lists would end with the text
// given here.
constexpr ResourceCaption kResourceCaptions[] = {
    {kUpload120, "Upload to 120M"},
    {kUpload125, "Upload to 125M"},
    {kFirmwareGroup, "FW_upload"},
    {1108, "MIC :"},
    {1112, "X -"},
    {1113, "Y -"},
    {1114, "Z -"},
};

// Captions from the string table: control, text id.
constexpr std::pair<int32_t, uint32_t> kTableCaptions[] = {
    {kFormatGroup, 432},
    {kFormat, 433},
    {kRemoveFormat, 435},
    {kFirmwareUpload, 434},
    {kDeviceGroup, 438},
    {kDeviceSettingToCard, 441},
    {1044, 439},
    {1043, 440},
    {1101, 125},
    {1106, 127},
    {1119, 32792},
    {1099, 171},
    {1100, 124},
    {1122, 131},
    {1129, 131},
    {1130, 131},
    {kTimeZoneGroup, 115},
    {kTimeZoneToCard, 441},
    {kPasswordGroup, 442},
    {kPasswordToCard, 441},
    {1045, 443},
    {1046, 444},
    {1047, 445},
    {kSpeedGroup, 122},
    {kSpeedTest, 123},
    {kRepairGroup, 450},
    {kRepair, 451},
    {kAbout, 452},
    {kMapGroup, 117},
    {kMapApply, 129},
    {kLanguageGroup, 155},
    {kLanguageApply, 129},
    {kMapWindowGroup, 446},
    {kMapDefaultVisible, 448},
    {kShowGpsInfo, 449},
    {kShowMapWindow, 447},
    {kFolderGroup, 436},
    {kSelectFolder, 437},
    {kAutoPlayGroup, 144},
    {kAutoPlayApply, 129},
};

// The controls a card operation disables while its worker runs.
constexpr int32_t kCardControls[] = {
    kFormat,         kRemoveFormat,        kSelectFolder, kFirmwareUpload, kUpload120, kUpload125,
    kPasswordToCard, kDeviceSettingToCard, kSpeedTest,    kTimeZoneToCard, kDriveList};

// Buttons, which include check boxes, take text, group boxes a title and labels text. Other
// widgets, such as combo boxes and sliders, are left unchanged, so a caption entry for one of them
// has no effect.
void SetCaption(QWidget* w, const QString& text) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(text);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(text);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(text);
  }
}

// Why the card write guard refused a drive, for the person.
QString Refusal(int code, const DriveEntry& drive) {
  // Only the refused-target and in-use codes give an explanation. Every other code gives an empty
  // string, which ShowBoxes then leaves off.
  std::string why;
  if (code == card_result::kTargetRefused) {
    // The guard is run again against the current system view only to get its reason text.
    why = CheckDestructiveTarget(drive, SystemView::Current(), false).reason;
  } else if (code == card_result::kInUse) {
    // The holder is added only when the lock names one, giving "<path> is in use" or "<path> is in
    // use by <holder>".
    const std::string holder = CardLockHolder(drive.path);
    why = drive.path.string() + " is in use" + (holder.empty() ? "" : " by " + holder);
  }
  return QString::fromStdString(why);
}

// A password field's text as UTF-8, wiped when it goes.
struct SecretText {
  std::string text;
  // toStdString converts to UTF-8. The copy operations are deleted so that only one buffer exists,
  // and the destructor wipes it.
  explicit SecretText(const QString& s) : text(s.toStdString()) {}
  // Overwrites size() bytes in place before the string itself is freed.
  ~SecretText() { WipeSecret(text.data(), text.size()); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
};

}  // namespace

// The order matters. The language is fixed before any text is loaded, controls exist before
// settings are read into them, and the drive list is filled before its signal is connected.
CFormatDlg::CFormatDlg(ToolBoxOptions options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options)), m_settings(m_options.settings_file) {
  setObjectName(QStringLiteral("toolBox"));
  m_map_service = m_options.map_service;
  // A language the list does not have becomes English for the rest of the run.
  const uint16_t language = ToolBoxLanguageFor(UiLanguage(), UserDefaultLanguage());
  // SetUiLanguage changes the process-wide language, so other windows also load their texts in it
  // from now on.
  if (language != UiLanguage()) SetUiLanguage(language);

  CreateControls();
  // Only the exact text "1" counts as on; a missing key reads as empty and so as off.
  m_map_default_visible = m_settings.Read("GoogleMap", "Enable", "") == "1";
  m_map_visible->setChecked(m_map_default_visible);
  m_show_info->setChecked(m_settings.Read("GoogleMap", "ShowInfo", "") == "1");
  ControlAs<QLineEdit>(kFolderEdit)
      ->setText(QString::fromStdString(m_settings.Read("FolderPath", "Path", "")));

  // selected stays 0 when no drive matches the remembered letter, so the first entry is
  // preselected. If several drives match, the last one wins.
  int selected = 0;
  for (size_t i = 0; i < m_options.drives.size(); ++i) {
    const DriveEntry& d = m_options.drives[i];
    const QString line = QString::fromStdString(d.DisplayLine());
    // The drive letter is kept as item data, and the display line is repeated as the tooltip.
    m_drives->addItem(line, QChar::fromLatin1(d.letter));
    m_drives->setItemData(m_drives->count() - 1, line, Qt::ToolTipRole);
    if (d.letter == m_options.remembered_drive) selected = static_cast<int>(i);
  }
  if (m_drives->count() > 0) m_drives->setCurrentIndex(selected);
  // The signal is connected only after filling, because adding the first item already changes the
  // index. The explicit call then sets the password state once for the preselected drive.
  connect(m_drives, &QComboBox::currentIndexChanged, this, &CFormatDlg::OnDriveChanged);
  OnDriveChanged();

  // SetTexts finds controls by id and fills the map and language lists. The placements then move
  // or hide the registered controls.
  SetTexts();
  ApplyPlacements();
  setFixedSize(kToolBoxWidth, kToolBoxHeight);
}

CFormatDlg::~CFormatDlg() {
  // A card operation cannot be cut short: the dialog waits for it.
  if (m_worker.joinable()) m_worker.join();
}

// Names the widget "control<id>" so it can be found by object name, and records it for Control.
// Registering the same id again replaces the map entry.
void CFormatDlg::Register(int32_t id, QWidget* widget) {
  widget->setObjectName(QStringLiteral("control%1").arg(id));
  m_controls[id] = widget;
}

// An unknown id gives null, so ControlAs gives null for it too.
QWidget* CFormatDlg::Control(int32_t id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

QGroupBox* CFormatDlg::AddGroup(int32_t id, const QRect& place) {
  auto* g = new QGroupBox(this);
  g->setGeometry(place);
  Register(id, g);
  return g;
}

QPushButton* CFormatDlg::AddButton(int32_t id, QWidget* parent, const QRect& place) {
  auto* b = new QPushButton(parent);
  b->setGeometry(place);
  Register(id, b);
  return b;
}

QLabel* CFormatDlg::AddLabel(int32_t id, QWidget* parent, const QRect& place) {
  auto* l = new QLabel(parent);
  l->setGeometry(place);
  Register(id, l);
  return l;
}

// Every control sits on the dialog itself, so that the placements move each one on its own; the
// group frames are drawn behind them.
void CFormatDlg::CreateControls() {
  // Format Card and Firmware Upload.
  AddGroup(kFormatGroup, {10, 5, 310, 145});
  m_drives = new QComboBox(this);
  m_drives->setGeometry(20, 28, 290, 26);
  Register(kDriveList, m_drives);
  // Both format buttons call OnFormat; the flag selects removing the card format instead of
  // preparing it.
  connect(AddButton(kFormat, this, {20, 62, 125, 28}), &QPushButton::clicked, this,
          [this] { OnFormat(false); });
  connect(AddButton(kRemoveFormat, this, {150, 62, 160, 28}), &QPushButton::clicked, this,
          [this] { OnFormat(true); });
  // The plain upload passes target 0; the two FW_upload buttons below pass 120 and 125.
  connect(AddButton(kFirmwareUpload, this, {20, 96, 125, 28}), &QPushButton::clicked, this,
          [this] { OnFirmware(0); });
  // Hidden until a card operation starts. The 0–100 range matches the clamp in Progress.
  m_progress = new QProgressBar(this);
  m_progress->setRange(0, 100);
  m_progress->setTextVisible(true);
  m_progress->setGeometry(20, 128, 290, 16);
  m_progress->hide();
  Register(kProgress, m_progress);

  // Password Setting.
  AddGroup(kPasswordGroup, {330, 5, 230, 145});
  // Three rows 28 pixels apart: labels at y 28, 56 and 84, each with its password field at x 486.
  int y = 28;
  for (auto [label, edit] : {std::pair{1045, kOldPassword}, std::pair{1046, kNewPassword},
                             std::pair{1047, kConfirmPassword}}) {
    AddLabel(label, this, {338, y, 146, 22});
    auto* e = new QLineEdit(this);
    e->setEchoMode(QLineEdit::Password);
    e->setGeometry(486, y, 66, 22);
    Register(edit, e);
    y += 28;
  }
  // Cached once so that the password handlers need no lookup by id.
  m_old = ControlAs<QLineEdit>(kOldPassword);
  m_new = ControlAs<QLineEdit>(kNewPassword);
  m_confirm = ControlAs<QLineEdit>(kConfirmPassword);
  connect(AddButton(kPasswordToCard, this, {422, 114, 130, 28}), &QPushButton::clicked, this,
          &CFormatDlg::OnPassword);

  // SD card speed test.
  AddGroup(kSpeedGroup, {570, 5, 127, 145});
  connect(AddButton(kSpeedTest, this, {592, 62, 84, 28}), &QPushButton::clicked, this,
          &CFormatDlg::OnSpeedTest);

  // Map options and Language start where the dialog resource has them; the placements move them.
  AddGroup(kMapGroup, {10, 400, 330, 110});
  m_map_list = new QComboBox(this);
  m_map_list->setGeometry(15, 420, 200, 26);
  Register(kMapList, m_map_list);
  connect(AddButton(kMapApply, this, {45, 450, 100, 28}), &QPushButton::clicked, this,
          &CFormatDlg::OnMapApply);
  AddGroup(kLanguageGroup, {350, 400, 130, 110});
  m_language_list = new QComboBox(this);
  m_language_list->setGeometry(355, 420, 120, 26);
  Register(kLanguageList, m_language_list);
  connect(AddButton(kLanguageApply, this, {380, 450, 80, 28}), &QPushButton::clicked, this,
          &CFormatDlg::OnLanguageApply);
  // The main window's stored time-zone value is shown here, not the list selection; SetTexts fills
  // it.
  m_timezone_line = AddLabel(kTimeZoneLine, this, {490, 420, 205, 22});
  // About is only forwarded as a signal; the owner decides what to open.
  connect(AddButton(kAbout, this, {540, 450, 100, 28}), &QPushButton::clicked, this,
          &CFormatDlg::AboutRequested);

  // FW_upload, below the visible area.
  AddGroup(kFirmwareGroup, {10, 300, 330, 60});
  connect(AddButton(kUpload120, this, {20, 322, 150, 28}), &QPushButton::clicked, this,
          [this] { OnFirmware(120); });
  connect(AddButton(kUpload125, this, {180, 322, 150, 28}), &QPushButton::clicked, this,
          [this] { OnFirmware(125); });

  // Groups that are hidden when the box opens.
  QGroupBox* device = AddGroup(kDeviceGroup, {350, 300, 345, 200});
  AddLabel(1101, device, {10, 20, 100, 20});
  AddLabel(1099, device, {10, 44, 90, 20});
  // These combo items are fixed texts. SetCaption ignores combo boxes, so SetTexts leaves them
  // untouched.
  auto add_choice = [this, device](int32_t id, int x, int y, QStringList items) {
    auto* c = new QComboBox(device);
    c->addItems(items);
    c->setGeometry(x, y, 70, 24);
    Register(id, c);
  };
  add_choice(1050, 100, 44, {QStringLiteral("720P"), QStringLiteral("VGA")});
  AddLabel(1100, device, {180, 44, 90, 20});
  add_choice(1051, 270, 44, {QStringLiteral("30"), QStringLiteral("15")});
  AddLabel(1044, device, {10, 72, 90, 20});
  add_choice(1052, 100, 72, {QStringLiteral("NTSC"), QStringLiteral("PAL")});
  AddLabel(1106, device, {180, 72, 90, 20});
  AddLabel(1108, device, {180, 96, 60, 20});
  add_choice(1053, 270, 96, {QStringLiteral("On"), QStringLiteral("Off")});
  AddLabel(1119, device, {10, 120, 100, 20});
  int x = 10;
  // Three sensor columns of label, axis letter and slider, starting at x 10, 120 and 230.
  for (auto [label, axis, slider] :
       {std::tuple{1122, 1112, 1054}, std::tuple{1129, 1113, 1055}, std::tuple{1130, 1114, 1056}}) {
    AddLabel(label, device, {x, 140, 40, 20});
    AddLabel(axis, device, {x + 40, 140, 30, 20});
    auto* s = new QSlider(Qt::Horizontal, device);
    s->setRange(kMinGSensorLevel, kMaxGSensorLevel);
    s->setGeometry(x, 162, 100, 20);
    Register(slider, s);
    x += 110;
  }
  AddLabel(1043, device, {10, 96, 90, 20});
  AddButton(kDeviceSettingToCard, device, {235, 170, 100, 24});

  QGroupBox* zone = AddGroup(kTimeZoneGroup, {10, 520, 330, 80});
  m_timezone_list = new QComboBox(zone);
  // Makes 25 entries for offsets -12 to +12. The item data holds the hour offset sent to
  // SetTimeZone, so "(GMT-5)" carries -5.
  for (int h = -12; h <= 12; ++h) {
    QString name = QStringLiteral("(GMT%1%2)").arg(h < 0 ? "-" : "+").arg(std::abs(h));
    if (h == -12) name += QStringLiteral(" International Date Line West");
    if (h == 12) name += QStringLiteral(" Wellington Standard Time");
    m_timezone_list->addItem(name, h);
  }
  // Index 12 is offset 0, the "(GMT+0)" entry.
  m_timezone_list->setCurrentIndex(12);
  m_timezone_list->setGeometry(10, 22, 310, 24);
  Register(kTimeZoneList, m_timezone_list);
  connect(AddButton(kTimeZoneToCard, zone, {220, 50, 100, 24}), &QPushButton::clicked, this,
          &CFormatDlg::OnTimeZone);

  QGroupBox* map_window = AddGroup(kMapWindowGroup, {350, 520, 345, 80});
  m_map_visible = new QCheckBox(map_window);
  m_map_visible->setGeometry(10, 20, 160, 22);
  Register(kMapDefaultVisible, m_map_visible);
  m_show_info = new QCheckBox(map_window);
  m_show_info->setGeometry(10, 46, 200, 22);
  Register(kShowGpsInfo, m_show_info);
  AddButton(kShowMapWindow, map_window, {230, 20, 100, 24});

  QGroupBox* folder = AddGroup(kFolderGroup, {10, 610, 330, 60});
  auto* folder_edit = new QLineEdit(folder);
  // Read-only; the constructor fills it from the FolderPath setting.
  folder_edit->setReadOnly(true);
  folder_edit->setGeometry(10, 24, 220, 24);
  Register(kFolderEdit, folder_edit);
  AddButton(kSelectFolder, folder, {240, 24, 80, 24});

  QGroupBox* repair = AddGroup(kRepairGroup, {350, 610, 160, 60});
  AddButton(kRepair, repair, {10, 24, 100, 24});

  QGroupBox* auto_play = AddGroup(kAutoPlayGroup, {520, 610, 175, 60});
  auto* auto_list = new QComboBox(auto_play);
  auto_list->setGeometry(10, 24, 80, 24);
  Register(kAutoPlayList, auto_list);
  AddButton(kAutoPlayApply, auto_play, {100, 24, 65, 24});

  // The frames behind, the controls in front.
  for (auto& [id, w] : m_controls)
    if (qobject_cast<QGroupBox*>(w) != nullptr && w->parentWidget() == this) w->lower();
}

// Walks the placement table in order and skips ids with no control. A false visible flag hides the
// control. A negative x leaves it where CreateControls put it; otherwise it moves to (x, y) in its
// parent's coordinates.
void CFormatDlg::ApplyPlacements() {
  for (const ToolBoxPlacement& p : ToolBoxPlacements()) {
    QWidget* w = Control(p.control);
    if (w == nullptr) continue;
    if (!p.visible) w->hide();
    if (p.x >= 0) w->move(p.x, p.y);
  }
}

// Also runs after a language change. It rewrites every caption and refills the auto-play, map and
// language lists, so the auto-play choice returns to its first entry.
void CFormatDlg::SetTexts() {
  setWindowTitle(LoadUiString(431));
  for (const auto& [id, text] : kTableCaptions)
    if (QWidget* w = Control(id)) SetCaption(w, LoadUiString(text));
  for (const ResourceCaption& c : kResourceCaptions)
    if (QWidget* w = Control(c.control)) SetCaption(w, QString::fromUtf8(c.text));
  auto* auto_list = ControlAs<QComboBox>(kAutoPlayList);
  auto_list->clear();
  auto_list->addItems({LoadUiString(106), LoadUiString(145)});
  auto_list->setCurrentIndex(0);
  // Formats the value passed in the options, not the current list choice.
  m_timezone_line->setText(TimeZoneText(m_options.timezone_value));
  FillMapList();
  FillLanguageList();
}

// A service outside 0–2 falls back to row 1; for example -1 or 3 selects the second entry.
void CFormatDlg::FillMapList() {
  m_map_list->clear();
  m_map_list->addItems(MapServiceNames());
  m_map_list->setCurrentIndex(m_map_service >= 0 && m_map_service <= 2 ? m_map_service : 1);
}

void CFormatDlg::FillLanguageList() {
  m_language_list->clear();
  for (const ToolBoxLanguage& l : ToolBoxLanguages())
    m_language_list->addItem(QString::fromUtf8(l.name), l.id);
  // A negative row from LanguageRow becomes 0, selecting the first language.
  m_language_list->setCurrentIndex(std::max(LanguageRow(UiLanguage()), 0));
}

// Combo rows match m_options.drives, because the constructor added them in that order. Row -1
// (empty list) or a row out of range gives null.
const DriveEntry* CFormatDlg::Drive() const {
  const int row = m_drives->currentIndex();
  if (row < 0 || row >= static_cast<int>(m_options.drives.size())) return nullptr;
  return &m_options.drives[static_cast<size_t>(row)];
}

char CFormatDlg::SelectedDrive() const {
  const DriveEntry* d = Drive();
  // Reports 0 while a worker is joinable, as well as when no drive is selected.
  return d != nullptr && !m_worker.joinable() ? d->letter : 0;
}

// Warnings take caption 147; every other icon takes 431, the dialog's title text. An injected box
// function replaces the message box entirely. The real yes/no box defaults to No, and a plain box
// always returns true.
bool CFormatDlg::Box(BoxIcon icon, const QString& text, bool yes_no) {
  const QString caption = LoadUiString(icon == BoxIcon::kWarning ? 147 : 431);
  if (m_options.box) return m_options.box(icon, caption, text, yes_no);
  QMessageBox box(this);
  box.setWindowTitle(caption);
  box.setText(text);
  box.setIcon(MessageBoxIcon(icon));
  if (yes_no) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return true;
}

// Each box gets the explanation appended after a blank line; an empty explanation adds nothing.
void CFormatDlg::ShowBoxes(const std::vector<ToolBoxBox>& boxes, char letter, const QString& more) {
  for (const ToolBoxBox& b : boxes) {
    QString text = BoxText(b, letter);
    if (!more.isEmpty()) text += QStringLiteral("\n\n") + more;
    Box(b.icon, text);
  }
}

// Stores the checkbox state as it is now, so a change made in this dialog is saved before the card
// is touched.
bool CFormatDlg::StoreMapSetting() {
  // The value read when the box opened goes back; the file has no hidden attribute here.
  if (StoreMapEnabled(m_settings, m_map_visible->isChecked())) return true;
  Box(BoxIcon::kWarning, LoadUiString(310));
  return false;
}

// Ids without a control are skipped.
void CFormatDlg::SetCardControlsEnabled(bool enabled) {
  for (int32_t id : kCardControls)
    if (QWidget* w = Control(id)) w->setEnabled(enabled);
}

void CFormatDlg::Progress(int percent) {
  // Out-of-range values are clamped: 130 shows 100 and -5 shows 0.
  m_progress->setValue(std::clamp(percent, 0, 100));
}

// Assigning to m_worker while it is joinable would terminate the program, so every caller checks
// joinable first.
void CFormatDlg::StartWorker(std::function<void()> work, std::function<void()> done) {
  // work runs on the new thread, which posts done to the dialog thread once work returns.
  m_worker = std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
    work();
    QMetaObject::invokeMethod(
        this,
        [this, done = std::move(done)] {
          // The thread has posted and is returning, so the join is short. After it, m_worker is no
          // longer joinable when done runs, which reopens the commands and closing.
          if (m_worker.joinable()) m_worker.join();
          done();
        },
        Qt::QueuedConnection);
  });
}

// Runs on the worker thread after the yes/no question.
void CFormatDlg::OnFormat(bool remove) {
  if (m_worker.joinable() || !StoreMapSetting()) return;
  const DriveEntry* drive = Drive();
  if (drive == nullptr) return;
  if (!Box(BoxIcon::kQuestion, CardQuestion(remove ? 325 : 308, *drive), true)) return;
  // A copy, because done runs later and must not depend on the combo row still pointing at the
  // same entry.
  const DriveEntry target = *drive;
  m_progress->setValue(0);
  m_progress->show();
  SetCardControlsEnabled(false);
  // Shared by work and done: success flag and error code (0 on success). done reads it only after
  // the join, so no lock is needed.
  auto outcome = std::make_shared<std::pair<bool, int>>(false, card_result::kFailed);
  // Progress comes from the worker thread and is posted to the dialog thread, where the bar may be
  // touched.
  const FormatProgress progress = [this](int percent) {
    QMetaObject::invokeMethod(
        this, [this, percent] { Progress(percent); }, Qt::QueuedConnection);
  };
  StartWorker(
      [remove, outcome, progress, letter = target.letter] {
        int error = card_result::kFailed;
        outcome->first = remove ? RemoveCardFormat(letter, progress, false, &error)
                                : FormatCard(letter, BuildPcVolumeImage(), progress, &error);
        outcome->second = outcome->first ? 0 : error;
      },
      [this, remove, outcome, target] {
        // Explanations are only for refused or in-use drives; other errors get none.
        const QString why = Refusal(outcome->second, target);
        ShowBoxes(remove ? RemoveFormatResultBoxes(outcome->first)
                         : FormatResultBoxes(outcome->first, outcome->second),
                  target.letter, why);
        // Every view of the card is stale now: the tool box closes and the program ends.
        m_changed = true;
        // m_closing makes EndsProgram true, and the dialog closes with Accepted. The card controls
        // are not enabled again.
        m_closing = true;
        done(QDialog::Accepted);
      });
}

// Runs on the dialog thread, without the worker and without progress.
void CFormatDlg::OnFirmware(int target) {
  if (m_worker.joinable() || !StoreMapSetting()) return;
  const DriveEntry* drive = Drive();
  if (drive == nullptr) return;
  if (!Box(BoxIcon::kQuestion, LoadUiString(311), true)) return;
  std::filesystem::path file;
  if (m_options.choose_firmware) {
    file = m_options.choose_firmware();
  } else {
    file = QFileDialog::getOpenFileName(this, LoadUiString(334), QString(),
                                        QStringLiteral("BIN files (*.bin);;*.* (*)"))
               .toStdString();
  }
  // An empty path means the choice was cancelled.
  if (file.empty()) return;
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // A file outside the size range, or one whose partial checksum is 0, is passed over.
  if (!in.eof() && in.fail()) return;
  // A zero checksum also ends the command silently.
  if (FirmwarePartialChecksum(image) == 0) return;
  const int code = CardTools().UploadFirmware(drive->letter, image, target);
  // Only a successful upload marks the card as changed; every result still gets its box.
  if (code == card_result::kOk) m_changed = true;
  ShowBoxes({FirmwareResultBox(code)}, drive->letter, Refusal(code, *drive));
}

// The drive is checked before the map setting, unlike the other commands.
void CFormatDlg::OnSpeedTest() {
  if (m_worker.joinable()) return;
  const DriveEntry* drive = Drive();
  if (drive == nullptr || !StoreMapSetting()) return;
  const DriveEntry target = *drive;
  m_progress->setValue(0);
  m_progress->show();
  SetCardControlsEnabled(false);
  // Disabling the direct children of the dialog also disables everything inside the group boxes.
  // done enables both sets again.
  for (auto& [id, w] : m_controls)
    if (w->parentWidget() == this) w->setEnabled(false);
  auto outcome =
      std::make_shared<std::pair<int, SpeedTestResult>>(card_result::kFailed, SpeedTestResult{});
  const CardTools::Progress progress = [this](int percent) {
    QMetaObject::invokeMethod(
        this, [this, percent] { Progress(percent); }, Qt::QueuedConnection);
  };
  StartWorker(
      [outcome, progress, letter = target.letter] {
        // SpeedTest writes the measured rates through the pointer into outcome->second.
        outcome->first = CardTools().SpeedTest(letter, progress, &outcome->second);
      },
      [this, outcome, target] {
        m_progress->hide();
        for (auto& [id, w] : m_controls)
          if (w->parentWidget() == this) w->setEnabled(true);
        SetCardControlsEnabled(true);
        // Success shows the rates. A refused or in-use drive shows 328 with its reason, and any
        // other code shows 314.
        if (outcome->first == card_result::kOk) {
          Box(BoxIcon::kInformation,
              SpeedTestText(outcome->second.read_kb_per_s, outcome->second.write_kb_per_s));
        } else if (outcome->first == card_result::kTargetRefused ||
                   outcome->first == card_result::kInUse) {
          ShowBoxes({{328, BoxIcon::kWarning}}, target.letter, Refusal(outcome->first, target));
        } else {
          ShowBoxes({{314, BoxIcon::kWarning, true}}, target.letter);
        }
      });
}

void CFormatDlg::OnPassword() {
  if (m_worker.joinable()) return;
  // PasswordInputBox returns the id of a text to warn with, or 0 when the fields are acceptable.
  // The fields are checked before the map setting and the drive.
  const uint32_t input =
      PasswordInputBox(m_card_has_password, m_old->text(), m_new->text(), m_confirm->text());
  if (input != 0) {
    Box(BoxIcon::kWarning, LoadUiString(input));
    return;
  }
  if (!StoreMapSetting()) return;
  const DriveEntry* drive = Drive();
  if (drive == nullptr) return;
  // Copied before the fields are cleared, which happens whatever the card result.
  const SecretText old_password(m_old->text());
  const SecretText new_password(m_new->text());
  m_old->clear();
  m_new->clear();
  m_confirm->clear();
  const int code = CardTools().SetCardPassword(drive->letter, old_password.text, new_password.text);
  if (code == card_result::kOk) {
    m_changed = true;
    // After success, an empty new password means the card has none, and the old-password field is
    // disabled.
    m_card_has_password = !new_password.text.empty();
    m_old->setEnabled(m_card_has_password);
  }
  ShowBoxes({PasswordResultBox(code)}, drive->letter, Refusal(code, *drive));
}

void CFormatDlg::OnTimeZone() {
  if (m_worker.joinable() || !StoreMapSetting()) return;
  const DriveEntry* drive = Drive();
  if (drive == nullptr) return;
  // A negative result means failure. On success only m_changed is set; the shown time-zone line
  // keeps its value.
  const int stored = CardTools().SetTimeZone(drive->letter, m_timezone_list->currentData().toInt());
  if (stored < 0) {
    ShowBoxes({{314, BoxIcon::kWarning, true}}, drive->letter);
    return;
  }
  m_changed = true;
}

void CFormatDlg::OnDriveChanged() {
  const DriveEntry* drive = Drive();
  // Probes the card with an empty password; only a wrong-password result means a password is set.
  // No drive, or any other result, gives false.
  m_card_has_password = drive != nullptr && CardTools().CheckCardPassword(drive->letter, "") ==
                                                card_result::kWrongPassword;
  m_old->setEnabled(m_card_has_password);
}

void CFormatDlg::OnMapApply() {
  const int32_t service = m_map_list->currentIndex();
  // The row index is the service number; choosing the current service again emits nothing.
  if (service < 0 || service == m_map_service) return;
  // Updated before the signal, so a receiver reading MapService sees the new value.
  m_map_service = service;
  emit MapServiceChanged(service);
}

void CFormatDlg::OnLanguageApply() {
  const int row = m_language_list->currentIndex();
  if (row < 0) return;
  // Rows follow the order of ToolBoxLanguages, as FillLanguageList added them.
  SetUiLanguage(ToolBoxLanguages()[static_cast<size_t>(row)].id);
  // Texts are set again before the signal, and the list reselects through LanguageRow.
  SetTexts();
  emit LanguageChanged();
}

void CFormatDlg::reject() {
  // Closing waits until the card operation has finished.
  if (m_worker.joinable()) return;
  QDialog::reject();
}

void CFormatDlg::closeEvent(QCloseEvent* event) {
  if (m_worker.joinable()) {
    // Ignoring the event keeps the window open, matching reject while a worker runs.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace trackette
