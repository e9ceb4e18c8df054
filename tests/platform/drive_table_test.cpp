/*
 * Tests drive discovery on Linux. A fake sysfs tree and mountinfo file are built in a temporary
 * directory, and DriveScanOptions points DriveTable::Scan at them instead of the live system. The
 * checks cover which disks are taken, the letters, numbers and display lines they get, how named
 * image paths are added or refused, the ten-drive limit, the environment list and mountinfo
 * parsing. A root-only test then opens, sizes and dismounts a real loop device.
 */
#include "platform/drive_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/block_device.h"
#include "support/test_support.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;

// Creates any missing parent directories first. The temporary stream closes at the end of the
// statement, so the file is complete before Scan reads it.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text << "\n";
}

// A fake /sys with a disk per kind of case.
class FakeSysfs {
 public:
  explicit FakeSysfs(const fs::path& root) : m_root(root) {}

  // size is in 512-byte sectors, as the size checks below multiply by 512, and dev is the
  // major:minor pair that mountinfo lines are matched against. The disk directory is returned so
  // callers can add device/vendor, model, type or name files.
  fs::path Disk(const std::string& name, const std::string& removable, uint64_t sectors,
                const std::string& dev) {
    const fs::path dir = m_root / "block" / name;
    WriteText(dir / "removable", removable);
    WriteText(dir / "size", std::to_string(sectors));
    WriteText(dir / "dev", dev);
    return dir;
  }
  // The empty holders directory means the partition has no device stacked above it.
  void Partition(const std::string& disk, const std::string& part, const std::string& dev) {
    const fs::path dir = m_root / "block" / disk / part;
    WriteText(dir / "partition", "1");
    WriteText(dir / "dev", dev);
    fs::create_directories(dir / "holders");
  }
  // Records a holder under the partition and gives it a device number in class/block. The
  // mountinfo below mounts 253:0 at /, so sde is excluded through its partition's holder even
  // though its own partition is not mounted.
  void Holder(const std::string& disk, const std::string& part, const std::string& holder,
              const std::string& dev) {
    fs::create_directories(m_root / "block" / disk / part / "holders" / holder);
    WriteText(m_root / "class" / "block" / holder / "dev", dev);
  }

 private:
  fs::path m_root;
};

class DriveTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeSysfs sys(m_dir / "sys");
    sys.Disk("sda", "0", 500118192, "8:0");  // fixed disk
    sys.Partition("sda", "sda1", "8:1");
    const fs::path sdb = sys.Disk("sdb", "1", 15523840, "8:16");  // card reader with a card
    WriteText(sdb / "device" / "vendor", "Generic");
    WriteText(sdb / "device" / "model", "SD Reader");
    const fs::path mmc = sys.Disk("mmcblk0", "0", 62333952, "179:0");  // SD slot
    WriteText(mmc / "device" / "type", "SD");
    WriteText(mmc / "device" / "name", "SU08G");
    WriteText(sys.Disk("mmcblk1", "0", 30000000, "179:8") / "device" / "type", "MMC");  // eMMC
    sys.Disk("mmcblk1boot0", "0", 8192, "179:16");
    sys.Disk("sdc", "1", 0, "8:32");         // card reader without a card
    sys.Disk("sdd", "1", 15523840, "8:48");  // removable, but /boot lives on it
    sys.Partition("sdd", "sdd1", "8:49");
    sys.Disk("sde", "1", 15523840, "8:64");  // removable, with / on a mapped device above it
    sys.Partition("sde", "sde1", "8:65");
    sys.Holder("sde", "sde1", "dm-0", "253:0");
    sys.Disk("sdf", "1", 15523840, "8:80");  // removable, automounted for the user
    sys.Partition("sdf", "sdf1", "8:81");
    sys.Disk("sr0", "1", 2097152, "11:0");   // optical drive
    sys.Disk("loop0", "0", 2097152, "7:0");  // loop devices are never scanned
    // A USB disk that does not say it is removable: its sysfs path runs through the USB bus.
    const fs::path usb = m_dir / "sys" / "devices" / "pci0000:00" / "usb1" / "1-1" / "block";
    // sdg is a symlink into a devices path containing usb1. The scanner must resolve the link to
    // see the USB bus, since the removable flag says 0.
    fs::create_directories(usb);
    fs::create_directory_symlink(usb, m_dir / "sys" / "block" / "sdg");
    WriteText(usb / "removable", "0");
    WriteText(usb / "size", "31116288");
    WriteText(usb / "dev", "8:96");

    // sdd1 at /boot and dm-0 at / make sdd and sde system disks. sdf1 under /media has its space
    // escaped as \040, and a disk mounted there is still taken. sda1 at /data belongs to a fixed
    // disk that is refused anyway.
    WriteText(m_dir / "mountinfo",
              "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
              "30 27 8:49 / /boot rw,relatime - ext4 /dev/sdd1 rw\n"
              "31 27 253:0 / / rw,relatime - ext4 /dev/mapper/root rw\n"
              "40 27 8:81 / /media/user/MY\\040CARD rw,relatime - vfat /dev/sdf1 rw\n"
              "41 27 8:1 / /data rw,relatime - ext4 /dev/sda1 rw\n");
    m_options.sysfs_root = m_dir / "sys";
    m_options.dev_root = "/dev";
    m_options.mountinfo = m_dir / "mountinfo";
  }

  test::TempDir m_dir;
  DriveScanOptions m_options;
};

