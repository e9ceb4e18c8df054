// GinThread<T>: a thread whose body is supplied by the deriving class. T only tells the bases
// apart, so that one class can own several threads by deriving from GinThread<A>, GinThread<B>...;
// each base calls its own Run overload.
//
// The owner starts the thread, the body polls StopRequested(), and StopAndJoin asks it to return
// and waits for it. A deriving class must stop its threads in its own destructor: the bodies use
// the derived object, which is gone by the time this base is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <type_traits>

#include "common/ticks.h"

namespace trackette {

template <class T>
class GinThread {
 public:
  using CompletionCallback = void (*)(int32_t);

  GinThread() = default;
  GinThread(const GinThread&) = delete;
  GinThread& operator=(const GinThread&) = delete;

  virtual ~GinThread() {
    if (m_alive.load()) {
      std::fputs("Panic: ~GinThread() alive \n", stdout);
      std::fflush(stdout);
      m_stop.store(true);
    }
    // Never leave the thread running on a destroyed object.
    std::lock_guard lock(m_handle_lock);
    if (m_thread.joinable()) m_thread.join();
  }

  // Starts the thread unless it is alive and waits until the body has begun (or already ended).
  bool StartAndWait() {
    if (!Launch()) return false;
    while (m_run_state.load() == 0)
      SleepMs(10);
    return true;
  }

  // Starts the thread unless it is alive; does not wait.
  bool Start() { return Launch(); }

  // Asks a live body to return and waits until the thread has ended.
  void StopAndJoin() {
    std::lock_guard lock(m_handle_lock);
    if (!m_thread.joinable()) return;
    if (m_alive.load()) m_stop.store(true);
    m_thread.join();
  }

  bool StopRequested() const { return m_stop.load(std::memory_order_relaxed); }
  bool IsAlive() const { return m_alive.load(); }
  // 0 not yet running, 1 body running, 2 body returned.
  int32_t RunState() const { return m_run_state.load(); }

  // Called on the thread after the body returns.
  void SetCompletion(CompletionCallback callback, int32_t argument) {
    m_completion = callback;
    m_completion_arg = argument;
  }

 protected:
  virtual void Run(std::type_identity<T>) = 0;

 private:
  bool Launch() {
    std::lock_guard lock(m_handle_lock);
    if (m_alive.load()) return true;
    if (m_thread.joinable()) m_thread.join();  // the previous run has ended
    // The stop request is cleared and alive set before the thread exists, so that a stop issued
    // right after Start is neither missed nor lost.
    m_stop.store(false);
    m_run_state.store(0);
    m_alive.store(true);
    try {
      m_thread = std::thread([this] { Entry(); });
    } catch (...) {
      m_alive.store(false);
      return false;
    }
    return true;
  }

  void Entry() {
    m_run_state.store(1);
    Run(std::type_identity<T>{});
    if (m_completion != nullptr) m_completion(m_completion_arg);
    m_run_state.store(2);
    m_alive.store(false);
  }

  std::mutex m_handle_lock;  // guards m_thread between the threads that start and stop it
  std::thread m_thread;
  std::atomic<int32_t> m_run_state{0};
  std::atomic<bool> m_stop{false};
  int32_t m_completion_arg = 0;
  CompletionCallback m_completion = nullptr;
  std::atomic<bool> m_alive{false};
};

}  // namespace trackette
