/*
 * Implements GinMutex over an auto-reset event that starts signalled, so the first Lock passes and
 * later ones wait until an Unlock sets it again.
 */
#include "common/gin_mutex.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace trackette {

GinMutex::GinMutex(const char* name) {
  if (name != nullptr) std::strncpy(m_name, name, sizeof m_name - 1);
  m_event.reset(new (std::nothrow) AutoResetEvent(true));
  if (!m_event) std::fputs("mutex init error \n", stdout);
}

GinMutex::~GinMutex() = default;

void GinMutex::Lock() {
  // The hold count changes before the event is checked, so it also counts calls that fail to lock.
  m_hold.fetch_add(1, std::memory_order_relaxed);
  if (!m_event) {
    std::fputs("mutex lock error \n", stdout);
    return;
  }
  try {
    m_event->Wait();
  } catch (const std::exception&) {
    std::fputs("mutex lock error \n", stdout);
  }
}

void GinMutex::Unlock() {
  m_hold.fetch_sub(1, std::memory_order_relaxed);
  if (!m_event) {
    std::fputs("mutex unlock error \n", stdout);
    return;
  }
  try {
    m_event->Set();
  } catch (const std::exception&) {
    std::fputs("mutex unlock error \n", stdout);
  }
}

}  // namespace trackette
