// CSourceOpener: opening a source for the main window (the Open command, dropped files, the card
// found at start-up), the reset after a source is lost, and the play-state side of the grid's
// jumps. It talks to the engine through SourceEngine, to the window's controls through
// SourceWindow, and keeps the recording grid and the group list filled through the browser.
#pragma once

#include <QMessageBox>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/grid/recording_browser.h"
#include "ui/source/source_dialog.h"
#include "ui/source/source_engine.h"

namespace trackette {

// UI states of the main window's controls.
enum SourceUiState : int {
  kUiStateStart = 0,
  kUiStateOpening = 2,
  kUiStateCard = 3,
  kUiStateJob = 7,
  kUiStateFiles = 10,
};

// What the opener needs from the main window.
class SourceWindow {
 public:
  virtual ~SourceWindow() = default;
  // Shows the source dialog over the selection; true when it was confirmed.
  virtual bool RunSourceDialog(SourceSelection* selection) = 0;
  // A message box with the text (already formatted) of string `id`.
  virtual void ShowBox(int id, const QString& text, QMessageBox::Icon icon) = 0;
  virtual void SetButtonState(int state) = 0;
  virtual void EnableOpen(bool enable) = 0;
  virtual void EnableToolBox(bool) {}
  virtual void EnableSliders(bool) {}
  virtual void EnableSnapshot(bool) {}
  // The Play/Pause button's picture: the Play image when paused.
  virtual void ShowPlayState(bool) {}
  virtual void RepeatButtonOff() {}
  // Rotation off in the window (the opener has already switched the picture back).
  virtual void RotationOff() {}
  virtual void ResetPositionSlider() {}
  virtual void HideProgress() {}
  virtual void FreeGSensorCopy() {}
  virtual void ClearGpsFields() {}
  virtual void SetMapState(const char*) {}
  virtual void MapCreateline() {}
  // Handles the pending window messages, dropping the next-recording notices among them.
  virtual void DrainMessagesDropping8027() {}
  // The speed step the window shows (the opener only ever resets it to 4).
  virtual void SetSpeedStep(int) {}
  // The window's repeat switch, when the window keeps it.
  virtual bool RepeatIsOn() const { return false; }
  // Runs the window's Play/Pause toggle from the paused state; false when the window has none.
  virtual bool RunPlayPause() { return false; }
  // The source, its kind or its name changed (after every opening attempt and every reset).
  virtual void SourceChanged() {}
};

class CSourceOpener : public BrowserHost {
 public:
  CSourceOpener(SourceEngine* engine, SourceWindow* window, CRecordingBrowser* browser);

  // The Open command.
  void OpenCommand();
  // Dropped files and folders: opened as a list in drop order without the source dialog.
  void OpenDropped(const std::vector<std::string>& paths);
  // At start: opens the first drive that holds a recorder card without a password. True when a
  // card was found and opened.
  bool OpenCardAtStart();
  // The card named on the command line at start: opened as OpenCardDrive does with no password,
  // except that a card protected by a password is passed over silently. True when opened.
  bool OpenCardNamedAtStart(const DriveEntry& drive);
  // Opens the card in this drive as the Open command does, without the dialog.
  bool OpenCardDrive(const DriveEntry& drive, const std::string& password);
  // The card has gone (message 8043) or an opening failed.
  void ResetAfterSourceLoss();
  // After a job that changed the source (delete, unlock, repair): the directory read again and the
  // source opened again by its kind. After a delete the recording at `remembered` (clamped) is
  // selected, else recording 0 is positioned. False (and the window reset) when nothing is left.
  bool ReloadAfterJob(bool after_delete, int remembered);
  // Engine messages handled here: 8027 and 8043. False for any other message.
  bool HandleMessage(uint32_t msg, intptr_t lparam);

  // The recorder-card search over the drives with the password held: card present and the
  // card-needs-password flag.
  void SearchCards();

  // BrowserHost
  bool RepeatOn() const override { return m_repeat || m_window->RepeatIsOn(); }
  void SwitchRepeatOff() override;
  void JumpToRecording(int index) override;
  void PlayPositioned() override;
  void SetMapState(const char* state) override { m_window->SetMapState(state); }
  void MapCreateline() override { m_window->MapCreateline(); }

  // The Play/Pause toggle.
  void PlayPause();
  void SetRepeat(bool on) { m_repeat = on; }

  SourceSelection& Selection() { return m_selection; }
  bool SourceOpen() const { return m_source_open; }
  bool CardPresent() const { return m_card_present; }
  bool Paused() const { return m_paused; }
  int SpeedStep() const { return m_speed_step; }
  int TimeZoneValue() const { return m_timezone_value; }
  const std::vector<std::string>& DropList() const { return m_drop_list; }

 private:
  enum class Trigger { kOpenCommand, kDrop, kStartup };
  bool Open(Trigger trigger);
  bool OpenSteps(Trigger trigger);
  bool OpenWithoutDialog(const SourceDriver& drive, int number);
  void CloseCurrent();
  void ClearWindow();
  bool CheckPassword(char letter);
  bool LoadSource(char letter);
  bool ShowCardLoadFailure(int result, int count, char letter);
  // The box after files that gave no recording: why the first file that is there failed, or
  // "File not found".
  void ShowFileLoadFailure(const std::vector<std::string>& paths);
  void SetCardTimeZone(char letter);
  bool BuildGrid();
  void Box(int id, QMessageBox::Icon icon, char letter = 0);

  SourceEngine* m_engine;
  SourceWindow* m_window;
  CRecordingBrowser* m_browser;
  SourceSelection m_selection;
  std::vector<std::string> m_drop_list;
  std::string m_pending_password;  // for OpenCardDrive, taken after the window is cleared
  bool m_source_open = false;
  bool m_card_present = false;
  bool m_paused = true;
  bool m_repeat = false;
  bool m_rotation = false;
  int m_speed_step = 4;
  int m_timezone_value = -1;
};

}  // namespace trackette
