// What every card write holds while it runs (format, unformat, settings sector, firmware, speed
// test, repair, delete, unlock): the target checked (destructive_target.h) and the card's lock
// (card_lock.h). A backup, which only reads the card, holds the lock alone.
#pragma once

#include <string>

#include "card/card_lock.h"
#include "card/destructive_target.h"
#include "platform/drive_table.h"

namespace trackette {

// Results of the card operations that a guard refuses.
constexpr int kCardTargetRefused = -20;  // not removable, mounted, or another file system
constexpr int kCardInUse = -21;          // another process (or operation) holds the card's lock

class CardWriteGuard {
 public:
  // Takes the card's lock and checks the drive as a write target; with `force` another file
  // system at its start is no reason to refuse. 0, kCardInUse or kCardTargetRefused, and then
  // Refusal() says why.
  int ForWrite(const DriveEntry& drive, const SystemView& view, bool force);
  int ForWrite(const DriveEntry& drive, bool force) {
    return ForWrite(drive, SystemView::Current(), force);
  }
  // The card's lock alone. 0 or kCardInUse.
  int ForBackup(const DriveEntry& drive);

  // The drive of a letter of the current drive table; kCardTargetRefused when there is none.
  int ForWrite(char letter, bool force);

  const std::string& Refusal() const { return m_refusal; }
  bool Held() const { return m_lock.Held(); }
  void Release() { m_lock.Release(); }

 private:
  int Refuse(int code, std::string why);

  CardLock m_lock;
  std::string m_refusal;
};

}  // namespace trackette
