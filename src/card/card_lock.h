// The card's advisory lock: every card write and every backup holds it, so that two processes
// (or two operations of one process) never act on one card at once. It is flock(LOCK_EX) on a
// descriptor of the device or image file of its own, taken without waiting.
#pragma once

#include <filesystem>
#include <string>

#include "platform/drive_table.h"
#include "platform/unique_fd.h"

namespace trackette {

class CardLock {
 public:
  CardLock() = default;
  CardLock(CardLock&&) = default;
  CardLock& operator=(CardLock&&) = default;
  CardLock(const CardLock&) = delete;
  CardLock& operator=(const CardLock&) = delete;

  enum class Result { kTaken, kBusy, kFailed };
  // Takes the lock of the card at `path`: kBusy when someone else holds it, kFailed when the card
  // cannot be opened or locked; *why then says so ("/dev/sdb is in use by process 4242
  // (trackette-cli); try again when it has finished").
  Result Take(const std::filesystem::path& path, std::string* why);
  // The same for a drive of the table, opened as the card reader opens it (through UDisks2 where
  // the user lacks the rights to the device).
  Result Take(const DriveEntry& drive, std::string* why);
  void Release() { m_fd.Reset(); }
  bool Held() const { return m_fd.Valid(); }

 private:
  // Takes the lock on an open card.
  Result Lock(UniqueFd fd, const std::filesystem::path& path, std::string* why);

  UniqueFd m_fd;
};

// Who holds the lock of the card at `path`: "process 4242 (trackette-cli)", "another process",
// or empty when nobody does. Takes and drops the lock to find out.
std::string CardLockHolder(const std::filesystem::path& path);

}  // namespace trackette
