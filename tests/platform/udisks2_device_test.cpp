// The UDisks2 way to a card reader's device, against a fake UDisks2 on a private bus: the
// descriptor it hands over is the one the card reader then reads, and without it the person is
// told what to do.
#include "platform/udisks2_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "card/card_lock.h"
#include "platform/block_device.h"
#include "support/test_support.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A dbus-daemon of the test's own that lets any user connect (so that a child without rights can
// reach it), ended with the test.
class PrivateBus {
 public:
  explicit PrivateBus(const fs::path& dir) {
    const fs::path config = dir / "bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path="
                          << (dir / "bus").string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow user=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                             "</policy></busconfig>\n";
    FILE* out = ::popen(("dbus-daemon --fork --print-address=1 --print-pid=1 --config-file=" +
                         test::ShellQuote(config.string()))
                            .c_str(),
                        "r");
    if (out == nullptr) return;
    char line[512];
    if (std::fgets(line, sizeof line, out) != nullptr) m_address = std::string(line);
    if (std::fgets(line, sizeof line, out) != nullptr) m_pid = std::atoi(line);
    ::pclose(out);
    while (!m_address.empty() && (m_address.back() == '\n'))
      m_address.pop_back();
    ::chmod((dir / "bus").c_str(), 0777);
  }
  ~PrivateBus() {
    if (m_pid > 0) ::kill(m_pid, SIGTERM);
  }
  const std::string& Address() const { return m_address; }

 private:
  std::string m_address;
  pid_t m_pid = 0;
};

// UDisks2 as far as OpenDevice of one block device goes: it opens `backing` (the card image) for
// the device named `device_name` and hands the descriptor over.
class FakeUDisks2 {
 public:
  FakeUDisks2(const std::string& address, const std::string& device_name, fs::path backing)
      : m_backing(std::move(backing)) {
    if (sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, address.c_str()) < 0 ||
        sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0)
      return;
    static const sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("OpenDevice", "sa{sv}", "h", &FakeUDisks2::OpenDevice,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    const std::string object = "/org/freedesktop/UDisks2/block_devices/" + device_name;
    if (sd_bus_add_object_vtable(m_bus, nullptr, object.c_str(), "org.freedesktop.UDisks2.Block",
                                 kVtable, this) < 0 ||
        sd_bus_request_name(m_bus, "org.freedesktop.UDisks2", 0) < 0)
      return;
    m_ready = true;
    m_thread = std::thread([this] {
      while (!m_stop) {
        if (sd_bus_process(m_bus, nullptr) > 0) continue;
        sd_bus_wait(m_bus, 50'000);
      }
    });
  }
  ~FakeUDisks2() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    sd_bus_flush_close_unref(m_bus);
  }
  bool Ready() const { return m_ready; }
  std::vector<std::string> Modes() const { return m_modes; }

