// An auto-reset event: Set releases exactly one waiter (or the next one to wait) and the event
// clears itself when a wait returns.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace trackette {

class AutoResetEvent {
 public:
  explicit AutoResetEvent(bool signalled = false) : m_signalled(signalled) {}
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  void Set();
  void Reset();
  // Waits until signalled and consumes the signal.
  void Wait();
  // Like Wait, giving up after timeout_ms; true when the signal was consumed.
  bool WaitFor(uint32_t timeout_ms);
  bool IsSignalled();

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_signalled;
};

}  // namespace trackette
