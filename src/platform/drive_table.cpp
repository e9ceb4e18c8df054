/*
 * Builds the table of drives that may be treated as recorder cards. Scan reads the mount list once
 * and walks the sysfs block directory in sorted name order. It keeps whole disks that
 * IsRemovableDisk accepts, that report a nonzero size and that back no system mount point. It then
 * takes the user's named paths, which become image-file entries or must pass the same device
 * checks. Add numbers and letters entries in insertion order, refused names are kept with a
 * reason, and a process-wide table behind a mutex is scanned on first use unless one has been set.
 */
#include "platform/drive_table.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/block_device.h"
#include "platform/sysfs.h"

namespace trackette {
namespace fs = std::filesystem;

namespace {

// substr from position 0 clamps to the text's length, so a text shorter than the prefix simply
// compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Mount points whose filesystem the running system depends on.
bool IsSystemMountPoint(const std::string& mount_point) {
  if (mount_point == "/") return true;
  static constexpr std::string_view kSystem[] = {"/boot", "/efi", "/usr",   "/var", "/home", "/etc",
                                                 "/opt",  "/srv", "/root",  "/nix", "/snap", "/bin",
                                                 "/sbin", "/lib", "/lib64", "/tmp"};
  // A match must be the directory itself or lie below it at a separator: "/usr/local" matches
  // "/usr", but "/usrdata" does not.
  for (std::string_view dir : kSystem) {
    if (mount_point == dir) return true;
    if (StartsWith(mount_point, dir) && mount_point.size() > dir.size() &&
        mount_point[dir.size()] == '/')
      return true;
  }
  return false;
}

// True as soon as any mount at a system mount point carries one of the major:minor pairs
// sysfs::StackNumbers gives for the disk.
bool HoldsSystemFilesystem(const DriveScanOptions& options, const std::vector<MountRecord>& mounts,
                           const std::string& disk) {
  const auto numbers = sysfs::StackNumbers(options.sysfs_root, disk);
  for (const MountRecord& m : mounts) {
    if (!IsSystemMountPoint(m.mount_point)) continue;
    for (const auto& [major, minor] : numbers) {
      if (m.major == major && m.minor == minor) return true;
    }
  }
  return false;
}

}  // namespace

// The tests run in order and the first decisive one wins: an excluded name prefix rejects, an MMC
// boot or rpmb area rejects, an MMC device of type "SD" accepts, a removable flag of "1" accepts,
// and otherwise a USB controller in the device's sysfs path accepts. For example "mmcblk0boot0" is
// refused and "sdb" with removable "0" is still taken if it sits below a USB path.
bool IsRemovableDisk(const fs::path& root, const std::string& name) {
  static constexpr std::string_view kNeverCards[] = {"loop", "ram", "zram", "dm-", "md",
                                                     "sr",   "nbd", "fd",   "nvme"};
  for (std::string_view prefix : kNeverCards) {
    if (StartsWith(name, prefix)) return false;
  }
  const fs::path dir = root / "block" / name;
  if (StartsWith(name, "mmcblk")) {
    // eMMC boot areas and replay-protected blocks are parts of a soldered chip.
    if (name.find("boot") != std::string::npos || name.find("rpmb") != std::string::npos)
      return false;
    // Other MMC types fall through to the generic removable and USB tests.
    if (sysfs::ReadValue(dir / "device" / "type") == "SD") return true;
  }
  if (sysfs::ReadValue(dir / "removable") == "1") return true;
  std::error_code ec;
  const fs::path real = fs::canonical(dir, ec);
  // A failed canonical resolution counts as not removable.
  return !ec && real.string().find("/usb") != std::string::npos;
}

namespace {

// MMC cards use the card name, loop devices their backing file, and others vendor and model joined
// by a space only when both are present: vendor "V" and model "M" give "V M", vendor alone gives
// "V".
std::string Describe(const fs::path& root, const std::string& name) {
  const fs::path device = root / "block" / name / "device";
  if (StartsWith(name, "mmcblk")) {
    const std::string card = sysfs::ReadValue(device / "name");
    return card.empty() ? "SD card" : "SD card " + card;
  }
  if (StartsWith(name, "loop")) {
    const std::string backing = sysfs::ReadValue(root / "block" / name / "loop" / "backing_file");
    return backing.empty() ? "loop device" : "loop device of " + backing;
  }
  std::string vendor = sysfs::ReadValue(device / "vendor");
  const std::string model = sysfs::ReadValue(device / "model");
  if (!vendor.empty() && !model.empty()) vendor += ' ';
  std::string text = vendor + model;
  return text.empty() ? "removable disk" : text;
}

uint64_t SysfsSize(const fs::path& root, const std::string& name) {
  const std::string sectors = sysfs::ReadValue(root / "block" / name / "size");
  // The size attribute counts 512-byte sectors: 15523840 sectors give 7948206080 bytes. A missing
  // attribute yields 0, which Scan treats as a reader without a card.
  return sectors.empty() ? 0 : std::strtoull(sectors.c_str(), nullptr, 10) * 512;
}

// The sysfs name of a block device node, or empty.
std::string SysfsNameOfNode(const fs::path& root, const struct stat& st, bool* is_partition) {
  // Resolves the node's device numbers through the sysfs dev/block/major:minor link; for example
  // 8:16 leads to the directory named sdb, and a "partition" attribute there marks a partition.
  const std::string numbers =
      std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  std::error_code ec;
  const fs::path link = root / "dev" / "block" / numbers;
  const fs::path real = fs::canonical(link, ec);
  if (ec) return {};
  *is_partition = fs::exists(real / "partition", ec);
  return real.filename();
}

}  // namespace

std::string DriveEntry::DisplayLine() const {
  char size_text[32];
  // Decimal gigabytes with one decimal: 7948206080 bytes print as "7.9 GB".
  std::snprintf(size_text, sizeof size_text, "%.1f GB", static_cast<double>(size) / 1e9);
  return std::string(1, letter) + ":  " + path.string() + "  " + description + " " + size_text;
}

void DriveTable::Add(DriveEntry entry) {
  // Entries past kMaxDrives go to the refused list with a reason rather than vanishing. Number is
  // the insertion index and the letter follows from it, so the first entry is 0 and 'D' and the
  // tenth is 9 and 'M'.
  if (static_cast<int>(m_entries.size()) >= kMaxDrives) {
    m_refused.emplace_back(entry.path, "more than ten drives");
    return;
  }
  entry.number = static_cast<int>(m_entries.size());
  entry.letter = static_cast<char>(kFirstLetter + entry.number);
  m_entries.push_back(std::move(entry));
}

DriveTable DriveTable::Scan(const DriveScanOptions& options) {
  DriveTable table;
  table.m_options = options;
  const auto mounts = ParseMountInfo(sysfs::ReadWholeFile(options.mountinfo));
  const fs::path& root = options.sysfs_root;

  // Device entries take their path from dev_root plus the sysfs name; named devices overwrite it
  // afterwards.
  auto device_entry = [&](const std::string& name) {
    DriveEntry e;
    e.kind = DriveKind::kDevice;
    e.sysfs_name = name;
    e.path = options.dev_root / name;
    e.size = SysfsSize(root, name);
    e.description = Describe(root, name);
    return e;
  };

  if (options.scan_devices) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a missing block directory leaves the list empty instead of throwing;
    // sorting makes the letters follow name order.
    for (const auto& item : fs::directory_iterator(root / "block", ec))
      names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (!IsRemovableDisk(root, name)) continue;
      if (SysfsSize(root, name) == 0) continue;  // a reader without a card
      if (HoldsSystemFilesystem(options, mounts, name)) continue;
      table.Add(device_entry(name));
    }
  }

  for (const fs::path& named : options.named) {
    std::error_code ec;
    const fs::path path = fs::absolute(named, ec);
    struct stat st {};
    // A failed absolute() and a failed stat() both report "not found".
    if (ec || ::stat(path.c_str(), &st) != 0) {
      table.m_refused.emplace_back(named, "not found");
      continue;
    }
    if (S_ISREG(st.st_mode)) {
      // An image already in the table by path is skipped without a refusal.
      if (table.ByPath(path) != nullptr) continue;
      DriveEntry e;
      e.kind = DriveKind::kImageFile;
      e.path = path;
      e.size = static_cast<uint64_t>(st.st_size);
      e.description = path.filename().string();
      e.named = true;
      table.Add(std::move(e));
      continue;
    }
    if (!S_ISBLK(st.st_mode)) {
      table.m_refused.emplace_back(named, "neither a card image file nor a block device");
      continue;
    }
    // The first failing check gives the refusal reason. Loop devices are exempt from the removable
    // test, so a named loop device can enter although the scan never lists one. A device the scan
    // already added is skipped silently by sysfs name.
    bool is_partition = false;
    const std::string name = SysfsNameOfNode(root, st, &is_partition);
    if (name.empty()) {
      table.m_refused.emplace_back(named, "unknown block device");
    } else if (is_partition) {
      table.m_refused.emplace_back(named, "a partition; name the whole device");
    } else if (!StartsWith(name, "loop") && !IsRemovableDisk(root, name)) {
      table.m_refused.emplace_back(named, "not a removable device");
    } else if (HoldsSystemFilesystem(options, mounts, name)) {
      table.m_refused.emplace_back(named, "holds a mounted system filesystem");
    } else if (std::none_of(table.m_entries.begin(), table.m_entries.end(),
                            [&](const DriveEntry& e) { return e.sysfs_name == name; })) {
      DriveEntry e = device_entry(name);
      // Keeps the user's absolute path, not resolved through links, instead of dev_root plus the
      // name.
      e.path = path;
      e.named = true;
      table.Add(std::move(e));
    }
  }
  return table;
}

