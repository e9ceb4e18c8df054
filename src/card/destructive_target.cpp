/*
 * Decides whether a drive may be overwritten. CheckDestructiveTarget refuses, in this order: a
 * device not marked named that is not removable, a drive mounted directly or through another loop
 * device or a user-space file system, a drive that cannot be opened, and, unless forced, one whose
 * start holds a file system other than FAT or exFAT. Classify reads through a TargetReader
 * callback and checks magic values at fixed offsets. At the top level only, it then follows the
 * partitions of an MBR or GPT table, one level deep.
 */
#include "card/destructive_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "card/card_layout.h"
#include "common/byte_order.h"
#include "platform/block_device.h"
#include "platform/sysfs.h"
#include "platform/unique_fd.h"

namespace trackette {
namespace fs = std::filesystem;

namespace {

// The caller must keep at + text.size() inside the buffer; every call here stays within a 512-byte
// sector.
bool Has(const uint8_t* bytes, size_t at, std::string_view text) {
  return std::memcmp(bytes + at, text.data(), text.size()) == 0;
}

bool HasAt(const TargetReader& read, uint64_t at, std::string_view text) {
  char bytes[16];
  // Texts over 16 bytes and short reads both count as no match.
  if (text.size() > sizeof bytes || !read(at, bytes, text.size())) return false;
  return std::memcmp(bytes, text.data(), text.size()) == 0;
}

// A FAT12/16/32 boot sector, the recorder volume's included ("KVFS ", "KVFAT").
bool IsFatBootSector(const uint8_t* s) {
  if (!HasBootSignature(s)) return false;
  return Has(s, boot::kFat16Type, "FAT12") || Has(s, boot::kFat16Type, "FAT16") ||
         Has(s, boot::kFat32Type, "FAT32") || Has(s, boot::kFat32Type, "KVFS ") ||
         Has(s, boot::kFat32Type, "KVFAT");
}

std::string Classify(const TargetReader& read, uint64_t base, bool look_into_partitions);

std::string InPartition(const TargetReader& read, uint64_t first_sector) {
  // A start sector of 0 is taken as no partition.
  if (first_sector == 0) return {};
  // Passing false keeps the search one level deep, so tables inside partitions are never followed.
  const std::string inside = Classify(read, first_sector * kSectorSize, false);
  return inside.empty() ? inside : "a partition holding " + inside;
}

std::string GptPartitions(const TargetReader& read, const uint8_t* header) {
  // The entry array's 64-bit LBA is built from two little-endian halves. The count is capped at
  // 128, so a hostile header cannot make the loop run long.
  const uint64_t entries_lba = LoadLE32(header + 72) | (uint64_t{LoadLE32(header + 76)} << 32);
  const uint32_t count = std::min<uint32_t>(LoadLE32(header + 80), 128);
  const uint32_t size = LoadLE32(header + 84);
  // Entry sizes outside 128..4096 bytes are refused, which bounds the buffer; 128 entries of 128
  // bytes read 16 KiB.
  if (size < 128 || size > 4096 || entries_lba == 0) return {};
  std::vector<uint8_t> entry(size);
  for (uint32_t i = 0; i < count; ++i) {
    if (!read(entries_lba * kSectorSize + uint64_t{i} * size, entry.data(), size)) break;
    bool used = false;
    // An entry counts as used when its first 16 bytes, the partition type GUID, are not all zero.
    for (int k = 0; k < 16; ++k)
      used = used || entry[static_cast<size_t>(k)] != 0;
    if (!used) continue;
    const uint64_t first = LoadLE32(&entry[32]) | (uint64_t{LoadLE32(&entry[36])} << 32);
    std::string inside = InPartition(read, first);
    if (!inside.empty()) return inside;
  }
  return {};
}

std::string MbrPartitions(const TargetReader& read, const uint8_t* mbr) {
  for (int i = 0; i < 4; ++i) {
    const uint8_t* p = mbr + 446 + 16 * i;
    const uint8_t type = p[4];
    // Empty, extended (its logical partitions are not followed) and GPT's protective entry.
    if (type == 0 || type == 0x05 || type == 0x0F || type == 0x85 || type == 0xEE) continue;
    // The start LBA sits at offset 8 of the MBR entry; the first partition found holding something
    // foreign decides the result.
    std::string inside = InPartition(read, LoadLE32(p + 8));
    if (!inside.empty()) return inside;
  }
  return {};
}

std::string Classify(const TargetReader& read, uint64_t base, bool look_into_partitions) {
  uint8_t s0[kSectorSize];
  if (!read(base, s0, sizeof s0)) return {};
  if (Has(s0, 0, "LUKS\xBA\xBE")) return "a LUKS encrypted volume";
  if (Has(s0, 0, "XFSB")) return "an XFS file system";
  if (Has(s0, 0, "hsqs")) return "a squashfs file system";
  if (Has(s0, 3, "NTFS    ")) return "an NTFS file system";
  // FAT and exFAT are no reason to refuse, and the search stops here, before any partition table
  // is read.
  if (Has(s0, 3, "EXFAT   ") || IsFatBootSector(s0)) return {};
  uint8_t s1[kSectorSize];
  const bool have_s1 = read(base + kSectorSize, s1, sizeof s1);
  if (have_s1 && Has(s1, 0, "LABELONE")) return "an LVM physical volume";
  uint8_t s2[kSectorSize];
  if (read(base + 1024, s2, sizeof s2)) {
    // The ext superblock starts 1024 bytes in, and its magic sits 56 bytes into it.
    if (LoadLE16(s2 + 56) == 0xEF53) return "an ext2/3/4 file system";
    if (LoadLE32(s2) == 0xF2F52010) return "an F2FS file system";
  }
  if (HasAt(read, base + 4096 - 10, "SWAPSPACE2") || HasAt(read, base + 4096 - 10, "SWAP-SPACE"))
    return "swap space";
  if (HasAt(read, base + 0x8001, "CD001")) return "an ISO 9660 file system";
  if (HasAt(read, base + 0x10040, "_BHRfS_M")) return "a btrfs file system";
  // Partition tables are followed only at the top level and only behind a 55 AA signature.
  if (!look_into_partitions || !HasBootSignature(s0)) return {};
  if (have_s1 && Has(s1, 0, "EFI PART")) return GptPartitions(read, s1);
  return MbrPartitions(read, s0);
}

// Comparing device and inode makes different paths to one file match.
bool SameFile(const fs::path& path, const struct stat& target) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino;
}

// A loop device's backing file as sysfs gives it (" (deleted)" taken off).
fs::path BackingFile(const fs::path& root, const std::string& loop) {
  std::string text = sysfs::ReadValue(root / "block" / loop / "loop" / "backing_file");
  constexpr std::string_view kDeleted = " (deleted)";
  if (text.size() > kDeleted.size() && text.ends_with(kDeleted))
    text.resize(text.size() - kDeleted.size());
  return text;
}

std::string MountOf(const std::vector<MountRecord>& mounts,
                    const std::vector<std::pair<unsigned, unsigned>>& numbers) {
  for (const MountRecord& m : mounts) {
    for (const auto& [major, minor] : numbers) {
      if (m.major == major && m.minor == minor) return m.mount_point;
    }
  }
  return {};
}

}  // namespace

