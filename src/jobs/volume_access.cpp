/*
 * Finds the card volume in the current drive table and opens it read-only. For a block device it
 * also syncs the device and drops the kernel's buffer cache for it. The descriptor stays open
 * until Close.
 */
#include "jobs/volume_access.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "common/trace.h"
#include "platform/drive_table.h"

namespace trackette {

namespace {

const DriveEntry* FindVolume(const DriveTable& table, const std::string& path) {
  std::string text = path;
  if (text.rfind("\\\\.\\", 0) == 0) text = text.substr(4);
  if (text.size() == 2 && text[1] == ':') return table.ByLetter(text[0]);
  if (text.empty()) return nullptr;
  return table.ByPath(text);
}

}  // namespace

bool VolumeHandle::Dismount(const std::string& volume_path) {
  Close();
  const auto table = CurrentDriveTable();
  const DriveEntry* entry = table ? FindVolume(*table, volume_path) : nullptr;
  if (entry == nullptr) {
    Trace("fileHandle == INVALID_HANDLE_VALUE\n");
    return false;
  }
  m_fd = UniqueFd(::open(entry->path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!m_fd.Valid()) {
    Trace("fileHandle == INVALID_HANDLE_VALUE\n");
    return false;
  }
  struct stat st {};
  // Image files skip the sync and cache drop. A failed BLKFLSBUF is only logged, and Dismount
  // still returns true.
  if (::fstat(m_fd.Get(), &st) == 0 && S_ISBLK(st.st_mode)) {
    // Written data reach the card and the system forgets its cached blocks of it.
    ::fsync(m_fd.Get());
    if (::ioctl(m_fd.Get(), BLKFLSBUF, 0) != 0) Trace("Dismount: BLKFLSBUF failed \n");
  }
  return true;
}

}  // namespace trackette
