// trackette-cli before it writes to a card: another file system on the target needs --force, and
// a card another process holds is left alone by every write and backup, which say who holds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "card/card_fixture.h"
#include "common/byte_order.h"
#include "support/test_support.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;

// Standard error joined to the output.
test::CommandResult Cli(const std::string& args) {
  // Every run joins stderr to the output and takes stdin from /dev/null. No command can then wait
  // for a confirmation, and any refusal text ends up in out.
  return test::RunCommand(test::ShellQuote(test::CliPath()) + " " + args + " 2>&1 </dev/null");
}

std::string Md5(const fs::path& file) {
  // Hashes through stdin, so the output holds no file name and two results compare equal only when
  // the bytes match.
  return test::RunCommand("md5sum < " + test::ShellQuote(file.string())).out;
}

TEST(CardWriteSafety, AnotherFileSystemIsOverwrittenOnlyWithForce) {
  test::TempDir dir;
  // Points XDG_STATE_HOME at the temp dir for this process and every command it starts, so the
  // CLI's state stays inside the test.
  setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
  const fs::path image = dir / "ext4.img";
  test::CreateSparse(image, 2049ull << 20);
  test::Bytes superblock(512, 0);
  // Byte 56 of the superblock at offset 1024 holds the ext2/3/4 magic 0xEF53 in little-endian
  // order; the rest of the image stays zeros.
  StoreLE16(&superblock[56], 0xEF53);
  test::PutAt(image, 1024, superblock);
  const std::string img = test::ShellQuote(image.string());
  const std::string before = Md5(image);

  // Both writes must refuse, name the file system and point to --force, and they must leave the
  // image's md5 unchanged.
  for (const char* op : {"format", "unformat"}) {
    SCOPED_TRACE(op);
    const auto r = Cli(std::string("card ") + op + " --yes " + img);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find(image.string() + " holds an ext2/3/4 file system"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("--force"), std::string::npos) << r.out;
    EXPECT_EQ(Md5(image), before);
  }
  const auto forced = Cli("card format --yes --force " + img);
  ASSERT_EQ(forced.exit_code, 0) << forced.out;
  EXPECT_EQ(Cli("card list " + img).exit_code, 0);
  // A card in the recorder's layout needs no force.
  EXPECT_EQ(Cli("card unformat --yes " + img).exit_code, 0);
}

TEST(CardWriteSafety, ACardAnotherProcessHoldsIsLeftAlone) {
  test::TempDir dir;
  setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
  const fs::path image = dir / "card.img";
  const std::string img = test::ShellQuote(image.string());
  ASSERT_EQ(Cli("simulate card --card-size 2049M --picture 320x240 --quantiser 24 --seconds 1 "
                "--groups 1,1 " +
                img)
                .exit_code,
            0);
  const std::string before = Md5(image);

  // held carries the child's report that it holds the lock, and release carries the parent's word
  // to let go.
  int held[2];
  int release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The child takes an exclusive flock without blocking and answers y or n. It keeps the fd, and
    // with it the lock, until a byte arrives on release; exiting then drops the lock.
    const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    (void)!::write(held[1], &ok, 1);
    char c;
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char ok = 'n';
  // Waiting for the child's answer makes sure the lock is held before any write is tried.
  ASSERT_EQ(::read(held[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');

  // Every refusal must name the holder by its pid.
  const std::string who = "in use by process " + std::to_string(holder);
  const fs::path out = dir / "backup";
  const std::vector<std::string> writes = {
      "card format --yes " + img,
      "card unformat --yes " + img,
      "card timezone " + img + " 3",
      "card password " + img + " --old '' --new secret",
      "card speedtest " + img,
      "card delete " + img + " --groups 1 --yes",
      "card unlock " + img + " --all",
      "card backup " + img + " --groups 1 --out " + test::ShellQuote(out.string()),
  };
  for (const std::string& args : writes) {
    SCOPED_TRACE(args);
    const auto r = Cli(args);
    EXPECT_NE(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find(who), std::string::npos) << r.out;
  }
  EXPECT_EQ(Md5(image), before);
  // The backup may leave an empty directory, but no file in it.
  EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out));
  // Reading the card needs no lock.
  EXPECT_EQ(Cli("card list " + img).exit_code, 0);

  const char c = 'x';
  // Releasing and reaping the child drops the lock. After that, delete succeeds and changes the
  // image.
  ASSERT_EQ(::write(release[1], &c, 1), 1);
  int status = 0;
  ::waitpid(holder, &status, 0);
  for (int fd : {held[0], held[1], release[0], release[1]})
    ::close(fd);
  const auto r = Cli("card delete " + img + " --groups 1 --yes");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(Md5(image), before);
}

}  // namespace
}  // namespace trackette
