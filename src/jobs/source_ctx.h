// CSourceCtx: the thread part of the job context. One job thread at a time; the job polls
// m_running at its checkpoints and ends early when it is 0.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace trackette {

class JobOwner;

class CSourceCtx {
 public:
  explicit CSourceCtx(JobOwner* owner) : m_owner(owner) {}
  virtual ~CSourceCtx();
  CSourceCtx(const CSourceCtx&) = delete;
  CSourceCtx& operator=(const CSourceCtx&) = delete;

  virtual bool Start();
  // Clears m_running and waits up to timeout_ms for the job thread, then forgets it.
  virtual void Stop(int timeout_ms);
  virtual int Run() = 0;
  // Sleeps in 10 ms steps until ms have passed or m_running is 0.
  virtual void Wait(int ms);

  bool HasThreadHandle() const { return m_has_handle.load(); }
  // True while a job thread has not yet returned from Run.
  bool Busy();

 protected:
  // Sets m_running and starts Run on a new thread; false when no thread could be made.
  bool CreateJobThread();
  // Clears m_running; from another thread waits up to timeout_ms (logging a timeout, then waiting
  // on, since the thread still uses this object) and joins; from the job thread itself only
  // forgets the handle.
  void ReleaseJobThread(int timeout_ms);
  // For destructors: waits for any job thread, including one that forgot its handle.
  void WaitForJobThreadEnd();
  bool OnJobThread() const;

  std::atomic<int32_t> m_running{0};
  JobOwner* m_owner;

 private:
  std::thread m_thread;
  std::atomic<bool> m_has_handle{false};
  std::atomic<std::thread::id> m_thread_id{};
  std::mutex m_done_mutex;
  std::condition_variable m_done_cv;
  bool m_busy = false;
};

}  // namespace trackette
