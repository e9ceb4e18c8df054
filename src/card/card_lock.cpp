/*
 * Takes and queries the card's flock. Take opens the card either by path or as a drive of the
 * table, and Lock then tries LOCK_EX without waiting. The descriptor is kept in m_fd only on
 * success, so the lock lasts as long as m_fd holds it. On contention HolderOf names the holder
 * from /proc/locks by matching the file's device and inode; CardLockHolder runs the same probe and
 * keeps nothing.
 */
#include "card/card_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/block_device.h"
#include "platform/sysfs.h"

namespace trackette {

namespace {

// The process holding a flock on the file of `fd`, from /proc/locks (device numbers in hex).
std::string HolderOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "another process";
  char key[64];
  // Builds the key in the form /proc/locks uses: device numbers in two-digit hex, inode in
  // decimal, so device 8,16 with inode 12345 gives "08:10:12345".
  std::snprintf(key, sizeof key, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string id, kind, mode, access, pid, file;
    if (!(fields >> id >> kind)) continue;
    if (kind == "->") fields >> kind;  // a waiter
    if (!(fields >> mode >> access >> pid >> file)) continue;
    // Only FLOCK lines count, so POSIX locks on the same file are skipped, and the first matching
    // line names the holder.
    if (kind != "FLOCK" || file != key) continue;
    const std::string name = sysfs::ReadValue("/proc/" + pid + "/comm");
    return "process " + pid + (name.empty() ? "" : " (" + name + ")");
  }
  return "another process";
}

}  // namespace

CardLock::Result CardLock::Take(const std::filesystem::path& path, std::string* why) {
  // Dropping any earlier lock first means a failed Take leaves the object holding nothing.
  Release();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) {
    if (why != nullptr) *why = "cannot open " + path.string() + ": " + std::strerror(errno);
    return Result::kFailed;
  }
  return Lock(std::move(fd), path, why);
}

CardLock::Result CardLock::Take(const DriveEntry& drive, std::string* why) {
  Release();
  int error = 0;
  UniqueFd fd = OpenDrive(drive, false, &error);
  if (!fd.Valid()) {
    if (why != nullptr) *why = "cannot open " + drive.path.string() + ": " + std::strerror(error);
    return Result::kFailed;
  }
  return Lock(std::move(fd), drive.path, why);
}

CardLock::Result CardLock::Lock(UniqueFd fd, const std::filesystem::path& path, std::string* why) {
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      if (why != nullptr)
        *why = path.string() + " is in use by " + HolderOf(fd.Get()) +
               "; try again when it has finished";
      return Result::kBusy;
    }
    if (why != nullptr) *why = "cannot lock " + path.string() + ": " + std::strerror(error);
    return Result::kFailed;
  }
  // The descriptor moves into m_fd only after flock succeeded; on the early returns fd closes as
  // it goes out of scope, and nothing stays locked.
  m_fd = std::move(fd);
  return Result::kTaken;
}

std::string CardLockHolder(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return {};
  // Getting the lock means nobody held it, and closing fd at return drops it again; any error
  // other than EWOULDBLOCK also gives empty.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) return {};
  return errno == EWOULDBLOCK ? HolderOf(fd.Get()) : std::string();
}

}  // namespace trackette