 private:
  static int OpenDevice(sd_bus_message* m, void* self_ptr, sd_bus_error* error) {
    auto* self = static_cast<FakeUDisks2*>(self_ptr);
    const char* mode = nullptr;
    if (sd_bus_message_read(m, "s", &mode) < 0 || sd_bus_message_skip(m, "a{sv}") < 0)
      return sd_bus_error_set(error, "org.freedesktop.UDisks2.Error.Failed", "bad call");
    self->m_modes.emplace_back(mode);
    const int fd = ::open(self->m_backing.c_str(),
                          (std::string(mode) == "rw" ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return sd_bus_error_set_errno(error, errno);
    const int r = sd_bus_reply_method_return(m, "h", fd);
    ::close(fd);
    return r;
  }

  fs::path m_backing;
  sd_bus* m_bus = nullptr;
  bool m_ready = false;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::vector<std::string> m_modes;
};

// A small card image: recognisable bytes in its first sectors.
fs::path MakeCardImage(const fs::path& dir) {
  const fs::path image = dir / "card.img";
  std::string bytes;
  for (int i = 0; i < 4096; ++i)
    bytes.push_back(static_cast<char>((i * 7 + 3) & 0xFF));
  std::ofstream(image, std::ios::binary) << bytes;
  ::chmod(image.c_str(), 0600);
  return image;
}

std::string ReadSector(int fd) {
  std::string sector(512, '\0');
  const ssize_t n = ::pread(fd, sector.data(), sector.size(), 0);
  return n == 512 ? sector : std::string();
}

std::string ReadFileSector(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string sector(512, '\0');
  in.read(sector.data(), 512);
  return sector;
}

class UDisks2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveProgram("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
    ::chmod(m_dir.path().c_str(), 0755);
    m_image = MakeCardImage(m_dir.path());
    m_bus = std::make_unique<PrivateBus>(m_dir.path());
    ASSERT_FALSE(m_bus->Address().empty());
  }

  test::TempDir m_dir;
  fs::path m_image;
  std::unique_ptr<PrivateBus> m_bus;
};

TEST_F(UDisks2Test, HandsOverTheDescriptorOfTheDevice) {
  FakeUDisks2 udisks(m_bus->Address(), "mmcblk9", m_image);
  ASSERT_TRUE(udisks.Ready());
  std::string refusal;
  UniqueFd fd = OpenDeviceThroughUDisks2("/dev/mmcblk9", false, m_bus->Address(), &refusal);
  ASSERT_TRUE(fd.Valid()) << refusal;
  struct stat got {
  }, want{};
  ASSERT_EQ(::fstat(fd.Get(), &got), 0);
  ASSERT_EQ(::stat(m_image.c_str(), &want), 0);
  EXPECT_EQ(got.st_ino, want.st_ino);
  EXPECT_EQ(ReadSector(fd.Get()), ReadFileSector(m_image));
  EXPECT_NE(::fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC, 0);
  UniqueFd rw = OpenDeviceThroughUDisks2("/dev/mmcblk9", true, m_bus->Address(), &refusal);
  ASSERT_TRUE(rw.Valid()) << refusal;
  EXPECT_EQ(udisks.Modes(), (std::vector<std::string>{"r", "rw"}));
  // Another device is not the fake's: refused, with the service's word for the trace.
  EXPECT_FALSE(OpenDeviceThroughUDisks2("/dev/sdz", false, m_bus->Address(), &refusal).Valid());
  EXPECT_FALSE(refusal.empty());
}

// Runs `check` in a child without the rights to the device file (user nobody when the test runs
// as root); gives the child's exit status.
template <typename Check>
int InChildWithoutRights(Check check) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setresgid(kNobody, kNobody, kNobody) != 0 ||
                             ::setresuid(kNobody, kNobody, kNobody) != 0))
      ::_exit(90);
    ::_exit(check());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(UDisks2Test, ADeviceDeniedToTheUserIsOpenedThroughUDisks2ForTheCardReader) {
  FakeUDisks2 udisks(m_bus->Address(), "mmcblk9", m_image);
  ASSERT_TRUE(udisks.Ready());
  // The device file the user may not open.
  const fs::path device = m_dir.path() / "mmcblk9";
  std::ofstream(device) << "no card here";
  ::chmod(device.c_str(), 0000);
  DriveEntry entry;
  entry.kind = DriveKind::kDevice;
  entry.path = device;
  const std::string expected = ReadFileSector(m_image);
  ::setenv("TRACKETTE_UDISKS2_BUS", m_bus->Address().c_str(), 1);
  const int status = InChildWithoutRights([&] {
    int error = 0;
    UniqueFd fd = OpenDrive(entry, false, &error);
    if (!fd.Valid()) return 1;
    if (ReadSector(fd.Get()) != expected) return 2;
    // The card tools' lock goes the same way.
    CardLock lock;
    return lock.Take(entry, nullptr) == CardLock::Result::kTaken ? 0 : 3;
  });
  ::unsetenv("TRACKETTE_UDISKS2_BUS");
  EXPECT_EQ(status, 0);
}

TEST_F(UDisks2Test, WithoutUDisks2TheDenialStaysAndThePersonIsToldWhatToDo) {
  const fs::path device = m_dir.path() / "sdz";
  std::ofstream(device) << "no card here";
  ::chmod(device.c_str(), 0000);
  DriveEntry entry;
  entry.kind = DriveKind::kDevice;
  entry.path = device;
  // The bus has no UDisks2 on it.
  ::setenv("TRACKETTE_UDISKS2_BUS", m_bus->Address().c_str(), 1);
  const int status = InChildWithoutRights([&] {
    int error = 0;
    UniqueFd fd = OpenDrive(entry, false, &error);
    return !fd.Valid() && IsAccessDenied(error) ? 0 : 1;
  });
  ::unsetenv("TRACKETTE_UDISKS2_BUS");
  EXPECT_EQ(status, 0);
  const std::string advice = DeviceAccessAdvice();
  EXPECT_NE(advice.find("'disk' group"), std::string::npos);
  EXPECT_NE(advice.find("udev rule"), std::string::npos);
}

}  // namespace
}  // namespace trackette
