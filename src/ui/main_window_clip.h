// The main window's clip commands: mark in and mark out, the group list's context menu with
// "Export clip…", the clip dialog, and the export on a worker thread behind a modal progress
// dialog. The export reads the list with readers of its own; while it runs the progress dialog
// keeps every command that could change the list out of reach, playback is paused (the display of
// a clip reads the sensor data on the player's shared scratch reader, which playback's map and
// chart updates use too), and closing the window cancels and joins it.
#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "engine/clip_export.h"
#include "ui/clip/clip_dialog.h"

class QProgressDialog;

namespace trackette {

class ZADIZEZIri;

class MainWindowClip : public QObject {
  Q_OBJECT

 public:
  explicit MainWindowClip(ZADIZEZIri* window);
  ~MainWindowClip() override;

  // --- Marks: the start time of the shown frame (in), the end of the shown frame (out) ---
  // False when no frame is shown.
  bool MarkIn();
  bool MarkOut();
  std::optional<double> In() const { return m_in; }
  std::optional<double> Out() const { return m_out; }
  // Forgets both marks (a source was opened or reloaded).
  void ClearMarks();

  // --- Export ---
  // The group list's context menu for a point of its viewport.
  void ShowGroupMenu(const QPoint& at);
  // "Export clip…" for group-list row `row`: the dialog, then the export. False when nothing
  // started.
  bool ExportClipOfRow(int row);
  // What the dialog starts with for group-list row `row`: the marks when both are set and fit
  // the list, else the group's span.
  ClipDialogSetup SetupForRow(int row) const;
  bool Running() const { return m_worker.joinable(); }
  uint32_t FramesDone() const { return m_done.load(); }
  uint32_t FramesTotal() const { return m_total.load(); }
  QProgressDialog* Progress() const { return m_progress; }
  // The result of the last export that ended.
  const ClipResult& LastResult() const { return m_result; }
  // Cancels a running export and waits for its thread; nothing is shown. The window calls it
  // before it lets the player go.
  void CancelAndJoin();
  // Runs on the export's thread after each frame (tests hold the export at a frame with it).
  void SetFrameHook(std::function<void(uint32_t done)> hook) { m_frame_hook = std::move(hook); }

 signals:
  // An export ended (after its result was shown): true when the clip was written.
  void ExportEnded(bool written);

 private:
  void Start(const ClipRequest& request);
  void Poll();
  void Finish();
  void CloseProgress();
  void ShowMarks();
  QString ChooseFile(QWidget* parent, const QString& start) const;

  ZADIZEZIri* m_w;
  std::optional<double> m_in;
  std::optional<double> m_out;

  std::thread m_worker;
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_finished{false};
  std::atomic<uint32_t> m_done{0};
  std::atomic<uint32_t> m_total{0};
  std::function<void(uint32_t)> m_frame_hook;
  ClipRequest m_request;
  ClipResult m_result;
  bool m_written = false;
  bool m_was_playing = false;
  QTimer m_poll;
  QProgressDialog* m_progress = nullptr;
};

}  // namespace trackette
