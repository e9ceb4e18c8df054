// The checks before anything writes to a card: a format, an unformat, the settings sector, a
// firmware slot, the speed test's round trip, and the group jobs' repairs, deletions and unlocks.
// A target is refused when it is a block device that is not removable (unless the user named it
// as a card), when any mount uses it (the device, a partition or device stacked on it, or for an
// image file a loop device backed by it), and when its first sectors hold a file system other
// than FAT12/16/32, exFAT or the recorder's layout (unless the caller forces it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/drive_table.h"

namespace trackette {

// What the checks look at besides the target itself; tests give fixtures.
struct SystemView {
  std::string mountinfo;                      // the text of /proc/self/mountinfo
  std::filesystem::path sysfs_root = "/sys";  // the sysfs tree (block/, class/block/, dev/block/)

  // The running system's view.
  static SystemView Current();
};

enum class TargetVerdict {
  kAllowed,
  kNotRemovable,       // a fixed disk the user did not name as a card
  kMounted,            // a mount uses it; forcing does not help
  kForeignFileSystem,  // another file system at the start; allowed when forced
  kUnreadable,         // its first sectors cannot be read
};

struct TargetCheck {
  TargetVerdict verdict = TargetVerdict::kAllowed;
  std::string reason;  // for the person, naming the device: "/dev/loop0 is mounted at /mnt"

  bool Allowed() const { return verdict == TargetVerdict::kAllowed; }
};

// Reads `count` bytes at byte `at` of the target; false when they cannot all be read (a short
// target reads as failed).
using TargetReader = std::function<bool(uint64_t at, void* buffer, size_t count)>;

// The file system or layout at the start of the target when it is not one a card may hold
// ("ext2/3/4", "NTFS", "a partition holding btrfs", ...): empty for FAT12/16/32, exFAT, the
// recorder's layout, blank or unrecognised sectors. A partition table's partitions are looked at
// one by one.
std::string ForeignFileSystem(const TargetReader& read);

// The mount point of a mount that uses the drive, or empty.
std::string MountUsing(const DriveEntry& drive, const SystemView& view);

// All the checks, in the order above. `force` lets a foreign file system pass.
TargetCheck CheckDestructiveTarget(const DriveEntry& drive, const SystemView& view, bool force);

}  // namespace trackette
