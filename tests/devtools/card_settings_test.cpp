/*
 * Tests how CardTools reads and writes the recorder card's 512-byte settings sector, found with
 * test::SettingsAddressOfD on an image from test::MakeRecorderCard. As the tests read it, bytes
 * 0..31 hold the password digest, 39 the TV system, 40 and 48 'U' marks, 41 the time zone and
 * 42..47 the device settings. Bytes 49 onward must survive every write. Counting builds a
 * CardTools whose opener records writes and injects faults from the shared FaultPlan. This lets a
 * test show that an operation wrote once, never wrote, or failed with a given code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "card/qdisk_system.h"
#include "devtools/card_tools.h"
#include "devtools/card_tools_fixture.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using Op = test::FaultPlan::Op;

class CardSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_image = m_dir / "card.img";
    ASSERT_TRUE(test::MakeRecorderCard(m_image));
    m_settings = test::SettingsAddressOfD();
    ASSERT_NE(m_settings, 0u);
    // Bytes the system does not own, which every operation must keep.
    Bytes tail(512 - 49);
    for (size_t i = 0; i < tail.size(); ++i)
      tail[i] = static_cast<uint8_t>(i * 7 + 1);
    test::PutAt(m_image, m_settings + 49, tail);
  }
  Bytes Settings() const { return test::GetAt(m_image, m_settings, 512); }
  Bytes Digest() const { return test::GetAt(m_image, m_settings, 32); }
  void SetDigest(const Bytes& digest) { test::PutAt(m_image, m_settings, digest); }
  // Each call makes a new CardTools on the same plan, so recorded writes and fault counts
  // accumulate until they are cleared.
  CardTools Counting() { return CardTools(test::FaultyOpener(m_plan)); }

  test::TempDir m_dir;
  fs::path m_image;
  uint64_t m_settings = 0;
  std::shared_ptr<test::FaultPlan> m_plan = std::make_shared<test::FaultPlan>();
};

TEST_F(CardSettingsTest, TimeZoneIsStoredAsASignedByte) {
  struct Case {
    int hours;
    int stored;
  };
  // Hours are stored as a two's-complement byte: -5 becomes 0xFB (251) and -12 becomes 244. The
  // call returns the stored byte, and byte 40 gets the 'U' mark.
  for (const Case& c : {Case{-5, 0xFB}, Case{0, 0}, Case{8, 8}, Case{-12, 244}, Case{14, 14}}) {
    SCOPED_TRACE(c.hours);
    const Bytes before = Settings();
    EXPECT_EQ(CardTools().SetTimeZone('D', c.hours), c.stored);
    Bytes expected = before;
    expected[40] = 'U';
    expected[41] = static_cast<uint8_t>(c.stored);
    EXPECT_EQ(Settings(), expected);
  }
  const Bytes before = Settings();
  // -13 and 15 lie outside -12..14, and 251 shows that the call takes hours, not the stored byte.
  // Each fails with -1 before any write.
  for (int hours : {-13, 15, 251})
    EXPECT_EQ(Counting().SetTimeZone('D', hours), -1);
  EXPECT_TRUE(m_plan->writes.empty());
  EXPECT_EQ(Settings(), before);
}

TEST_F(CardSettingsTest, SameTimeZoneTwiceWritesTheSectorOnce) {
  CardTools tools = Counting();
  EXPECT_EQ(tools.SetTimeZone('D', -5), 251);
  EXPECT_EQ(tools.SetTimeZone('D', -5), 251);
  // Repeating the same value finds the sector unchanged and skips the write.
  EXPECT_EQ(m_plan->WritesCovering(m_settings), 1);
  EXPECT_EQ(tools.SetTimeZone('D', 3), 3);
  EXPECT_EQ(m_plan->WritesCovering(m_settings), 2);
  // The mark alone missing is a change too.
  test::PutAt(m_image, m_settings + 40, Bytes{0});
  EXPECT_EQ(tools.SetTimeZone('D', 3), 3);
  EXPECT_EQ(m_plan->WritesCovering(m_settings), 3);
  EXPECT_EQ(test::GetAt(m_image, m_settings + 40, 2), (Bytes{'U', 3}));
}

TEST(TimeZoneLineTest, ShowsTheSignedHours) {
  // 0 gives an empty line, not "GMT +0".
  EXPECT_EQ(TimeZoneLine(0), "");
  EXPECT_EQ(TimeZoneLine(1), "The current time zone is GMT +1");
  EXPECT_EQ(TimeZoneLine(14), "The current time zone is GMT +14");
  EXPECT_EQ(TimeZoneLine(251), "The current time zone is GMT -5");
  EXPECT_EQ(TimeZoneLine(244), "The current time zone is GMT -12");
}

TEST(LocalOffsetTest, FollowsTheTimeZoneTruncatedTowardZero) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  struct Case {
    const char* tz;
    int hours;
  };
  // POSIX TZ offsets count west as positive, so EST5 is UTC-5. Half-hour zones are truncated
  // toward zero: 5.5 becomes 5 and -3.5 becomes -3.
  for (const Case& c : {Case{"EST5", -5}, Case{"IST-5:30", 5}, Case{"NST3:30", -3}, Case{"UTC0", 0},
                        Case{"JST-9", 9}}) {
    ::setenv("TZ", c.tz, 1);
    ::tzset();
    EXPECT_EQ(LocalUtcOffsetHours(), c.hours) << c.tz;
  }
  // Restores the caller's TZ, or removes it if none was set, so later tests see the original zone.
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST_F(CardSettingsTest, ACardWithoutPasswordAcceptsAnyPassword) {
  // With the digest bytes all zero, every password, the empty one included, is accepted.
  ASSERT_EQ(Digest(), Bytes(32, 0));
  for (const char* password : {"", "1234", "anything"}) {
    EXPECT_EQ(CardTools().CheckCardPassword('D', password), 0) << password;
    EXPECT_TRUE(CardTools().IsRecorderCard('D', password)) << password;
  }
}

TEST_F(CardSettingsTest, CheckComparesBothStoredForms) {
  struct Case {
    Bytes stored;
    const char* password;
    int code;
  };
  // Digests come in a current and a legacy stored form, and either one matches its own password. A
  // mismatch gives -4, and IsRecorderCard is true exactly when the check gives 0.
  const Case cases[] = {
      {test::CurrentFormByMd5sum("1234"), "1234", 0},
      {test::CurrentFormByMd5sum("1234"), "4321", -4},
      {test::CurrentFormByMd5sum("1234"), "", -4},
      {test::CurrentFormByMd5sum("pässwörd"), "pässwörd", 0},
      {test::LegacyFormByMd5sum("1234"), "1234", 0},
      {test::LegacyFormByMd5sum("1234"), "12", -4},
      {test::CurrentFormByMd5sum(""), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    SetDigest(c.stored);
    const Bytes before = Settings();
    EXPECT_EQ(Counting().CheckCardPassword('D', c.password), c.code);
    EXPECT_EQ(CardTools().IsRecorderCard('D', c.password), c.code == 0);
    EXPECT_EQ(Settings(), before);
  }
  EXPECT_TRUE(m_plan->writes.empty());  // a check only reads
}

TEST_F(CardSettingsTest, SetPasswordFollowsTheOldPasswordRules) {
  const Bytes none(32, 0);
  const Bytes pw1234 = test::CurrentFormByMd5sum("1234");
  struct Case {
    const char* what;
    Bytes stored;
    const char* old_password;
    const char* new_password;
    int code;
    Bytes after;
  };
  // As the cases show, the result is -2 when the card has a password and no old one is given. It
  // is -3 when a given old password is wrong or the card has none, and 0 otherwise. An empty new
  // password writes an all-zero digest; any other new digest is written in the current form.
  const Case cases[] = {
      {"empty old, empty new, no password", none, "", "", 0, none},
      {"empty old sets the first password", none, "", "1234", 0, pw1234},
      {"an old password on a card without one", none, "1111", "2", -3, none},
      {"no old password given", pw1234, "", "x", -2, pw1234},
      {"wrong old password", pw1234, "9999", "x", -3, pw1234},
      {"empty new removes the password", pw1234, "1234", "", 0, none},
      {"change", pw1234, "1234", "abcd", 0, test::CurrentFormByMd5sum("abcd")},
      {"the empty text's digest takes an empty old password", test::CurrentFormByMd5sum(""), "",
       "5", 0, test::CurrentFormByMd5sum("5")},
      {"legacy form of the empty text", test::LegacyFormByMd5sum(""), "", "", 0, none},
      {"legacy form accepted, current form written", test::LegacyFormByMd5sum("1234"), "1234",
       "abcd", 0, test::CurrentFormByMd5sum("abcd")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetDigest(c.stored);
    const Bytes before = Settings();
    EXPECT_EQ(CardTools().SetCardPassword('D', c.old_password, c.new_password), c.code);
    Bytes expected = before;
    // Only the digest bytes may change; the rest of the sector must stay as it was.
    std::copy(c.after.begin(), c.after.end(), expected.begin());
    EXPECT_EQ(Settings(), expected);
  }
  // The new password opens the card; the old one no longer does.
  SetDigest(none);
  ASSERT_EQ(CardTools().SetCardPassword('D', "", "0000"), 0);
  EXPECT_EQ(CardTools().CheckCardPassword('D', "0000"), 0);
  EXPECT_EQ(CardTools().CheckCardPassword('D', ""), -4);
  EXPECT_FALSE(CardTools().IsRecorderCard('D', "1234"));
}

TEST_F(CardSettingsTest, DeviceSettingsAreWrittenAsTheRecorderReadsThem) {
  const Bytes digest = test::CurrentFormByMd5sum("1234");
  SetDigest(digest);
  // Bytes 32..38 get 0x55 so the test can see WriteDeviceSettings clear them.
  test::PutAt(m_image, m_settings + 32, Bytes(7, 0x55));
  ASSERT_EQ(CardTools().SetTimeZone('D', -5), 251);
  const Bytes before = Settings();
  DeviceSettings s;
  s.hd_720p = false;
  s.fps_30 = false;
  s.tv_pal = true;
  s.mic_on = false;
  s.gsensor[0] = 1;
  s.gsensor[1] = 20;
  s.gsensor[2] = 7;
  ASSERT_EQ(CardTools().WriteDeviceSettings('D', s), 0);
  Bytes expected = before;
  // Bytes 32..38 are cleared, while the digest and the time zone bytes 40..41 written by
  // SetTimeZone stay.
  std::fill(expected.begin() + 32, expected.begin() + 39, 0);
  expected[39] = 1;  // PAL
  expected[42] = 0;  // VGA
  expected[43] = 0;  // 15 fps
  expected[44] = 1;  // microphone off
  expected[45] = 1;
  expected[46] = 20;
  expected[47] = 7;
  expected[48] = 'U';
  EXPECT_EQ(Settings(), expected);

  CardSettingsState state;
  ASSERT_EQ(CardTools().ReadDeviceSettings('D', &state), 0);
  EXPECT_TRUE(state.has_password);
  EXPECT_TRUE(state.timezone_written);
  EXPECT_EQ(state.timezone, 251);
  EXPECT_TRUE(state.device_settings_written);
  // Reading back returns the same settings and reports the password and time zone as present.
  EXPECT_EQ(state.device, s);

  const DeviceSettings defaults;
  ASSERT_EQ(CardTools().WriteDeviceSettings('D', defaults), 0);
  const Bytes on = test::GetAt(m_image, m_settings + 39, 10);
  // The defaults are written as NTSC, 720p, 30 fps, microphone on and 10 for each G-sensor value,
  // with both marks set.
  EXPECT_EQ(on, (Bytes{0, 'U', 251, 1, 1, 0, 10, 10, 10, 'U'}));

  // Middle G-sensor values of 0, 21 and -1 are rejected with -5, and nothing is written.
  for (int level : {0, 21, -1}) {
    DeviceSettings bad;
    bad.gsensor[1] = level;
    EXPECT_EQ(Counting().WriteDeviceSettings('D', bad), -5) << level;
  }
  EXPECT_TRUE(m_plan->writes.empty());
}

// Cards the services must leave alone: no write reaches them and each operation fails.
TEST_F(CardSettingsTest, LeavesCardsNotInTheRecorderLayoutUntouched) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    int check_code;
  };
  const Case cases[] = {
      {"blank card", [](const fs::path& p) { test::CreateSparse(p, 4ull << 30); }, -1},
      {"card returned to the PC format: the old recorder volume is still at 128 MiB",
       [](const fs::path& p) {
         ASSERT_TRUE(test::MakeRecorderCard(p));
         ASSERT_TRUE(RemoveCardFormat('D', nullptr));
       },
       -1},
      {"recorder PC volume but nothing at 128 MiB",
       [](const fs::path& p) {
         ASSERT_TRUE(test::MakeRecorderCard(p));
         test::PutAt(p, 0x8000000, Bytes(512, 0));
       },
       -1},
      {"card of 2 GiB", [](const fs::path& p) { test::CreateSparse(p, 2ull << 30); }, -8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path image = m_dir / "other.img";
    fs::remove(image);
    // The image is registered before make, which works through drive D, and again after it.
    test::UseImages({image});
    c.make(image);
    test::UseImages({image});
    // Cleared for each case so the check below counts only this case's operations.
    m_plan->writes.clear();
    CardTools tools = Counting();
    // Reads give -1 on each non-recorder layout and -8 on the 2 GiB card, while every write gives
    // -1.
    EXPECT_EQ(tools.CheckCardPassword('D', "1234"), c.check_code);
    EXPECT_FALSE(tools.IsRecorderCard('D', ""));
    EXPECT_EQ(tools.SetTimeZone('D', 2), -1);
    EXPECT_EQ(tools.SetCardPassword('D', "", "1234"), -1);
    EXPECT_EQ(tools.WriteDeviceSettings('D', DeviceSettings{}), -1);
    CardSettingsState state;
    EXPECT_EQ(tools.ReadDeviceSettings('D', &state), c.check_code);
    EXPECT_TRUE(m_plan->writes.empty());
  }
  // A letter outside the drive table.
  EXPECT_EQ(CardTools().CheckCardPassword('M', ""), -1);
  EXPECT_EQ(CardTools().SetTimeZone('M', 0), -1);
}

TEST_F(CardSettingsTest, ADriveRefusedForWantOfRightsGivesMinusThirteen) {
  m_plan->open_error = EACCES;
  // Only CheckCardPassword passes the access error through as -13; the other operations give -1. A
  // different open error such as EIO also gives -1.
  EXPECT_EQ(Counting().CheckCardPassword('D', ""), -13);
  EXPECT_FALSE(Counting().IsRecorderCard('D', ""));
  EXPECT_EQ(Counting().SetCardPassword('D', "", "1"), -1);
  EXPECT_EQ(Counting().SetTimeZone('D', 1), -1);
  m_plan->open_error = EIO;
  EXPECT_EQ(Counting().CheckCardPassword('D', ""), -1);
}

// A device failing one read or write: each operation gives its failure code and the settings
// sector keeps every byte.
TEST_F(CardSettingsTest, FaultsLeaveTheSettingsSectorIntact) {
  SetDigest(test::CurrentFormByMd5sum("1234"));
  // Sector numbers are byte addresses / 512, so 0x40000 is 0x8000000 / 512, the recorder boot
  // sector at 128 MiB.
  const uint64_t settings_sector = m_settings / 512;
  struct Fault {
    const char* what;
    Op op;
    uint64_t sector;
  };
  const Fault faults[] = {
      {"settings read", Op::kRead, settings_sector},
      {"settings write", Op::kWrite, settings_sector},
      {"recorder boot sector read", Op::kRead, 0x40000},
      {"PC boot sector read", Op::kRead, 0},
  };
  struct Operation {
    const char* what;
    std::function<int(CardTools&)> run;
    // A write fault gives -12 for SetCardPassword and WriteDeviceSettings but -1 for SetTimeZone.
    // The two read-only operations never write, so a write fault leaves them at 0.
    int on_read_fault, on_write_fault;
  };
  const Operation operations[] = {
      {"SetTimeZone", [](CardTools& t) { return t.SetTimeZone('D', -5); }, -1, -1},
      {"SetCardPassword", [](CardTools& t) { return t.SetCardPassword('D', "1234", "5678"); }, -1,
       -12},
      {"WriteDeviceSettings", [](CardTools& t) { return t.WriteDeviceSettings('D', {}); }, -1, -12},
      {"CheckCardPassword", [](CardTools& t) { return t.CheckCardPassword('D', "1234"); }, -1, 0},
      {"ReadDeviceSettings",
       [](CardTools& t) {
         CardSettingsState s;
         return t.ReadDeviceSettings('D', &s);
       },
       -1, 0},
  };
  for (const Operation& operation : operations) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(operation.what) + " / " + fault.what);
      const Bytes before = Settings();
      *m_plan = test::FaultPlan{};
      m_plan->op = fault.op;
      m_plan->sector = fault.sector;
      CardTools tools = Counting();
      const int expected =
          fault.op == Op::kRead ? operation.on_read_fault : operation.on_write_fault;
      EXPECT_EQ(operation.run(tools), expected);
      // A failure must come from the injected fault, which the plan counts.
      if (expected != 0) {
        EXPECT_GT(m_plan->faults, 0);
      }
      // Whatever failed, the whole sector, including the pattern bytes from SetUp, is unchanged.
      EXPECT_EQ(Settings(), before);
    }
  }
  // Without faults the same operations go through.
  EXPECT_EQ(CardTools().SetCardPassword('D', "1234", "5678"), 0);
}

}  // namespace
}  // namespace trackette