TEST_F(DriveTableTest, TakesRemovableDisksAndNeverFixedOrSystemOnes) {
  const DriveTable table = DriveTable::Scan(m_options);
  std::vector<std::string> names;
  for (const DriveEntry& e : table.Entries())
    names.push_back(e.sysfs_name);
  // Everything else is left out: sda is fixed, mmcblk1 reports type MMC, mmcblk1boot0 is a boot
  // area, sdc has size 0, sdd and sde hold system mounts, sr0 is optical and loop0 is a loop
  // device. Letters start at D with number 0, so sdb is E and number 1.
  EXPECT_EQ(names, (std::vector<std::string>{"mmcblk0", "sdb", "sdf", "sdg"}));
  const DriveEntry* sdb = table.ByLetter('E');
  ASSERT_NE(sdb, nullptr);
  EXPECT_EQ(sdb->number, 1);
  EXPECT_EQ(sdb->kind, DriveKind::kDevice);
  EXPECT_EQ(sdb->size, 15523840ull * 512);
  // 15523840 sectors times 512 is 7,948,206,080 bytes, shown as 7.9 GB in decimal units.
  EXPECT_EQ(sdb->DisplayLine(), "E:  /dev/sdb  Generic SD Reader 7.9 GB");
  // 62333952 times 512 is 31,914,983,424 bytes, shown as 31.9 GB.
  EXPECT_EQ(table.ByNumber(0)->DisplayLine(), "D:  /dev/mmcblk0  SD card SU08G 31.9 GB");
  EXPECT_EQ(table.ByNumber(4), nullptr);
}

TEST_F(DriveTableTest, NamedImagesFollowTheDevices) {
  const fs::path a = m_dir / "a.img";
  test::WriteFileBytes(a, std::vector<uint8_t>(4096, 0));
  // The paths are an image, a missing path, a directory and the same image again. The repeat is
  // neither listed twice nor refused, so there are two refusals and five entries: four devices
  // plus a.img as letter H, number 4.
  m_options.named = {a, m_dir / "missing.img", m_dir.path(), a};
  const DriveTable table = DriveTable::Scan(m_options);
  ASSERT_EQ(table.Entries().size(), 5u);
  const DriveEntry* image = table.Find("H:");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->number, 4);
  EXPECT_EQ(image->kind, DriveKind::kImageFile);
  EXPECT_EQ(image->size, 4096u);
  EXPECT_EQ(image->description, "a.img");
  // Find accepts the letter with a colon, the number as text, the letter in lower case or the
  // path.
  EXPECT_EQ(table.Find("4"), image);
  EXPECT_EQ(table.Find("h"), image);
  EXPECT_EQ(table.Find(a.string()), image);
  ASSERT_EQ(table.Refused().size(), 2u);
  EXPECT_EQ(table.Refused()[0].second, "not found");
  EXPECT_EQ(table.Refused()[1].second, "neither a card image file nor a block device");
}

TEST_F(DriveTableTest, HoldsAtMostTenDrives) {
  // With device scanning off, only the eleven one-byte images count. Letters D to M take numbers 0
  // to 9, and the eleventh image is refused.
  m_options.scan_devices = false;
  for (int i = 0; i < 11; ++i) {
    const fs::path p = m_dir / ("card" + std::to_string(i) + ".img");
    test::WriteFileBytes(p, {1});
    m_options.named.push_back(p);
  }
  const DriveTable table = DriveTable::Scan(m_options);
  ASSERT_EQ(table.Entries().size(), 10u);
  EXPECT_EQ(table.Entries().back().letter, 'M');
  EXPECT_EQ(table.Entries().back().number, 9);
  ASSERT_EQ(table.Refused().size(), 1u);
}

