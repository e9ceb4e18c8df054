/*
 * Implements the auto-reset event with one mutex-guarded flag and a condition variable: Set raises
 * the flag and wakes one waiter, and a successful Wait or WaitFor lowers it again under the same
 * lock, so each Set releases at most one wait.
 */
#include "common/auto_reset_event.h"

#include <chrono>

namespace trackette {

void AutoResetEvent::Set() {
  {
    std::lock_guard lock(m_mutex);
    m_signalled = true;
  }
  m_cv.notify_one();
}

void AutoResetEvent::Reset() {
  std::lock_guard lock(m_mutex);
  m_signalled = false;
}

void AutoResetEvent::Wait() {
  std::unique_lock lock(m_mutex);
  m_cv.wait(lock, [this] { return m_signalled; });
  m_signalled = false;
}

bool AutoResetEvent::WaitFor(uint32_t timeout_ms) {
  std::unique_lock lock(m_mutex);
  if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return m_signalled; })) {
    return false;
  }
  m_signalled = false;
  return true;
}

bool AutoResetEvent::IsSignalled() {
  std::lock_guard lock(m_mutex);
  return m_signalled;
}

}  // namespace trackette
