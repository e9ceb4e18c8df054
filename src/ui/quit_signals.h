// Ending the desktop program cleanly on SIGTERM, SIGINT and SIGHUP (logout, Ctrl-C, scripts): the
// signals are blocked in every thread and read from a signalfd on the window's thread, so no code
// runs inside a signal handler. A signal closes what is open and then the main window, whose
// closing stops the engine and writes the settings.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;
class QWidget;

namespace trackette {

class QuitOnSignals : public QObject {
  Q_OBJECT
 public:
  // Blocks the three signals in the calling thread and so in every thread it starts later. Call
  // it first in main, before any thread exists. False when the signals could not be blocked.
  static bool BlockQuitSignals();

  // Watches for the blocked signals; `window` is closed when one arrives.
  explicit QuitOnSignals(QWidget* window);
  ~QuitOnSignals() override;
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

  bool Watching() const { return m_fd >= 0; }
  // The last signal received (0 for none).
  int Received() const { return m_received; }

 private:
  void OnReadable();
  void CloseWhenUnwound();

  QWidget* m_window;
  int m_fd = -1;
  int m_received = 0;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace trackette
