/*
 * Joins the card's lock to the target check. Each entry point clears the last refusal and takes
 * the lock. On any refusal, Refuse releases the lock again and records why, so the guard holds the
 * lock only after it returns 0.
 */
#include "card/card_write_guard.h"

#include "common/trace.h"

namespace trackette {

int CardWriteGuard::Refuse(int code, std::string why) {
  m_lock.Release();
  m_refusal = std::move(why);
  Trace("CardWriteGuard - %s \n", m_refusal.c_str());
  return code;
}

int CardWriteGuard::ForWrite(const DriveEntry& drive, const SystemView& view, bool force) {
  m_refusal.clear();
  std::string why;
  const CardLock::Result lock = m_lock.Take(drive, &why);
  if (lock != CardLock::Result::kTaken)
    return Refuse(lock == CardLock::Result::kBusy ? kCardInUse : kCardTargetRefused, why);
  const TargetCheck check = CheckDestructiveTarget(drive, view, force);
  // The target check runs while the lock is already held, and a refusal here releases it.
  if (!check.Allowed()) return Refuse(kCardTargetRefused, check.reason);
  return 0;
}

int CardWriteGuard::ForBackup(const DriveEntry& drive) {
  m_refusal.clear();
  std::string why;
  const CardLock::Result lock = m_lock.Take(drive, &why);
  if (lock == CardLock::Result::kBusy) return Refuse(kCardInUse, why);
  // A card that cannot be opened fails in the backup itself.
  return 0;
}

int CardWriteGuard::ForWrite(char letter, bool force) {
  const auto table = CurrentDriveTable();
  const DriveEntry* drive = table->ByLetter(letter);
  if (drive == nullptr)
    return Refuse(kCardTargetRefused, std::string("no drive ") + letter + ": in the drive table");
  // Goes through the two-argument ForWrite, which uses SystemView::Current().
  return ForWrite(*drive, force);
}

}  // namespace trackette
