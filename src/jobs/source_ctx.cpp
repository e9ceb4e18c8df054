/*
 * Runs at most one job thread at a time. CreateJobThread reaps an earlier thread, sets m_busy and
 * m_running, then starts Run; the thread clears m_busy under m_done_mutex and wakes waiters when
 * Run returns. ReleaseJobThread and WaitForJobThreadEnd wait on that condition before joining.
 * Both treat a call from the job thread itself apart, since a thread cannot join itself.
 */
#include "jobs/source_ctx.h"

#include <chrono>

#include "common/ticks.h"
#include "common/trace.h"

namespace trackette {

CSourceCtx::~CSourceCtx() {
  m_running.store(0);
  WaitForJobThreadEnd();
}

bool CSourceCtx::Start() {
  return CreateJobThread();
}

void CSourceCtx::Stop(int timeout_ms) {
  ReleaseJobThread(timeout_ms);
}

void CSourceCtx::Wait(int ms) {
  const uint64_t start = GetTickMs();
  // Returns at once when m_running is already 0.
  while (m_running.load() != 0 && GetTickMs() - start < static_cast<uint64_t>(ms))
    SleepMs(10);
}

bool CSourceCtx::Busy() {
  std::lock_guard lock(m_done_mutex);
  return m_busy;
}

bool CSourceCtx::OnJobThread() const {
  return m_thread_id.load() == std::this_thread::get_id();
}

bool CSourceCtx::CreateJobThread() {
  // A finished thread whose handle was kept is reaped before the next one starts.
  WaitForJobThreadEnd();
  {
    std::lock_guard lock(m_done_mutex);
    // m_busy is set before the thread exists, so a Busy call or a wait made right after start sees
    // the job as running.
    m_busy = true;
  }
  m_running.store(1);
  try {
    m_thread = std::thread([this] {
      m_thread_id.store(std::this_thread::get_id());
      Run();
      m_thread_id.store(std::thread::id{});
      std::lock_guard lock(m_done_mutex);
      m_busy = false;
      m_done_cv.notify_all();
    });
  } catch (...) {
    // When std::thread throws, the flags go back to idle so no waiter blocks on a thread that
    // never ran.
    m_running.store(0);
    std::lock_guard lock(m_done_mutex);
    m_busy = false;
    return false;
  }
  m_has_handle.store(true);
  return true;
}

void CSourceCtx::ReleaseJobThread(int timeout_ms) {
  m_running.store(0);
  if (OnJobThread()) {
    // The job thread cannot wait for itself: it ends at its next checkpoint.
    if (m_thread.joinable()) m_thread.detach();
    m_has_handle.store(false);
    return;
  }
  {
    std::unique_lock lock(m_done_mutex);
    // A negative timeout counts as zero.
    if (!m_done_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms),
                            [this] { return !m_busy; })) {
      Trace("<ASSERT>: someone thread death waiting...\n");
      m_done_cv.wait(lock, [this] { return !m_busy; });
    }
  }
  if (m_thread.joinable()) m_thread.join();
  m_has_handle.store(false);
}

void CSourceCtx::WaitForJobThreadEnd() {
  if (OnJobThread()) return;
  {
    std::unique_lock lock(m_done_mutex);
    m_done_cv.wait(lock, [this] { return !m_busy; });
  }
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace trackette
