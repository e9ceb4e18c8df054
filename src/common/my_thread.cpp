/*
 * Implements CMyThread: Start reaps any earlier thread, clears the done flag and launches Run in a
 * wrapper that marks done under the mutex; Stop clears the running flag, waits for done up to the
 * timeout, then joins anyway.
 */
#include "common/my_thread.h"

#include <chrono>

#include "common/ticks.h"
#include "common/trace.h"

namespace trackette {

CMyThread::~CMyThread() {
  m_running.store(false);
  Join();
}

bool CMyThread::Start() {
  Join();
  {
    std::lock_guard lock(m_mutex);
    m_done = false;
  }
  m_running.store(true);
  try {
    m_thread = std::thread([this] {
      Run();
      std::lock_guard lock(m_mutex);
      m_done = true;
      m_done_cv.notify_all();
    });
  } catch (...) {
    m_running.store(false);
    std::lock_guard lock(m_mutex);
    m_done = true;
    return false;
  }
  return true;
}

void CMyThread::Stop(uint32_t timeout_ms) {
  m_running.store(false);
  if (!m_thread.joinable()) return;
  {
    std::unique_lock lock(m_mutex);
    if (!m_done_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [this] { return m_done; })) {
      Trace("<ASSERT>: someone thread death waiting...\n");
    }
  }
  Join();
}

void CMyThread::WaitIdle(uint32_t timeout_ms) {
  const uint64_t start = GetTickMs();
  // Returns once the running flag drops or timeout_ms has passed; subtracting ticks is sound
  // because the clock is monotonic.
  while (m_running.load() && GetTickMs() - start < timeout_ms)
    SleepMs(10);
}

void CMyThread::Join() {
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace trackette
