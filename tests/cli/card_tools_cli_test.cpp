/*
 * Runs the card tools of trackette-cli against a recorder card image built fresh for each test.
 * The tests check exit codes, printed lines, JSON and the bytes each tool leaves in the settings
 * block or the firmware area. SetUp finds the settings block's offset once, and Digest reads the
 * 32 bytes there that the password tools write. The tests expect exit 1 where the card refuses or
 * no confirmation is given, and exit 2 for a bad argument or a drive outside the table.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "card/card_fixture.h"
#include "devtools/card_tools_fixture.h"
#include "support/test_support.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

std::string Cli(const std::string& args) {
  return test::ShellQuote(test::CliPath()) + " " + args;
}

class CardToolsCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_image = m_dir / "card.img";
    ASSERT_TRUE(test::MakeRecorderCard(m_image));
    m_settings = test::SettingsAddressOfD();
    m_card = test::ShellQuote(m_image.string());
  }
  // Runs `trackette-cli card ARGS` on the card; standard error joins the output.
  test::CommandResult Card(const std::string& args) {
    // stdin is /dev/null, so any prompt for a password or confirmation finds no terminal, and
    // stderr is joined so refusal texts can be matched.
    return test::RunCommand(Cli("card " + args + " </dev/null 2>&1"));
  }
  Bytes Digest() const { return test::GetAt(m_image, m_settings, 32); }

  test::TempDir m_dir;
  fs::path m_image;
  uint64_t m_settings = 0;
  std::string m_card;
};

TEST_F(CardToolsCliTest, TimeZoneStoresTheHoursAndPrintsTheLine) {
  auto r = Card("timezone " + m_card + " -5");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, "The current time zone is GMT -5\n");
  EXPECT_EQ(test::GetAt(m_image, m_settings + 40, 2), (Bytes{'U', 0xFB}));
  // The drive letter D together with --card addresses the same image. The JSON repeats the stored
  // value, the hours and the same text line.
  r = test::RunCommand(Cli("card timezone --json --card " + m_card + " D 3"));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["timezone"], 3);
  EXPECT_EQ(j["hours"], 3);
  EXPECT_EQ(j["text"], "The current time zone is GMT +3");
  // 15 and -13 lie outside the accepted hours, while x and 1.5 are not whole numbers; each is a
  // usage error.
  for (const char* bad : {"15", "-13", "x", "1.5"}) {
    EXPECT_EQ(Card("timezone " + m_card + " " + bad).exit_code, 2) << bad;
  }
  // Without HOURS, the PC's offset.
  r = test::RunCommand("TZ=JST-9 " + Cli("card timezone " + m_card));
  EXPECT_EQ(r.out, "The current time zone is GMT +9\n");
}

TEST_F(CardToolsCliTest, PasswordIsSetCheckedChangedAndRemoved) {
  // --old '' stands for a card with no password yet. The digest written is compared with what the
  // fixture derives from the md5 of 1234.
  auto r = Card("password " + m_card + " --old '' --new 1234");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, "Password setting finished !!\n");
  EXPECT_EQ(Digest(), test::CurrentFormByMd5sum("1234"));

  EXPECT_EQ(Card("check-password " + m_card + " 1234").exit_code, 0);
  r = Card("check-password " + m_card + " 9999");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Wrong password !!\""), std::string::npos) << r.out;
  // The JSON form reports the refusal as accepted false, with the card's numeric code.
  r = test::RunCommand(Cli("card check-password --json " + m_card + " 9999"));
  EXPECT_EQ(nlohmann::json::parse(r.out)["accepted"], false);
  EXPECT_EQ(nlohmann::json::parse(r.out)["code"], -4);

  // No old password and no terminal to ask: the card refuses.
  r = Card("password " + m_card + " --new 77");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Please enter the old password!!"), std::string::npos) << r.out;
  // A wrong old password leaves the stored digest of 1234 in place, as the Digest check below
  // confirms.
  r = Card("password " + m_card + " --old 4321 --new 77");
  EXPECT_NE(r.out.find("The old password is not correct !!"), std::string::npos) << r.out;
  EXPECT_EQ(Digest(), test::CurrentFormByMd5sum("1234"));

  // An empty new password removes the password, and all 32 digest bytes become zero.
  EXPECT_EQ(Card("password " + m_card + " --old 1234 --new ''").exit_code, 0);
  EXPECT_EQ(Digest(), Bytes(32, 0));
  // No new password and no terminal to ask: nothing happens.
  EXPECT_EQ(Card("password " + m_card + " --old ''").exit_code, 2);
  EXPECT_EQ(Card("check-password " + m_card).exit_code, 2);
  EXPECT_EQ(Digest(), Bytes(32, 0));
}

TEST_F(CardToolsCliTest, PasswordsAndDigestsAppearInNoOutputOrTrace) {
  const std::string password = "Zq7-secret-pw";
  // The md5 of the password is searched for as well, so neither the plain text nor its digest may
  // leak.
  const std::string digest = test::Md5sum(password);
  const fs::path state = m_dir / "state";
  const std::string env =
      "TRACKETTE_TRACE=1 XDG_STATE_HOME=" + test::ShellQuote(state.string()) + " ";
  // Each command runs with tracing on and its state kept under the temp dir. The output and stderr
  // of all six runs are joined so one search covers them.
  std::string all;
  for (const std::string& args :
       {"password " + m_card + " --old '' --new " + password,
        "check-password " + m_card + " " + password, "check-password " + m_card + " wrong",
        "password " + m_card + " --old wrong --new x", "settings --json " + m_card,
        "password " + m_card + " --old " + password + " --new ''"}) {
    all += test::RunCommand(env + Cli("card " + args + " </dev/null 2>&1")).out;
  }
  EXPECT_EQ(all.find(password), std::string::npos) << all;
  EXPECT_EQ(all.find(digest), std::string::npos) << all;
  // With an error_code, a state directory that was never created ends the loop at once instead of
  // throwing.
  std::error_code ec;
  for (const auto& f : fs::recursive_directory_iterator(state, ec)) {
    const std::string text = test::ReadFileText(f.path());
    EXPECT_EQ(text.find(password), std::string::npos) << f.path();
    EXPECT_EQ(text.find(digest), std::string::npos) << f.path();
  }
}

TEST_F(CardToolsCliTest, DeviceSettingsAreShownAndWritten) {
  auto r = Card("settings " + m_card + " --resolution vga");
  EXPECT_EQ(r.exit_code, 2) << r.out;  // a first write names every setting
  // Naming every setting in one run lets the first write go through. The bytes read back
  // afterwards sit in the settings block at the fixture's offset.
  r = Card("settings " + m_card +
           " --resolution vga --frame-rate 15 --tv-out pal --mic off --gsensor 3,4,5");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(test::GetAt(m_image, m_settings + 42, 7), (Bytes{0, 0, 1, 3, 4, 5, 'U'}));
  EXPECT_EQ(test::GetAt(m_image, m_settings + 39, 1), Bytes{1});
  // Once a full write exists, a later write may name only some settings. The JSON below shows the
  // rest kept from the first write.
  r = Card("settings " + m_card + " --resolution 720p --gsensor 20,1,9");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  r = test::RunCommand(Cli("card settings --json " + m_card));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["resolution"], "720p");
  EXPECT_EQ(j["frame_rate"], 15);
  EXPECT_EQ(j["tv_out"], "pal");
  EXPECT_EQ(j["mic"], "off");
  EXPECT_EQ(j["gsensor"], nlohmann::json({20, 1, 9}));
  EXPECT_EQ(j["has_password"], false);
  // A zero axis, too few or too many axes, an unknown resolution and an unknown mic value are each
  // refused as usage errors.
  for (const char* bad : {"--gsensor 0,1,1", "--gsensor 1,2", "--gsensor 1,2,3,4",
                          "--resolution 1080p", "--mic maybe"}) {
    EXPECT_EQ(Card("settings " + m_card + " " + bad).exit_code, 2) << bad;
  }
}

TEST_F(CardToolsCliTest, FirmwareIsUploadedOnlyToARecorderCardAndWhenConfirmed) {
  // The firmware image is 655360 bytes of 0x5A with KVBOOT at its start. short.bin below is one
  // byte shorter and is refused.
  Bytes image(655360, 0x5A);
  std::memcpy(image.data(), "KVBOOT", 6);
  const fs::path file = m_dir / "fw.bin";
  test::WriteFileBytes(file, image);
  const std::string fw = test::ShellQuote(file.string());

  // Without --yes and with no terminal the upload is refused, and the slot's first sector stays
  // all 0xFF.
  auto r = Card("firmware " + m_card + " " + fw + " --slot 125");  // not confirmed
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_EQ(test::GetAt(m_image, 0x7D00000, 512), Bytes(512, 0xFF));
  r = Card("firmware --json --yes " + m_card + " " + fw + " --slot 125");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["text"], "Firmware upload finished !!");
  EXPECT_EQ(j["slot"], 0x7D00000);
  // The uploaded image lands 512 bytes past the slot offset that the JSON reports.
  EXPECT_EQ(test::GetAt(m_image, 0x7D00000 + 512, image.size()), image);

  test::WriteFileBytes(m_dir / "short.bin", Bytes(655359, 1));
  EXPECT_EQ(
      Card("firmware --yes " + m_card + " " + test::ShellQuote((m_dir / "short.bin").string()))
          .exit_code,
      1);
  // --slot 7 is a usage error (2), unlike the short file, which the tool refuses with exit 1.
  EXPECT_EQ(Card("firmware --yes " + m_card + " " + fw + " --slot 7").exit_code, 2);

  // After unformat the image no longer holds a recorder card, so the firmware tool refuses it.
  ASSERT_EQ(Card("unformat --yes --card " + m_card).exit_code, 0);
  r = Card("firmware --yes " + m_card + " " + fw);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Disk not formatted !!"), std::string::npos) << r.out;
}

TEST_F(CardToolsCliTest, SpeedTestPrintsBothSpeeds) {
  auto r = test::RunCommand(Cli("card speedtest " + m_card + " 2>/dev/null"));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("Read speed :[0-9]+ kB/sec  Write speed :[0-9]+ kB/sec\n")))
      << r.out;
  const fs::path small = m_dir / "small.img";
  // A blank 2 GiB sparse image holds no recorder card, and the speed test refuses it with the
  // message about drive D.
  test::CreateSparse(small, 2ull << 30);
  r = Card("speedtest " + test::ShellQuote(small.string()));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Please make sure your disk is D:\\ ."), std::string::npos) << r.out;
}

TEST_F(CardToolsCliTest, RefusesDrivesOutsideTheTable) {
  EXPECT_EQ(Card("timezone M 1").exit_code, 2);
  EXPECT_EQ(
      Card("check-password " + test::ShellQuote((m_dir / "none.img").string()) + " 1").exit_code,
      2);
  // Refusing a missing image must not create it.
  EXPECT_FALSE(fs::exists(m_dir / "none.img"));
  for (const char* disk : {"/dev/vda", "/dev/sda", "/dev/nvme0n1"}) {
    if (!fs::exists(disk)) continue;
    const auto r = Card(std::string("speedtest ") + disk);
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find("refused"), std::string::npos) << r.out;
  }
  // password with no card is a usage error, while --help alone succeeds.
  EXPECT_EQ(Card("password").exit_code, 2);
  EXPECT_EQ(test::RunCommand(Cli("card password --help")).exit_code, 0);
}

}  // namespace
}  // namespace trackette
