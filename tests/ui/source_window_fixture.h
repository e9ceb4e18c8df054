// A stand-in for the main window around the real player facade: the recording grid, the group
// list, the browser and the opener, with the message boxes, UI states and dialog runs recorded and
// the engine messages pumped from a queue.
#pragma once

#include <QApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/message_sink.h"
#include "engine/kv.h"
#include "platform/sound_device.h"
#include "platform/video_target.h"
#include "ui/grid/grid_widgets.h"
#include "ui/grid/recording_browser.h"
#include "ui/source/source_dialog.h"
#include "ui/source/source_engine.h"
#include "ui/source/source_opener.h"

namespace trackette::test {

// Dialog services over the drive table and the facade, with no file dialogs.
class ScriptedDialogServices : public SourceDialogServices {
 public:
  // Left empty, Drives falls back to the current drive table's entries.
  std::vector<DriveEntry> drives;  // empty: the drive table's
  std::string folder;
  std::string chosen_file;
  std::string chosen_folder;
  // When false, WriteFolderPath leaves folder unchanged and reports failure.
  bool write_ok = true;
  // Any value other than -2 is returned by DeviceNumber in place of the drive's own number.
  int device_number_override = -2;  // -2: the real one
  std::vector<int> messages;
  // Every text passed to SetSource, recorded before it is forwarded to the facade.
  std::vector<std::string> sources_set;
  int closes = 0;

  std::vector<DriveEntry> Drives() override {
    return drives.empty() ? CurrentDriveTable()->Entries() : drives;
  }
  std::string ReadFolderPath() override { return folder; }
  bool WriteFolderPath(const std::string& path) override {
    if (write_ok) folder = path;
    return write_ok;
  }
  std::string ChooseFile(QWidget*) override { return chosen_file; }
  std::string ChooseFolder(QWidget*, const QString&, const std::string&) override {
    return chosen_folder;
  }
  void ShowMessage(QWidget*, int id, QMessageBox::Icon) override { messages.push_back(id); }
  int DeviceNumber(const DriveEntry& drive) override {
    return device_number_override != -2 ? device_number_override : drive.number;
  }
  void CloseSource() override {
    ++closes;
    // Closes the real player only when one is current; closes counts every call either way.
    if (MediaPlayCtrl* player = kv::CurrentPlayer()) kv::Close(player);
  }
  void SetSource(const std::string& text) override {
    sources_set.push_back(text);
    if (KVCtrl* facade = kv::CurrentFacade()) kv::SetSource(facade, text);
  }
};

// Implements the window interface for the opener by recording boxes, button states, Open
// enablement and map states in public fields instead of drawing them, while running the real
// facade, browser and opener.
class TestSourceWindow : public SourceWindow {
 public:
  struct Box {
    int id;
    QString text;
  };

  // With `engine` null, the real facade's engine is used.
  explicit TestSourceWindow(std::unique_ptr<SourceEngine> engine = nullptr) {
    // The facade posts its notifications into sink, which Pump and the drain methods read; video
    // goes to a headless target and sound to a null device.
    m_facade = kv::CreatePlayer();
    kv::SetNotifyWindow(m_facade, &sink, 0);
    kv::SetVideoWindows(m_facade, &m_video, nullptr);
    kv::SetSoundDevice(m_facade, std::make_unique<NullSoundDevice>());
    m_player = kv::GetMediaPlayer(m_facade);
    // An injected engine replaces only the engine: the facade and player are still created,
    // because the destructor releases them either way.
    m_engine = engine != nullptr ? std::move(engine) : MakeFacadeSourceEngine(m_facade, m_player);
    grid.resize(320, 24 * 10 + 23);
    list.resize(640, 200);
    grid.show();
    list.show();
    browser = std::make_unique<CRecordingBrowser>(&grid, &list, nullptr);
    // The opener gets the browser and the browser then gets the opener as host, so the opener has
    // to exist before SetHost.
    opener = std::make_unique<CSourceOpener>(m_engine.get(), this, browser.get());
    browser->SetHost(opener.get());
  }

