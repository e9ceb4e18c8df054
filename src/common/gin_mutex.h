// GinMutex: the engine's mutual-exclusion lock, an auto-reset event created signalled. Lock waits
// for the event (and so takes it), Unlock sets it again. Failures are written to standard output
// and the operation goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/auto_reset_event.h"

namespace trackette {

class GinMutex {
 public:
  explicit GinMutex(const char* name = "");
  ~GinMutex();
  GinMutex(const GinMutex&) = delete;
  GinMutex& operator=(const GinMutex&) = delete;

  void Lock();
  void Unlock();

  const char* Name() const { return m_name; }
  // Locks minus unlocks so far; informational.
  int32_t HoldCount() const { return m_hold.load(std::memory_order_relaxed); }

 private:
  std::unique_ptr<AutoResetEvent> m_event;
  char m_name[65] = {};
  std::atomic<int32_t> m_hold{0};
};

// Holds a GinMutex for a scope.
class GinLock {
 public:
  explicit GinLock(GinMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
  ~GinLock() { m_mutex.Unlock(); }
  GinLock(const GinLock&) = delete;
  GinLock& operator=(const GinLock&) = delete;

 private:
  GinMutex& m_mutex;
};

}  // namespace trackette
