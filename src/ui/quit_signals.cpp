#include "ui/quit_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <csignal>

#include "common/trace.h"

namespace trackette {

namespace {

sigset_t QuitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

bool QuitOnSignals::BlockQuitSignals() {
  const sigset_t set = QuitSignals();
  return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

QuitOnSignals::QuitOnSignals(QWidget* window) : m_window(window) {
  const sigset_t set = QuitSignals();
  m_fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (m_fd < 0) {
    Trace("QuitOnSignals: signalfd failed\n");
    return;
  }
  m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, &QuitOnSignals::OnReadable);
}

QuitOnSignals::~QuitOnSignals() {
  m_notifier.reset();
  if (m_fd >= 0) ::close(m_fd);
}

void QuitOnSignals::OnReadable() {
  signalfd_siginfo info{};
  bool any = false;
  while (::read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    m_received = static_cast<int>(info.ssi_signo);
    any = true;
  }
  if (!any) return;
  Trace("QuitOnSignals: signal %d, the program ends\n", m_received);
  CloseWhenUnwound();
}

void QuitOnSignals::CloseWhenUnwound() {
  // A dialog, box or menu runs its own event loop inside some command; it is closed as its close
  // box would, and the window closes only once that command has returned to the main loop, so
  // that nothing it still uses is released under it.
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }
  if (QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget() != nullptr ||
      QApplication::activePopupWidget() != nullptr) {
    QTimer::singleShot(20, this, &QuitOnSignals::CloseWhenUnwound);
    return;
  }
  if (m_window != nullptr) m_window->close();
  QCoreApplication::quit();
}

}  // namespace trackette