SystemView SystemView::Current() {
  SystemView view;
  view.mountinfo = sysfs::ReadWholeFile("/proc/self/mountinfo");
  return view;
}

std::string ForeignFileSystem(const TargetReader& read) {
  return Classify(read, 0, true);
}

std::string MountUsing(const DriveEntry& drive, const SystemView& view) {
  const std::vector<MountRecord> mounts = ParseMountInfo(view.mountinfo);
  const fs::path& root = view.sysfs_root;
  fs::path file = drive.path;
  if (drive.kind == DriveKind::kDevice) {
    std::string at = MountOf(mounts, sysfs::StackNumbers(root, drive.sysfs_name));
    if (!at.empty()) return at;
    // A loop device: the file behind it may be mounted through another one.
    file = BackingFile(root, drive.sysfs_name);
    if (file.empty()) return {};
  }
  struct stat target {};
  if (::stat(file.c_str(), &target) != 0) return {};
  std::error_code ec;
  // Checks every other loop device whose backing file is this same file, so an image mounted
  // through a second loop device is found.
  for (const auto& item : fs::directory_iterator(root / "block", ec)) {
    const std::string name = item.path().filename();
    if (!name.starts_with("loop") || name == drive.sysfs_name) continue;
    const fs::path backing = BackingFile(root, name);
    if (backing.empty() || !SameFile(backing, target)) continue;
    std::string at = MountOf(mounts, sysfs::StackNumbers(root, name));
    if (!at.empty()) return at + " (through /dev/" + name + ")";
  }
  // File systems in user space mount the file itself.
  for (const MountRecord& m : mounts) {
    if (m.source.starts_with("/") && SameFile(m.source, target)) return m.mount_point;
  }
  return {};
}

TargetCheck CheckDestructiveTarget(const DriveEntry& drive, const SystemView& view, bool force) {
  const std::string path = drive.path.string();
  // A drive marked named skips the removable test.
  if (drive.kind == DriveKind::kDevice && !drive.named &&
      !IsRemovableDisk(view.sysfs_root, drive.sysfs_name)) {
    return {TargetVerdict::kNotRemovable, path + " is not a removable device"};
  }
  // The mount check runs before the open, so a mounted drive is reported as mounted even when it
  // could not be read.
  const std::string mount = MountUsing(drive, view);
  if (!mount.empty()) {
    return {TargetVerdict::kMounted, path + " is in use: mounted at " + mount};
  }
  // Opened as the card reader opens it (through UDisks2 where the user lacks the rights).
  int open_error = 0;
  const UniqueFd fd = OpenDrive(drive, false, &open_error);
  if (!fd.Valid()) {
    return {TargetVerdict::kUnreadable, "cannot read " + path + ": " + std::strerror(open_error)};
  }
  const TargetReader read = [&fd](uint64_t at, void* buffer, size_t count) {
    // A short read counts as failure, so a drive smaller than a probe offset simply matches
    // nothing there.
    return ::pread(fd.Get(), buffer, count, static_cast<off_t>(at)) == static_cast<ssize_t>(count);
  };
  const std::string foreign = ForeignFileSystem(read);
  // force lifts only this last refusal; drives that are not removable, are mounted or cannot be
  // read are refused regardless.
  if (!foreign.empty() && !force) {
    return {TargetVerdict::kForeignFileSystem, path + " holds " + foreign};
  }
  return {};
}

}  // namespace trackette
