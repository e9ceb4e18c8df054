// Command-line handling of a DRIVE argument shared by the card commands.
#pragma once

#include <string>

namespace trackette::cli {

// A DRIVE that is neither a number nor a letter names a card image or a device: it joins the
// drive table.
inline bool NamesAPath(const std::string& drive) {
  if (drive.size() == 1) return false;
  return !(drive.size() == 2 && drive[1] == ':');
}

}  // namespace trackette::cli
