// The card's lock between two processes: while another process holds it, every card write and
// backup is refused with the holder named; once it lets go, they go ahead.
#include "card/card_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "card/card_fixture.h"
#include "card/card_write_guard.h"
#include "support/test_support.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;

// Another process holding the lock of a file until Release (or its end).
class LockHolder {
 public:
  explicit LockHolder(const fs::path& path) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(m_release) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      // Only system calls in the child.
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      char c;
      (void)!::read(m_release[0], &c, 1);
      ::_exit(0);
    }
    char ok = 'n';
    (void)!::read(ready[0], &ok, 1);
    m_locked = ok == 'y';
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~LockHolder() { Release(); }
  void Release() {
    if (m_pid <= 0) return;
    const char c = 'x';
    (void)!::write(m_release[1], &c, 1);
    ::waitpid(m_pid, nullptr, 0);
    ::close(m_release[0]);
    ::close(m_release[1]);
    m_pid = -1;
  }
  bool Locked() const { return m_locked; }
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_release[2] = {-1, -1};
  bool m_locked = false;
};

TEST(CardLock, AnotherProcessHoldingTheCardRefusesWritesAndBackups) {
  test::TempDir dir;
  const fs::path image = dir / "card.img";
  test::CreateSparse(image, 1 << 20);
  DriveEntry drive;
  drive.path = image;
  drive.named = true;
  const SystemView view{"", dir / "no-sysfs"};

  LockHolder other(image);
  ASSERT_TRUE(other.Locked());
  CardWriteGuard write;
  EXPECT_EQ(write.ForWrite(drive, view, false), kCardInUse);
  EXPECT_NE(write.Refusal().find("in use by process " + std::to_string(other.Pid())),
            std::string::npos)
      << write.Refusal();
  EXPECT_NE(write.Refusal().find(image.string()), std::string::npos);
  CardWriteGuard backup;
  EXPECT_EQ(backup.ForBackup(drive), kCardInUse);
  EXPECT_EQ(CardLockHolder(image).rfind("process " + std::to_string(other.Pid()), 0), 0u);

  other.Release();
  EXPECT_EQ(CardLockHolder(image), "");
  ASSERT_EQ(write.ForWrite(drive, view, false), 0) << write.Refusal();
  // Held now: a second operation, even of this process, waits its turn.
  EXPECT_EQ(backup.ForBackup(drive), kCardInUse);
  LockHolder late(image);
  EXPECT_FALSE(late.Locked());
  late.Release();  // a child shares the lock's descriptor until it ends
  write.Release();
  EXPECT_EQ(backup.ForBackup(drive), 0);
}

}  // namespace
}  // namespace trackette