  ~TestSourceWindow() override {
    // Reset in the body because m_engine, declared later, is destroyed before these members;
    // resetting here keeps the opener and browser from outliving the engine they point to.
    opener.reset();
    browser.reset();
    kv::CloseCard();
    kv::ReleaseMediaPlayer(m_player);
    kv::DestroyPlayer(m_facade);
    // Messages still queued after the facade is gone are drained so that GPS payloads get freed
    // before the sink closes.
    DrainAll();
    sink.Close();
  }

  // SourceWindow
  bool RunSourceDialog(SourceSelection* selection) override {
    ++dialog_runs;
    CSourcegetDlg dialog(selection, &services);
    // Read before the script runs, so it records the dialog's state as it opened, not as the
    // script leaves it.
    password_enabled = dialog.PasswordEdit()->isEnabled();
    if (dialog_script) dialog_script(dialog);
    return dialog.result() == QDialog::Accepted;
  }
  void ShowBox(int id, const QString& text, QMessageBox::Icon) override {
    boxes.push_back({id, text});
  }
  void SetButtonState(int state) override { ui_state = state; }
  void EnableOpen(bool enable) override { open_enabled = enable; }
  void SetMapState(const char* state) override { map_states.push_back(state); }
  // Discards every queued message but counts only the current-entry ones: two queued notices leave
  // dropped_8027 at 2.
  void DrainMessagesDropping8027() override {
    while (auto m = sink.TryTake()) {
      if (m->msg == kMsgCurrentEntry) ++dropped_8027;
      Free(*m);
    }
  }

  // Takes engine messages for up to `timeout`, handing 8027 and 8043 to the opener, until `done`
  // says so for a handled message.
  bool Pump(std::chrono::milliseconds timeout, const std::function<bool(const Message&)>& done) {
    // Each wait for a message lasts at most 20 ms, so Qt events are processed and the deadline
    // rechecked at least that often; the result is false on timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      QApplication::processEvents();
      auto m = sink.TakeFor(std::chrono::milliseconds(20));
      if (!m) continue;
      opener->HandleMessage(m->msg, m->lparam);
      const bool finished = done(*m);
      // Freed only after done has seen the message, so done may read a GPS payload.
      Free(*m);
      if (finished) return true;
    }
    return false;
  }

  void DrainAll() {
    while (auto m = sink.TryTake())
      Free(*m);
  }

  // Only GPS messages own a heap payload in lparam; all other messages are left as they are.
  static void Free(const Message& m) {
    if (m.msg == kMsgGps) delete reinterpret_cast<_GpsValEntry*>(m.lparam);
  }

  std::vector<std::string> GridLabels() const {
    std::vector<std::string> labels;
    // Row 0 is skipped, and missing or empty first-column cells are not reported.
    for (int r = 1; r < grid.rowCount(); ++r) {
      const QTableWidgetItem* cell = grid.item(r, 0);
      if (cell != nullptr && !cell->text().isEmpty()) labels.push_back(cell->text().toStdString());
    }
    return labels;
  }

  std::vector<int> BoxIds() const {
    std::vector<int> ids;
    for (const Box& b : boxes)
      ids.push_back(b.id);
    return ids;
  }

  MediaPlayCtrl* Player() const { return m_player; }
  KVCtrl* Facade() const { return m_facade; }

  QueueMessageSink sink;
  CRecordingGrid grid;
  CGroupList list;
  std::unique_ptr<CRecordingBrowser> browser;
  std::unique_ptr<CSourceOpener> opener;
  ScriptedDialogServices services;
  std::function<void(CSourcegetDlg&)> dialog_script;
  std::vector<Box> boxes;
  std::vector<std::string> map_states;
  // -1 until the opener calls SetButtonState.
  int ui_state = -1;
  bool open_enabled = false;
  bool password_enabled = false;
  int dialog_runs = 0;
  int dropped_8027 = 0;

 private:
  // The facade renders into this target and is destroyed in the destructor body, before any
  // member, so the target outlives it.
  HeadlessVideoTarget m_video;
  KVCtrl* m_facade = nullptr;
  MediaPlayCtrl* m_player = nullptr;
  std::unique_ptr<SourceEngine> m_engine;
};

}  // namespace trackette::test
