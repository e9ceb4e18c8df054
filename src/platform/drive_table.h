// The drives the program may treat as recorder cards: removable block devices found in sysfs and
// the card image files the user names. They stand in for the numbered physical drives and lettered
// volumes of the card code: entries are numbered 0..9 in order and lettered from 'D'; a drive's
// volume is the device itself (a recorder card carries no partition table).
//
// Safety: a device that is not removable, or that holds a mounted system filesystem (/, /boot,
// /usr, ...), never enters the table, so nothing that acts on table entries can reach it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trackette {

enum class DriveKind { kDevice, kImageFile };

struct DriveEntry {
  int number = -1;  // 0..9, what "car2://N" names
  char letter = 0;  // 'D'.. in the same order
  DriveKind kind = DriveKind::kImageFile;
  std::filesystem::path path;  // /dev/sdb, or the image file
  uint64_t size = 0;           // bytes
  std::string description;     // model of the device, or the image's file name
  std::string sysfs_name;      // "sdb" for devices, empty for images
  bool named = false;          // the user named it as a card (--card, TRACKETTE_CARDS, a path)

  // "E:  /dev/sdb  SD card 7.4 GB"
  std::string DisplayLine() const;
};

// Where the table looks; tests point the roots at fake trees.
struct DriveScanOptions {
  std::filesystem::path sysfs_root = "/sys";
  std::filesystem::path dev_root = "/dev";
  std::filesystem::path mountinfo = "/proc/self/mountinfo";
  bool scan_devices = true;
  // Card image files (or block devices) named by the user, in the order given.
  std::vector<std::filesystem::path> named;
};

class DriveTable {
 public:
  static constexpr int kMaxDrives = 10;
  static constexpr char kFirstLetter = 'D';

  DriveTable() = default;
  static DriveTable Scan(const DriveScanOptions& options);

  const std::vector<DriveEntry>& Entries() const { return m_entries; }
  const DriveEntry* ByNumber(int number) const;
  const DriveEntry* ByLetter(char letter) const;  // either case
  const DriveEntry* ByPath(const std::filesystem::path& path) const;
  // A drive given as a number ("1"), a letter ("E", "E:") or a path in the table.
  const DriveEntry* Find(const std::string& text) const;

  // Names the user gave that were refused, with the reason.
  const std::vector<std::pair<std::filesystem::path, std::string>>& Refused() const {
    return m_refused;
  }
  const DriveScanOptions& Options() const { return m_options; }

 private:
  void Add(DriveEntry entry);

  DriveScanOptions m_options;
  std::vector<DriveEntry> m_entries;
  std::vector<std::pair<std::filesystem::path, std::string>> m_refused;
};

// Whole disks that a card can be: the removable flag, an SD card on an MMC host, or a USB disk.
// Loop, RAM, device-mapper, md, optical, network and NVMe devices never are.
bool IsRemovableDisk(const std::filesystem::path& sysfs_root, const std::string& name);

// The image files listed in TRACKETTE_CARDS ("a.img:b.img"); empty when it is not set.
std::vector<std::filesystem::path> CardImagesFromEnvironment();

// The process's drive table. Until one is set, the first call scans the machine with the
// default options and the images of TRACKETTE_CARDS.
std::shared_ptr<const DriveTable> CurrentDriveTable();
void SetCurrentDriveTable(std::shared_ptr<const DriveTable> table);

}  // namespace trackette
