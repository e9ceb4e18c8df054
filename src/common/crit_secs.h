// CCritSecs: a critical section held by a class that derives from it. The section is recursive:
// the owning thread may enter it again.
#pragma once

#include <mutex>

namespace trackette {

class CCritSecs {
 public:
  CCritSecs() = default;
  virtual ~CCritSecs() = default;
  CCritSecs(const CCritSecs&) = delete;
  CCritSecs& operator=(const CCritSecs&) = delete;

  void Enter() const { m_section.lock(); }
  void Leave() const { m_section.unlock(); }
  // Enters only when no other thread holds the section; true when entered.
  bool TryEnter() const { return m_section.try_lock(); }

 private:
  mutable std::recursive_mutex m_section;
};

// Holds a CCritSecs for a scope.
class CritSecLock {
 public:
  explicit CritSecLock(const CCritSecs& section) : m_section(section) { m_section.Enter(); }
  ~CritSecLock() { m_section.Leave(); }
  CritSecLock(const CritSecLock&) = delete;
  CritSecLock& operator=(const CritSecLock&) = delete;

 private:
  const CCritSecs& m_section;
};

}  // namespace trackette
