// The checks before a card write, over fixture mount tables and sysfs trees: mounted images and
// loop back-files, file systems that are not a card's, fixed disks, and --force.
#include "card/destructive_target.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "card/card_fixture.h"
#include "common/byte_order.h"
#include "platform/block_device.h"
#include "support/test_support.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Large enough for the highest sector any case writes, the btrfs one at 0x10000.
constexpr uint64_t kImageBytes = 2ull << 20;

// The parent directories are created first, so the sysfs files can be written in any order. Each
// file ends in a newline.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text << "\n";
}

// A FAT boot sector of the given type text at `at` (54 for FAT12/16, 82 for FAT32).
Bytes FatBootSector(int at, const char* type) {
  // Only the jump byte, the sector size, the type text and the 0x55AA signature are set; every
  // other byte stays zero.
  Bytes s(512, 0);
  s[0] = 0xEB;
  StoreLE16(&s[11], 512);
  std::memcpy(&s[static_cast<size_t>(at)], type, std::strlen(type));
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// A partition table with one partition of `type` at sector 64.
Bytes MbrWithPartition(uint8_t type) {
  // The first partition entry starts at byte 446: its type at +4, its starting sector at +8 (64,
  // so byte 32768) and its length at +12 (2048 sectors).
  Bytes s(512, 0);
  s[446 + 4] = type;
  StoreLE32(&s[446 + 8], 64);
  StoreLE32(&s[446 + 12], 2048);
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// The ext magic 0xEF53 sits at byte 56 of the superblock. The cases write this sector 1024 bytes
// into the volume.
Bytes Ext4Superblock() {
  Bytes s(512, 0);
  StoreLE16(&s[56], 0xEF53);
  return s;
}

// m_sys is built from m_dir, so m_dir must stay declared before it, because members are
// initialised in declaration order.
class DestructiveTarget : public ::testing::Test {
 protected:
  // A sparse image with the given sectors written at byte offsets.
  fs::path Image(const std::string& name, const std::vector<std::pair<uint64_t, Bytes>>& parts) {
    const fs::path path = m_dir / name;
    test::CreateSparse(path, kImageBytes);
    for (const auto& [at, bytes] : parts)
      test::PutAt(path, at, bytes);
    return path;
  }
  // The loop device's dev number 7:n is what the mount lines name, and backing_file links it to
  // the image.
  void Loop(int n, const fs::path& backing) {
    const fs::path dir = m_sys / "block" / ("loop" + std::to_string(n));
    WriteText(dir / "dev", "7:" + std::to_string(n));
    WriteText(dir / "loop" / "backing_file", backing.string());
  }
  // A disk sdb (8:16) with one partition sdb1 (8:17).
  void Disk(bool removable) {
    const fs::path dir = m_sys / "block" / "sdb";
    WriteText(dir / "dev", "8:16");
    WriteText(dir / "removable", removable ? "1" : "0");
    WriteText(dir / "sdb1" / "dev", "8:17");
    WriteText(dir / "sdb1" / "partition", "1");
  }
  // Builds one mountinfo line whose file system type is always ext4, whatever the image holds. For
  // example, ("7:3", "/mnt/card", "/dev/loop3") gives "36 25 7:3 / /mnt/card rw,relatime shared:1
  // - ext4 /dev/loop3 rw".
  static std::string Mount(const std::string& numbers, const std::string& at,
                           const std::string& source) {
    return "36 25 " + numbers + " / " + at + " rw,relatime shared:1 - ext4 " + source + " rw\n";
  }
  DriveEntry ImageEntry(const fs::path& path) const {
    DriveEntry e;
    e.kind = DriveKind::kImageFile;
    e.path = path;
    e.named = true;
    return e;
  }
  // A device entry whose node is stood in for by a file holding its first sectors.
  DriveEntry DeviceEntry(const std::string& name, const fs::path& content, bool named) const {
    DriveEntry e;
    e.kind = DriveKind::kDevice;
    e.path = content;
    e.sysfs_name = name;
    e.named = named;
    return e;
  }
  SystemView View(const std::string& mountinfo) const { return SystemView{mountinfo, m_sys}; }

  test::TempDir m_dir;
  fs::path m_sys = m_dir / "sys";
};

TEST_F(DestructiveTarget, TableOfTargets) {
  fs::create_directories(m_sys / "block");
  const fs::path blank = Image("blank.img", {});
  const fs::path recorder = Image("recorder.img", {{0, test::PcBootSector()}});
  const fs::path fat32 = Image("fat32.img", {{0, FatBootSector(82, "FAT32   ")}});
  Bytes exfat_boot(512, 0);
  std::memcpy(&exfat_boot[3], "EXFAT   ", 8);
  exfat_boot[510] = 0x55;
  exfat_boot[511] = 0xAA;
  const fs::path exfat = Image("exfat.img", {{0, exfat_boot}});
  const fs::path ext4 = Image("ext4.img", {{1024, Ext4Superblock()}});
  // Copies the exFAT sector and overwrites the same eight type bytes, so the two differ only in
  // that text.
  Bytes ntfs_boot = exfat_boot;
  std::memcpy(&ntfs_boot[3], "NTFS    ", 8);
  const fs::path ntfs = Image("ntfs.img", {{0, ntfs_boot}});
  // The btrfs magic sits at byte 0x40 of the superblock at 0x10000.
  const fs::path btrfs = Image("btrfs.img", {{0x10000, [] {
                                                Bytes s(512, 0);
                                                std::memcpy(&s[0x40], "_BHRfS_M", 8);
                                                return s;
                                              }()}});
  // The ext4 superblock lies 1024 bytes into the partition, which starts at sector 64.
  const fs::path linux_part =
      Image("linux-part.img", {{0, MbrWithPartition(0x83)}, {64 * 512 + 1024, Ext4Superblock()}});
  const fs::path fat_part = Image(
      "fat-part.img", {{0, MbrWithPartition(0x0C)}, {64 * 512, FatBootSector(82, "FAT32   ")}});
  // mounted and attached hold the same PC boot sector as recorder, so their verdicts can only
  // differ through the mount table.
  const fs::path mounted = Image("mounted.img", {{0, test::PcBootSector()}});
  const fs::path attached = Image("attached.img", {{0, test::PcBootSector()}});
  const fs::path fuse = Image("fuse.img", {});
  Loop(3, mounted);
  Loop(4, attached);  // set up, never mounted
  // loop0 and loop1 share one back-file, and only loop1 is mounted. This lets the loop0 case be
  // refused through loop1.
  Loop(0, blank);
  Loop(1, blank);
  Disk(true);

  const std::string loop3_mounted = Mount("7:3", "/mnt/card", "/dev/loop3");
  const std::string loop1_mounted = Mount("7:1", "/srv/data", "/dev/loop1");
  const std::string sdb1_mounted = Mount("8:17", "/media/me/CARD", "/dev/sdb1");
  // The source is the image path itself, and 0:77 matches no device in the fake sysfs.
  const std::string fuse_mounted = Mount("0:77", "/mnt/fuse", fuse.string());

  struct Case {
    const char* what;
    DriveEntry drive;
    std::string mountinfo;
    bool force;
    TargetVerdict verdict;
    // An empty reason matches any string, because find("") returns 0.
    const char* reason;  // part of the reason
  };
  // force lets the ext4 image through but not the mounted one: a mount refuses even with --force.
  const std::vector<Case> cases = {
      {"blank image", ImageEntry(blank), "", false, TargetVerdict::kAllowed, ""},
      {"recorder layout", ImageEntry(recorder), "", false, TargetVerdict::kAllowed, ""},
      {"FAT32 volume", ImageEntry(fat32), "", false, TargetVerdict::kAllowed, ""},
      {"exFAT volume", ImageEntry(exfat), "", false, TargetVerdict::kAllowed, ""},
      {"partition table with FAT32", ImageEntry(fat_part), "", false, TargetVerdict::kAllowed, ""},
      {"ext4 signature", ImageEntry(ext4), "", false, TargetVerdict::kForeignFileSystem,
       "holds an ext2/3/4 file system"},
      {"ext4 signature, forced", ImageEntry(ext4), "", true, TargetVerdict::kAllowed, ""},
      {"NTFS volume", ImageEntry(ntfs), "", false, TargetVerdict::kForeignFileSystem, "NTFS"},
      {"btrfs volume", ImageEntry(btrfs), "", false, TargetVerdict::kForeignFileSystem, "btrfs"},
      {"partition table with ext4", ImageEntry(linux_part), "", false,
       TargetVerdict::kForeignFileSystem, "a partition holding an ext2/3/4 file system"},
      {"image mounted through a loop device", ImageEntry(mounted), loop3_mounted, false,
       TargetVerdict::kMounted, "mounted at /mnt/card (through /dev/loop3)"},
      {"mounted image, forced", ImageEntry(mounted), loop3_mounted, true, TargetVerdict::kMounted,
       "/mnt/card"},
      {"image behind a loop device nobody mounted", ImageEntry(attached), loop3_mounted, false,
       TargetVerdict::kAllowed, ""},
      {"loop device whose back-file is mounted through another", DeviceEntry("loop0", blank, true),
       loop1_mounted, false, TargetVerdict::kMounted, "/srv/data (through /dev/loop1)"},
      {"loop device, back-file not mounted", DeviceEntry("loop0", blank, true), "", false,
       TargetVerdict::kAllowed, ""},
      {"image mounted by a file system in user space", ImageEntry(fuse), fuse_mounted, false,
       TargetVerdict::kMounted, "/mnt/fuse"},
      {"removable disk", DeviceEntry("sdb", blank, false), loop3_mounted, false,
       TargetVerdict::kAllowed, ""},
      {"removable disk with a mounted partition", DeviceEntry("sdb", blank, false), sdb1_mounted,
       false, TargetVerdict::kMounted, "/media/me/CARD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TargetCheck check = CheckDestructiveTarget(c.drive, View(c.mountinfo), c.force);
    EXPECT_EQ(check.verdict, c.verdict) << check.reason;
    EXPECT_NE(check.reason.find(c.reason), std::string::npos) << check.reason;
    // A refusal must also name the drive's path.
    if (c.verdict != TargetVerdict::kAllowed) {
      EXPECT_NE(check.reason.find(c.drive.path.string()), std::string::npos) << check.reason;
    }
  }
}

// A fixed disk is refused unless the person named it as a card.
TEST_F(DestructiveTarget, AFixedDiskOnlyWhenNamed) {
  // Here the disk is marked not removable. Unnamed, it is refused even with force; named, it is
  // allowed without force.
  Disk(false);
  const fs::path content = Image("disk.img", {});
  const TargetCheck scanned =
      CheckDestructiveTarget(DeviceEntry("sdb", content, false), View(""), true);
  EXPECT_EQ(scanned.verdict, TargetVerdict::kNotRemovable);
  EXPECT_NE(scanned.reason.find("not a removable device"), std::string::npos);
  EXPECT_TRUE(CheckDestructiveTarget(DeviceEntry("sdb", content, true), View(""), false).Allowed());
}

// The mount table as the kernel writes it: blanks escaped, optional fields before "-".
TEST(MountInfo, SourceAndTypeAfterTheOptionalFields) {
  // "\040" decodes to a blank. The optional fields "shared:1 master:2" are skipped up to "-", so
  // the type and source come from after it.
  const auto mounts = ParseMountInfo(
      "36 25 7:3 / /mnt/my\\040card rw,relatime shared:1 master:2 - vfat /dev/loop3 rw\n"
      "40 25 0:77 / /mnt/fuse rw - fuse.fuse2fs /tmp/a\\040b.img rw\n");
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[0].mount_point, "/mnt/my card");
  EXPECT_EQ(mounts[0].fs_type, "vfat");
  EXPECT_EQ(mounts[0].source, "/dev/loop3");
  EXPECT_EQ(mounts[1].source, "/tmp/a b.img");
}

}  // namespace
}  // namespace trackette
