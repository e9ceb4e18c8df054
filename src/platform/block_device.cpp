/*
 * Linux drive access: opens drives and plain files, reports their size, parses mountinfo, and
 * unmounts a drive before raw access. DismountDrive ties these together. It takes the device and
 * partition numbers from sysfs, parses the mountinfo file, and unmounts every mount whose major
 * and minor numbers match one of them.
 */
#include "platform/block_device.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>

#include "common/trace.h"
#include "platform/sysfs.h"
#include "platform/udisks2_device.h"

namespace trackette {
namespace fs = std::filesystem;

UniqueFd OpenDrive(const DriveEntry& drive, bool write, int* error) {
  const int flags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  UniqueFd fd(::open(drive.path.c_str(), flags));
  if (fd.Valid()) return fd;
  // errno is saved before the UDisks2 attempt, so the caller sees the error of the first open, not
  // of the fallback.
  const int open_error = errno;
  // A desktop user may lack the rights to a card reader: UDisks2 may open it for them.
  if (drive.kind == DriveKind::kDevice && IsAccessDenied(open_error)) {
    std::string refusal;
    fd = OpenDeviceThroughUDisks2(drive.path, write, UDisks2BusAddress(), &refusal);
    if (fd.Valid()) return fd;
    TRACE_DEBUG("OpenDrive() - UDisks2 did not open %s: %s\n", drive.path.c_str(), refusal.c_str());
  }
  if (error != nullptr) *error = open_error;
  return fd;
}

UniqueFd OpenPlainFile(const fs::path& path, bool write, int* error) {
  // Opening to write creates a missing file with mode 0644 and does not truncate an existing one.
  const int flags = write ? (O_RDWR | O_CREAT | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC);
  UniqueFd fd(::open(path.c_str(), flags, 0644));
  if (!fd.Valid() && error != nullptr) *error = errno;
  return fd;
}

bool QueryDeviceSize(int fd, uint64_t* size, int* error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    if (error != nullptr) *error = errno;
    return false;
  }
  // Block devices give their size through BLKGETSIZE64 and regular files, such as card images,
  // through st_size. Anything else fails with ENOTBLK.
  if (S_ISBLK(st.st_mode)) {
    uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
      if (error != nullptr) *error = errno;
      return false;
    }
    *size = bytes;
    return true;
  }
  if (S_ISREG(st.st_mode)) {
    *size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  if (error != nullptr) *error = ENOTBLK;
  return false;
}

bool IsAccessDenied(int error) {
  return error == EACCES || error == EPERM;
}

bool VolumeDeviceNumber(const DriveTable& table, char letter, int* drive, int* partition) {
  const DriveEntry* entry = table.ByLetter(letter);
  if (entry == nullptr) return false;
  *drive = entry->number;
  *partition = 0;
  return true;
}

namespace {

// Mount points escape blanks, tabs, newlines and backslashes as three octal digits.
std::string UnescapeMountField(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs three chars after the backslash, all octal digits; "\040" becomes a blank.
    // Any other backslash is copied as it is.
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string digits = text.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::vector<MountRecord> ParseMountInfo(const std::string& text) {
  std::vector<MountRecord> mounts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, mount_point;
    // Fields in order are mount id, parent id, major:minor, root and mount point. Shorter lines,
    // or a bad number pair, are skipped.
    if (!(fields >> id >> parent >> numbers >> root >> mount_point)) continue;
    MountRecord m;
    if (!sysfs::ParseDevNumber(numbers, &m.major, &m.minor)) continue;
    m.mount_point = UnescapeMountField(mount_point);
    // Optional fields end at "-"; the file system type and the source follow.
    std::string field;
    while (fields >> field && field != "-") {
    }
    // A line with no "-" separator is still kept, with an empty fs_type and source.
    if (field == "-" && fields >> m.fs_type >> field) m.source = UnescapeMountField(field);
    mounts.push_back(std::move(m));
  }
  return mounts;
}

std::vector<std::pair<unsigned, unsigned>> DeviceAndPartitionNumbers(const fs::path& sysfs_root,
                                                                     const std::string& name) {
  return sysfs::StackNumbers(sysfs_root, name);
}

bool DismountDrive(const DriveTable& table, const DriveEntry& drive, int* error) {
  // Image files need no unmount and count as done.
  if (drive.kind == DriveKind::kImageFile) return true;
  const DriveScanOptions& options = table.Options();
  const auto numbers = DeviceAndPartitionNumbers(options.sysfs_root, drive.sysfs_name);
  std::string text;
  // An unreadable mountinfo yields no mounts, so nothing is unmounted and the call succeeds.
  if (std::FILE* f = std::fopen(options.mountinfo.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      text.append(buffer, n);
    std::fclose(f);
  }
  const auto mounts = ParseMountInfo(text);
  // Later lines are mounted on top of earlier ones: remove them first.
  for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
    const bool ours = std::any_of(numbers.begin(), numbers.end(), [&](const auto& n) {
      return n.first == it->major && n.second == it->minor;
    });
    if (!ours) continue;
    // EINVAL and ENOENT are ignored, as for a mount already gone. Any other error stops the loop
    // and is returned.
    if (::umount2(it->mount_point.c_str(), 0) != 0 && errno != EINVAL && errno != ENOENT) {
      if (error != nullptr) *error = errno;
      return false;
    }
  }
  return true;
}

}  // namespace trackette
