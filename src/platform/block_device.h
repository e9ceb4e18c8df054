// Opening, sizing and dismounting the drives of the drive table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/drive_table.h"
#include "platform/unique_fd.h"

namespace trackette {

// Opens a drive of the table for reading, or for reading and writing. On failure the result is
// invalid and *error holds the errno value.
UniqueFd OpenDrive(const DriveEntry& drive, bool write, int* error);

// Opens a plain file; with write access a missing file is created.
UniqueFd OpenPlainFile(const std::filesystem::path& path, bool write, int* error);

// The size in bytes of an open block device (BLKGETSIZE64) or regular file.
bool QueryDeviceSize(int fd, uint64_t* size, int* error);

// True for the errors that mean the user lacks the rights to open a device.
bool IsAccessDenied(int error);

// The drive number and partition number of the volume of a drive letter (the volume is the whole
// device, partition 0). False when the letter is not in the table.
bool VolumeDeviceNumber(const DriveTable& table, char letter, int* drive, int* partition);

// One mount of /proc/self/mountinfo.
struct MountRecord {
  unsigned major = 0;
  unsigned minor = 0;
  std::string mount_point;  // unescaped
  std::string fs_type;      // "ext4", "vfat", ...
  std::string source;       // what was mounted: "/dev/sdb1", an image file, ... (unescaped)
};

std::vector<MountRecord> ParseMountInfo(const std::string& text);

// "major:minor" numbers of a device and of all its partitions, from sysfs.
std::vector<std::pair<unsigned, unsigned>> DeviceAndPartitionNumbers(
    const std::filesystem::path& sysfs_root, const std::string& sysfs_name);

// Unmounts every mount of the drive's device and its partitions, innermost first. Image files
// have nothing to dismount. False (with *error) when a mount could not be removed.
bool DismountDrive(const DriveTable& table, const DriveEntry& drive, int* error);

}  // namespace trackette
