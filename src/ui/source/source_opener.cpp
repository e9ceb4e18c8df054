/*
 * Opens a recording source (a card, one file or a list of files) through SourceEngine, fills the
 * browser's grid and list, and reports failures in message boxes through SourceWindow. Every
 * opening goes through Open and OpenSteps. These close any open source, clear the window, take the
 * selection from the dialog, a drop or the start-up path, check a card's password, load the
 * source, set the volume path, build the grid, and leave the first recording paused at speed step
 * 4. m_selection is the shared state: the dialog, OpenDropped or OpenWithoutDialog fill it before
 * OpenSteps reads it. Any failure after the window is cleared ends in ResetAfterSourceLoss.
 */
#include "ui/source/source_opener.h"

#include <cstdio>
#include <filesystem>

#include "common/message_sink.h"
#include "common/trace.h"
#include "devtools/card_tools.h"
#include "engine/kv_ctrl.h"
#include "engine/media_play_ctrl.h"
#include "format/recording_file_check.h"
#include "ui/grid/grid_items.h"
#include "ui/grid/grid_widgets.h"
#include "ui/source_texts.h"

namespace trackette {

CSourceOpener::CSourceOpener(SourceEngine* engine, SourceWindow* window, CRecordingBrowser* browser)
    : m_engine(engine), m_window(window), m_browser(browser) {}

// A nonzero letter replaces each "%c" in the text, so 'E' turns "check %c:" into "check E:".
void CSourceOpener::Box(int id, QMessageBox::Icon icon, char letter) {
  QString text = UiText(id);
  if (letter != 0) text.replace("%c", QString(QChar(letter)));
  m_window->ShowBox(id, text, icon);
}

// The flag, the window's button and the engine's range (set to -1, -1) are switched off together.
void CSourceOpener::SwitchRepeatOff() {
  m_repeat = false;
  m_window->RepeatButtonOff();
  m_engine->SetRange(-1, -1);
}

// Rotation and repeat are switched off before the engine stops. Playback is stopped before the
// list and the card are closed, and the state ends up paused.
void CSourceOpener::CloseCurrent() {
  m_rotation = false;
  m_engine->SetFlip(0);
  m_window->RotationOff();
  SwitchRepeatOff();
  m_engine->Stop();
  m_engine->CloseList();
  m_engine->CloseCard();
  m_paused = true;
  m_window->ShowPlayState(true);
}

// This leaves the engine's list and card alone and clears the held password, so a password meant
// for the next opening must be kept elsewhere (m_pending_password).
void CSourceOpener::ClearWindow() {
  m_window->FreeGSensorCopy();
  m_engine->CloseJob();
  m_selection.password.clear();
  m_selection.source_name.clear();
  m_browser->Clear();
  m_window->ResetPositionSlider();
  m_window->HideProgress();
  m_window->EnableOpen(true);
  m_window->SetButtonState(kUiStateOpening);
  m_source_open = false;
}

// With no source drives, the card flags keep their old values. Otherwise the card counts as
// present when any drive is a recorder card for the held password, and the card-needs-password
// flag is its inverse.
void CSourceOpener::SearchCards() {
  const std::vector<SourceDriver> drives = FindSourceDrives(m_engine->Drives());
  if (drives.empty()) return;
  m_card_present = false;
  for (const SourceDriver& d : drives) {
    if (m_engine->IsRecorderCard(d.root[0], m_selection.password)) {
      m_card_present = true;
      break;
    }
  }
  m_selection.card_needs_password = !m_card_present;
}

// A return code of 0 passes. -13, -8 and -4 each show their own box, and any other code shows the
// check-disk box with the letter. m_card_present is true only for 0.
bool CSourceOpener::CheckPassword(char letter) {
  const int rc = m_engine->CheckCardPassword(letter, m_selection.password);
  m_card_present = rc == 0;
  switch (rc) {
    case 0:
      return true;
    case -13:
      Box(text_id::kNoPrivilege, QMessageBox::Warning);
      break;
    case -8:
      Box(text_id::kCardTooSmall, QMessageBox::Warning);
      break;
    case -4:
      Box(text_id::kWrongPassword, QMessageBox::Warning);
      break;
    default:
      Box(text_id::kCheckDisk, QMessageBox::Warning, letter);
      break;
  }
  return false;
}

void CSourceOpener::SetCardTimeZone(char letter) {
  // Whole hours local time is ahead of UTC.
  const int hours = KVCtrl::UtcOffset() / 3600;
  m_timezone_value = m_engine->SetTimeZone(letter, hours);
}

// Returns true when a box was shown. A result of 0 with no recordings, or -7, reports no video
// data, after the time zone is still written. -1 to -3 and any positive result report a disk to
// check. -8 means no privilege here, and any other negative result means not formatted. Only 0
// with recordings returns false. The count is 0 whenever the result is nonzero.
bool CSourceOpener::ShowCardLoadFailure(int result, int count, char letter) {
  if ((result == 0 && count == 0) || result == -7) {
    SetCardTimeZone(letter);
    Box(text_id::kNoVideoData, QMessageBox::Warning);
  } else if ((result >= -3 && result <= -1) || result > 0) {
    Box(text_id::kCheckDisk, QMessageBox::Warning, letter);
  } else if (result == -8) {
    Box(text_id::kNoPrivilege, QMessageBox::Warning);
  } else if (result < 0) {
    Box(text_id::kNotFormatted, QMessageBox::Warning);
  } else {
    return false;
  }
  return true;
}

bool CSourceOpener::LoadSource(char letter) {
  const char kind = m_selection.kind;
  // The card path needs a card source: an empty one fails before the engine is asked.
  if (kind == kSourceKindCard) {
    if (m_selection.card_source.empty()) {
      Box(text_id::kNoVideoData, QMessageBox::Warning);
      return false;
    }
    const int result = m_engine->OpenCard(letter, m_selection.password);
    const int count = result == 0 ? m_engine->LoadCardList() : 0;
    if (ShowCardLoadFailure(result, count, letter)) return false;
    SetCardTimeZone(letter);
    return true;
  }
  // Any kind other than card or file is loaded as a list of files. A count of zero or less is a
  // failure.
  const int count = kind == kSourceKindFile ? m_engine->LoadFile(m_selection.current_path)
                                            : m_engine->LoadFileList(m_selection.file_list);
  if (count <= 0) {
    ShowFileLoadFailure(kind == kSourceKindFile ? std::vector<std::string>{m_selection.current_path}
                                                : m_selection.file_list);
    return false;
  }
  return true;
}

namespace {

// Problems without their own text, including any added later to the enum, fall to the unreadable
// reason.
int ReasonText(RecordingFileProblem problem) {
  switch (problem) {
    case RecordingFileProblem::kNoPermission:
      return text_id::kReasonNoPermission;
    case RecordingFileProblem::kEmpty:
      return text_id::kReasonEmpty;
    case RecordingFileProblem::kNotAvi:
      return text_id::kReasonNotAvi;
    case RecordingFileProblem::kNoRecorderHeader:
      return text_id::kReasonNoRecorderHeader;
    case RecordingFileProblem::kOldHeader:
      return text_id::kReasonOldHeader;
    default:
      return text_id::kReasonUnreadable;
  }
}

}  // namespace

void CSourceOpener::ShowFileLoadFailure(const std::vector<std::string>& paths) {
  // A file that is there but cannot be played says why; "File not found" is kept for paths that
  // name nothing (and for folders without recordings).
  for (const std::string& path : paths) {
    // Existing and missing files are skipped, so only the first file that is there but faulty is
    // reported. For ["gone.avi" missing, "b.txt" not an AVI], the box names b.txt with the not-AVI
    // reason.
    const RecordingFileProblem problem = CheckRecordingFile(path);
    if (problem == RecordingFileProblem::kNone || problem == RecordingFileProblem::kMissing)
      continue;
    Trace("CSourceOpener: %s cannot be opened: %s\n", path.c_str(),
          RecordingFileProblemName(problem));
    m_window->ShowBox(text_id::kFileCannotBeOpened,
                      UiText(text_id::kFileCannotBeOpened) + QStringLiteral(" ") +
                          QString::fromStdString(std::filesystem::path(path).filename().string()) +
                          QStringLiteral("\n") + UiText(ReasonText(problem)),
                      QMessageBox::Warning);
    return;
  }
  Box(text_id::kFileNotFound, QMessageBox::Information);
}

bool CSourceOpener::BuildGrid() {
  int status = 0;
  std::vector<KVFileInfo> entries = m_engine->Entries(&status);
  // Status -7 reports not formatted even when entries came back. Otherwise an empty list reports
  // no video data.
  if (status == -7 || entries.empty()) {
    Box(status == -7 ? text_id::kNotFormatted : text_id::kNoVideoData, QMessageBox::Warning);
    m_selection.source_name.clear();
    return false;
  }
  GroupSuffixes suffixes;
  suffixes.locked = UiText(text_id::kLockedSuffix).toStdString();
  suffixes.damaged = UiText(text_id::kDamagedSuffix).toStdString();
  m_browser->Load(BuildGridItems(entries, suffixes));
  m_window->EnableSliders(true);
  return true;
}

// SourceChanged runs after every attempt, whether it succeeded, failed or was cancelled.
bool CSourceOpener::Open(Trigger trigger) {
  const bool opened = OpenSteps(trigger);
  m_window->SourceChanged();
  return opened;
}

bool CSourceOpener::OpenSteps(Trigger trigger) {
  if (m_source_open) CloseCurrent();
  ClearWindow();

  // A cancelled dialog returns here without ResetAfterSourceLoss, leaving the cleared window. A
  // drop takes its list from m_drop_list. The start-up path takes the password from
  // m_pending_password, because ClearWindow has just emptied the selection's password.
  if (trigger == Trigger::kOpenCommand) {
    SearchCards();
    m_window->SetMapState("ready");
    if (!m_window->RunSourceDialog(&m_selection)) return false;
  } else if (trigger == Trigger::kDrop) {
    m_selection.kind = kSourceKindList;
    m_selection.file_list = m_drop_list;
  } else {
    // After the move, the pending string is left valid but unspecified. Clearing it makes sure it
    // is empty before the next opening.
    m_selection.password = std::move(m_pending_password);
    m_pending_password.clear();
  }

  const char kind = m_selection.kind;
  // Letter 0 means no drive was selected, which the card branch rejects.
  const char letter =
      m_selection.selected_drive.root.empty() ? 0 : m_selection.selected_drive.root[0];
  if (kind == kSourceKindCard) {
    m_window->EnableToolBox(true);
    m_engine->SetSourceType(kSourceCard);
    if (letter == 0) {
      Box(text_id::kNoVideoData, QMessageBox::Warning);
      ResetAfterSourceLoss();
      return false;
    }
    if (!CheckPassword(letter)) {
      ResetAfterSourceLoss();
      return false;
    }
  } else {
    // The file-source button state and sliders are set before loading. The card state is only set
    // once the grid is built.
    m_window->SetButtonState(kUiStateFiles);
    m_window->EnableSliders(true);
    m_engine->SetSourceType(kSourcePcFiles);
  }

  if (!LoadSource(letter)) {
    ResetAfterSourceLoss();
    return false;
  }
  // The volume path is given to the engine after the source loads and before its entries are read
  // for the grid.
  m_engine->SetVolumePath(m_selection.volume_path);
  if (!BuildGrid()) {
    ResetAfterSourceLoss();
    return false;
  }
  // On success the speed is reset to step 4 in the opener, the engine and the window alike. Cards
  // and lists are positioned on recording 0; a single file is not.
  m_selection.source_name = "Working";
  m_speed_step = 4;
  m_engine->SetSpeed(4);
  m_window->SetSpeedStep(4);
  if (kind == kSourceKindCard || kind == kSourceKindList) m_engine->OpenIndex(0);
  m_paused = true;
  m_window->ShowPlayState(true);
  if (kind == kSourceKindCard) m_window->SetButtonState(kUiStateCard);
  m_source_open = true;
  m_browser->SetGridDate();
  m_browser->Grid()->setEnabled(true);
  m_browser->List()->setEnabled(true);
  return true;
}

void CSourceOpener::OpenCommand() {
  // MapCreateline runs whether or not the opening succeeded.
  Open(Trigger::kOpenCommand);
  m_window->MapCreateline();
}

void CSourceOpener::OpenDropped(const std::vector<std::string>& paths) {
  Trace("Detect DropFiles\n");
  for (const std::string& p : paths)
    Trace("DropFiles filepath = %s\n", p.c_str());
  // The paths must be stored before Open, which copies them into the selection only after
  // ClearWindow.
  m_drop_list = paths;
  m_selection.kind = kSourceKindList;
  Open(Trigger::kDrop);
}

bool CSourceOpener::OpenWithoutDialog(const SourceDriver& d, int number) {
  m_selection.selected_drive = d;
  m_selection.source_list = {d.root};
  m_selection.card_source = "car2://" + std::to_string(number);
  m_engine->SetSource(m_selection.card_source);
  char volume[16];
  std::snprintf(volume, sizeof volume, "\\\\.\\%c:", d.root[0]);
  m_selection.volume_path = volume;
  m_selection.kind = kSourceKindCard;
  return Open(Trigger::kStartup);
}

// Drives that are not recorder cards for the held password are skipped. The first one that is
// decides the outcome: a negative device number returns false without trying the remaining drives.
bool CSourceOpener::OpenCardAtStart() {
  for (const SourceDriver& d : FindSourceDrives(m_engine->Drives())) {
    if (!m_engine->IsRecorderCard(d.root[0], m_selection.password)) continue;
    m_card_present = true;
    m_selection.card_needs_password = false;
    const int number = m_engine->DeviceNumber(d.drive);
    if (number < 0) return false;
    return OpenWithoutDialog(d, number);
  }
  return false;
}

bool CSourceOpener::OpenCardNamedAtStart(const DriveEntry& drive) {
  const std::vector<SourceDriver> found = FindSourceDrives({drive});
  // The card is probed with an empty password. Any result other than kWrongPassword goes on to
  // OpenCardDrive, where CheckPassword checks again and shows its box on failure.
  if (!found.empty() && m_engine->CheckCardPassword(found.front().root[0], std::string()) ==
                            card_result::kWrongPassword) {
    // As at every start: a card protected by a password waits for the Open command, where the
    // user can type it; nothing is said before the user has typed anything.
    Trace("CSourceOpener: the card in %s needs a password; passed over at start\n",
          found.front().root.c_str());
    m_card_present = false;
    m_selection.card_needs_password = true;
    return false;
  }
  return OpenCardDrive(drive, std::string());
}

bool CSourceOpener::OpenCardDrive(const DriveEntry& drive, const std::string& password) {
  const std::vector<SourceDriver> found = FindSourceDrives({drive});
  const int number = m_engine->DeviceNumber(drive);
  // A drive that is not a source drive, or has no device, closes anything open and clears the
  // window before reporting no video data and resetting.
  if (found.empty() || number < 0) {
    if (m_source_open) CloseCurrent();
    ClearWindow();
    Box(text_id::kNoVideoData, QMessageBox::Warning);
    ResetAfterSourceLoss();
    return false;
  }
  // The password survives the clearing of the window only on this path.
  m_pending_password = password;
  return OpenWithoutDialog(found.front(), number);
}

// Runs unconditionally, whether or not a source was open. It repeats the engine shutdown of
// CloseCurrent and the clearing of ClearWindow, but leaves rotation and repeat as they are. It
// also drains pending next-recording notices, clears the GPS fields and reports the change.
void CSourceOpener::ResetAfterSourceLoss() {
  m_engine->Stop();
  m_engine->CloseList();
  m_engine->CloseCard();
  m_paused = true;
  m_window->ShowPlayState(true);
  m_window->FreeGSensorCopy();
  m_engine->CloseJob();
  m_selection.password.clear();
  m_selection.source_name.clear();
  m_browser->Clear();
  m_window->HideProgress();
  m_window->EnableOpen(true);
  m_window->SetButtonState(kUiStateOpening);
  m_window->ResetPositionSlider();
  m_source_open = false;
  m_window->DrainMessagesDropping8027();
  m_window->ClearGpsFields();
  m_window->SourceChanged();
}

bool CSourceOpener::HandleMessage(uint32_t msg, intptr_t lparam) {
  if (msg == kMsgCurrentEntry) {
    // The lparam carries the index of the recording the engine has moved to.
    m_browser->OnPlayNext(static_cast<int>(lparam));
    return true;
  }
  if (msg == kMsgCardRemoved) {
    ResetAfterSourceLoss();
    return true;
  }
  return false;
}

void CSourceOpener::PlayPause() {
  // Does nothing unless both the opener and the engine have a source open.
  if (!m_source_open || !m_engine->IsOpen()) return;
  if (m_engine->IsPlaying()) {
    m_engine->Pause();
    m_window->SetMapState("pause");
    m_paused = true;
    // Pausing brings a changed speed back to step 4 in the engine. The window's speed step is not
    // updated here.
    if (m_speed_step != 4) {
      m_speed_step = 4;
      m_engine->SetSpeed(4);
    }
    m_window->EnableSnapshot(true);
  } else {
    m_engine->Play();
    m_paused = false;
    m_window->SetMapState("ready");
  }
  m_window->ShowPlayState(m_paused);
}

// Every jump resets the speed to step 4. A single-file source ignores the index: it is stopped and
// played again through PlayPositioned. Other sources open the recording at the index, stay paused,
// and drain the next-recording notices that are still pending.
void CSourceOpener::JumpToRecording(int index) {
  m_speed_step = 4;
  m_engine->SetSpeed(4);
  m_window->SetSpeedStep(4);
  m_window->EnableSnapshot(true);
  if (m_selection.kind == kSourceKindFile) {
    m_engine->Stop();
    PlayPositioned();
    return;
  }
  m_engine->Stop();
  m_engine->OpenIndex(index);
  m_paused = true;
  m_window->ShowPlayState(true);
  m_window->DrainMessagesDropping8027();
}

void CSourceOpener::PlayPositioned() {
  // The state is marked paused first so that the window's toggle starts from paused. When the
  // window runs the toggle, the state is read back from the engine; otherwise the opener's own
  // toggle runs.
  m_paused = true;
  if (m_window->RunPlayPause()) {
    m_paused = !m_engine->IsPlaying();
    return;
  }
  PlayPause();
}

}  // namespace trackette