const DriveEntry* DriveTable::ByNumber(int number) const {
  for (const DriveEntry& e : m_entries) {
    if (e.number == number) return &e;
  }
  return nullptr;
}

const DriveEntry* DriveTable::ByLetter(char letter) const {
  // Entry letters are stored upper case, so 'e' and 'E' both find the second entry.
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const DriveEntry& e : m_entries) {
    if (e.letter == upper) return &e;
  }
  return nullptr;
}

const DriveEntry* DriveTable::ByPath(const fs::path& path) const {
  std::error_code ec;
  // Both sides pass through weakly_canonical, so relative paths, dot segments and symlinks compare
  // by what they reach; a path that does not exist still compares by its normalized form.
  const fs::path wanted = fs::weakly_canonical(fs::absolute(path, ec), ec);
  for (const DriveEntry& e : m_entries) {
    std::error_code ec2;
    if (fs::weakly_canonical(e.path, ec2) == wanted) return &e;
  }
  return nullptr;
}

const DriveEntry* DriveTable::Find(const std::string& text) const {
  // Order matters: a single digit is a number ("1" is the second entry), a single letter with or
  // without a colon is a letter, and only anything else is looked up as a path.
  if (text.size() == 1 && std::isdigit(static_cast<unsigned char>(text[0])))
    return ByNumber(text[0] - '0');
  if ((text.size() == 1 || (text.size() == 2 && text[1] == ':')) &&
      std::isalpha(static_cast<unsigned char>(text[0])))
    return ByLetter(text[0]);
  return ByPath(text);
}

