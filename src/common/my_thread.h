// CMyThread: a simple worker base. Start runs Run() on a new thread with the running flag set;
// bodies poll IsRunning(). Stop clears the flag and waits for the thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace trackette {

class CMyThread {
 public:
  CMyThread() = default;
  CMyThread(const CMyThread&) = delete;
  CMyThread& operator=(const CMyThread&) = delete;
  // A deriving class stops its thread in its own destructor; this one only reaps it.
  virtual ~CMyThread();

  virtual bool Start();
  // Clears the running flag and waits up to timeout_ms for the thread; on a timeout it traces
  // "<ASSERT>: someone thread death waiting...\n" and then waits on, since the body still uses this
  // object.
  virtual void Stop(uint32_t timeout_ms);
  virtual int Run() = 0;
  // Sleeps in 10 ms steps while the running flag is set, at most timeout_ms.
  virtual void WaitIdle(uint32_t timeout_ms);

  bool IsRunning() const { return m_running.load(); }

 protected:
  std::atomic<bool> m_running{false};

 private:
  void Join();

  std::mutex m_mutex;
  std::condition_variable m_done_cv;
  bool m_done = true;
  std::thread m_thread;
};

}  // namespace trackette
