/*
 * Runs the built trackette-cli in a shell against a blank 4 GiB sparse image and checks its exit
 * codes, JSON and text output. The tests cover listing drives, formatting, unformatting, refusing
 * unconfirmed or out-of-table writes, and tracing why a blank image is no recorder card. Each test
 * gets a fresh image from SetUp. Tests that need a card call Format first, and it must succeed
 * before there is anything to list or unformat.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "card/card_fixture.h"
#include "support/test_support.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Quotes only the CLI path for the shell and appends ARGS as given, so callers quote file names
// themselves, as m_quoted does.
std::string Cli(const std::string& args) {
  return test::ShellQuote(test::CliPath()) + " " + args;
}

class CardCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_image = m_dir / "card.img";
    // 4ull << 30 is 4 GiB. A sparse file reads back as zeros, which the tests below rely on when
    // they compare the first sector with zeros.
    test::CreateSparse(m_image, 4ull << 30);
    m_quoted = test::ShellQuote(m_image.string());
  }
  void Format() {
    // --yes answers the confirmation. A failed ASSERT here returns only from Format, not from the
    // calling test.
    const auto r = test::RunCommand(Cli("card format --yes --card " + m_quoted + " 2>/dev/null"));
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }

  test::TempDir m_dir;
  fs::path m_image;
  std::string m_quoted;
};

TEST_F(CardCliTest, ListsTheDriveTableWithNamedImages) {
  const auto r = test::RunCommand(Cli("drives --json --card " + m_quoted + " 2>/dev/null"));
  ASSERT_EQ(r.exit_code, 0);
  const auto drives = nlohmann::json::parse(r.out);
  ASSERT_TRUE(drives.is_array());
  const auto it = std::find_if(drives.begin(), drives.end(),
                               [&](const auto& d) { return d["path"] == m_image.string(); });
  ASSERT_NE(it, drives.end()) << r.out;
  // --card adds the image to the drive table as kind image, with its full 4 GiB size and its bare
  // file name as the description.
  EXPECT_EQ((*it)["kind"], "image");
  EXPECT_EQ((*it)["size"], 4ull << 30);
  EXPECT_EQ((*it)["description"], "card.img");
}

// A freshly formatted card holds its preallocated files but no recording yet.
TEST_F(CardCliTest, AFreshlyFormattedCardListsNoRecordings) {
  Format();
  const auto r = test::RunCommand(Cli("card list --json " + m_quoted));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::array());
  // The text form, given a drive letter plus --card, counts the preallocated files as other
  // directory entries while the JSON list stays empty.
  const auto text = test::RunCommand(Cli("card list D --card " + m_quoted));
  EXPECT_NE(text.out.find("0 recordings (0 unreadable), 30 other directory entries"),
            std::string::npos)
      << text.out;
  const auto gps = test::RunCommand(Cli("card gpslog --json " + m_quoted));
  ASSERT_EQ(gps.exit_code, 0) << gps.out;
  EXPECT_EQ(nlohmann::json::parse(gps.out), nlohmann::json::array());
}

TEST_F(CardCliTest, UnformatLeavesAPcVolume) {
  Format();
  const auto r = test::RunCommand(Cli("card unformat --yes --card " + m_quoted + " 2>/dev/null"));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const auto ls = test::RunCommand(Cli("card list " + m_quoted + " 2>&1"));
  EXPECT_EQ(ls.exit_code, 1);
  // The PC volume is no recorder card's (the old recorder volume behind it is left as it was).
  EXPECT_NE(ls.out.find("(-5)"), std::string::npos) << ls.out;
  // fsck.fat -n checks without writing; the check runs only where the tool is installed.
  if (test::HaveProgram("fsck.fat")) {
    EXPECT_EQ(test::RunCommand("fsck.fat -n " + m_quoted + " >/dev/null 2>&1").exit_code, 0);
  }
}

TEST_F(CardCliTest, WritesNothingWithoutConfirmationOrOutsideTheTable) {
  auto r = test::RunCommand(Cli("card format --card " + m_quoted + " </dev/null 2>/dev/null"));
  EXPECT_EQ(r.exit_code, 1);
  // The image was all zeros after SetUp, so a zero first sector shows nothing was written when
  // stdin gives no confirmation.
  EXPECT_EQ(test::GetAt(m_image, 0, 512), Bytes(512, 0));
  r = test::RunCommand(Cli("card unformat --card " + m_quoted + " </dev/null 2>/dev/null"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(test::GetAt(m_image, 0, 512), Bytes(512, 0));
  // A drive letter beyond the table, a missing image, a fixed disk: refused.
  r = test::RunCommand(Cli("card format --yes M 2>/dev/null"));
  EXPECT_EQ(r.exit_code, 2);
  r = test::RunCommand(Cli("card format --yes --card " +
                           test::ShellQuote((m_dir / "no.img").string()) + " 2>/dev/null"));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_FALSE(fs::exists(m_dir / "no.img"));
  // Only disks present on this machine are tried, and each must be refused with exit 2.
  for (const char* disk : {"/dev/vda", "/dev/sda", "/dev/nvme0n1"}) {
    if (!fs::exists(disk)) continue;
    r = test::RunCommand(Cli(std::string("card format --yes --card ") + disk + " 2>&1"));
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find("refused"), std::string::npos) << r.out;
  }
}

TEST_F(CardCliTest, TracesWhyACardIsNotARecorderCard) {
  // The blank image has no boot signature, so loading the MBR fails first and Init reports that
  // failure; stderr is joined so the trace lines can be searched.
  const auto r = test::RunCommand("TRACKETTE_TRACE=1 " + Cli("card list " + m_quoted + " 2>&1"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("QDiskSystem::LoadMBR() - Signature !=0xAA55 \n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("QDiskSystem::Init() - Load MBR failed \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(-3)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace trackette