std::vector<fs::path> CardImagesFromEnvironment() {
  std::vector<fs::path> images;
  const char* value = std::getenv("TRACKETTE_CARDS");
  if (value == nullptr) return images;
  std::string_view rest(value);
  // Splits on ':' and drops empty items: "a.img::b.img:" yields a.img and b.img.
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view item = rest.substr(0, colon);
    if (!item.empty()) images.emplace_back(std::string(item));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return images;
}

namespace {

// The process's table and the mutex guarding it; Current() builds this function-local static on
// first use.
struct CurrentTable {
  std::mutex mutex;
  std::shared_ptr<const DriveTable> table;
};

CurrentTable& Current() {
  static CurrentTable current;
  return current;
}

}  // namespace

std::shared_ptr<const DriveTable> CurrentDriveTable() {
  CurrentTable& c = Current();
  std::lock_guard lock(c.mutex);
  // The scan runs under the lock and only while no table is set, so concurrent first callers share
  // one scan. Callers keep the table they got even after it is replaced.
  if (!c.table) {
    DriveScanOptions options;
    options.named = CardImagesFromEnvironment();
    c.table = std::make_shared<const DriveTable>(DriveTable::Scan(options));
  }
  return c.table;
}

// Setting null makes the next CurrentDriveTable call scan again.
void SetCurrentDriveTable(std::shared_ptr<const DriveTable> table) {
  CurrentTable& c = Current();
  std::lock_guard lock(c.mutex);
  c.table = std::move(table);
}

}  // namespace trackette