TEST(DriveTableEnvironmentTest, CardImagesComeFromTrackette_Cards) {
  ::setenv("TRACKETTE_CARDS", "/x/a.img::/y/b.img", 1);
  const auto images = CardImagesFromEnvironment();
  ::unsetenv("TRACKETTE_CARDS");
  EXPECT_EQ(images, (std::vector<fs::path>{"/x/a.img", "/y/b.img"}));
  EXPECT_TRUE(CardImagesFromEnvironment().empty());
}

TEST(MountInfoTest, ParsesDeviceNumbersAndEscapedMountPoints) {
  // The line without fields is skipped. Octal escapes are decoded: \040 becomes a space and \134 a
  // backslash.
  const auto mounts = ParseMountInfo(
      "40 27 8:81 / /media/user/MY\\040CARD rw - vfat /dev/sdf1 rw\n"
      "garbage\n"
      "41 27 179:1 / /a\\134b rw - vfat /dev/mmcblk0p1 rw\n");
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[0].major, 8u);
  EXPECT_EQ(mounts[0].minor, 81u);
  EXPECT_EQ(mounts[0].mount_point, "/media/user/MY CARD");
  EXPECT_EQ(mounts[1].mount_point, "/a\\b");
}

// Real loop devices need root and a kernel that lends them; elsewhere the test is skipped.
class LoopDevice {
 public:
  explicit LoopDevice(const fs::path& image) {
    // losetup prints the device it attached. Only the first line is kept, and on failure the path
    // stays empty, which the test treats as a reason to skip.
    const auto r =
        test::RunCommand("losetup -f --show " + test::ShellQuote(image.string()) + " 2>/dev/null");
    if (r.exit_code == 0 && !r.out.empty()) m_path = r.out.substr(0, r.out.find('\n'));
  }
  ~LoopDevice() {
    // Detaches only a device that was attached.
    if (!m_path.empty()) test::RunCommand("losetup -d " + m_path);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

TEST(LoopDriveTest, ANamedLoopDeviceIsADriveAndDismountUnmountsIt) {
  if (::geteuid() != 0 || !test::HaveProgram("losetup") || !test::HaveProgram("mkfs.ext2"))
    GTEST_SKIP() << "needs root, losetup and mkfs.ext2";
  test::TempDir dir;
  const fs::path image = dir / "card.img";
  test::RunCommand("truncate -s 16M " + test::ShellQuote(image.string()));
  LoopDevice loop(image);
  if (loop.path().empty()) GTEST_SKIP() << "no loop device available";

  DriveScanOptions options;
  options.scan_devices = false;
  options.named = {loop.path()};
  const DriveTable table = DriveTable::Scan(options);
  ASSERT_EQ(table.Entries().size(), 1u)
      << (table.Refused().empty() ? "" : table.Refused()[0].second);
  const DriveEntry& drive = table.Entries()[0];
  EXPECT_EQ(drive.kind, DriveKind::kDevice);
  // truncate -s 16M gives 16 << 20 = 16,777,216 bytes.
  EXPECT_EQ(drive.size, 16u << 20);
  int error = 0;
  {
    // The braces close the descriptor before the device is formatted and dismounted, so this test
    // no longer holds it open.
    UniqueFd fd = OpenDrive(drive, false, &error);
    ASSERT_TRUE(fd.Valid());
    uint64_t size = 0;
    ASSERT_TRUE(QueryDeviceSize(fd.Get(), &size, &error));
    EXPECT_EQ(size, 16u << 20);
  }

  const fs::path mount_point = dir / "mnt";
  fs::create_directory(mount_point);
  // Formats and mounts the loop device. A host that refuses either step skips the test instead of
  // failing it.
  if (test::RunCommand("mkfs.ext2 -q " + loop.path() + " && mount " + loop.path() + " " +
                       test::ShellQuote(mount_point.string()) + " 2>/dev/null")
          .exit_code != 0)
    GTEST_SKIP() << "cannot mount here";
  // grep -c prints the number of matching lines, so "0\n" means the mount point is absent.
  auto mounted = [&] {
    return test::RunCommand("grep -c " + test::ShellQuote(mount_point.string()) +
                            " /proc/self/mountinfo")
               .out != "0\n";
  };
  ASSERT_TRUE(mounted());
  EXPECT_TRUE(DismountDrive(table, drive, &error)) << error;
  EXPECT_FALSE(mounted());
  // Unmounts by hand if DismountDrive did not, so the loop device can still be detached in the
  // destructor.
  if (mounted()) test::RunCommand("umount " + test::ShellQuote(mount_point.string()));
}

}  // namespace
}  // namespace trackette
