// The card volume a job dismounts before it writes to the card: the program names it by its path
// (a device or card image of the drive table, or "\\.\X:" / "X:" by letter). Nothing outside the
// drive table is ever opened.
#pragma once

#include <string>

#include "platform/unique_fd.h"

namespace trackette {

class VolumeHandle {
 public:
  // Opens the volume for reading and asks the system to drop its cached view of it. False when the
  // path names no drive of the table or cannot be opened.
  bool Dismount(const std::string& volume_path);
  void Close() { m_fd.Reset(); }
  bool IsOpen() const { return m_fd.Valid(); }

 private:
  UniqueFd m_fd;
};

}  // namespace trackette
