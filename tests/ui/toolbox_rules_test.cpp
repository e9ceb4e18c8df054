// The tool box's decisions without a dialog: the password checks and every result's box, the
// language and map-service lists, the time-zone line and the confirmation naming the card.
#include <gtest/gtest.h>

#include "devtools/card_format.h"
#include "devtools/card_tools.h"
#include "ui/texts/ui_strings.h"
#include "ui/toolbox/toolbox_rules.h"

namespace trackette {
namespace {

// Both SetUp and TearDown put English back, so a test that switches language
// (MapServicesFollowTheLanguage sets 2052) cannot leak its table into the next test's string
// comparisons.
class ToolBoxRules : public testing::Test {
 protected:
  void SetUp() override { SetUiLanguage(kEnglish); }
  void TearDown() override { SetUiLanguage(kEnglish); }
};

// PasswordInputBox judges only the typed fields and whether the card has a password: it returns 0
// when the input may go on to the card, otherwise the id of the box to show.
TEST_F(ToolBoxRules, PasswordInputIsCheckedBeforeTheCard) {
  struct Case {
    bool has_password;
    const char *old_pw, *new_pw, *confirm;
    uint32_t box;
  };
  // Traced rules: on a card with a password, empty old with empty new gives 317, but old "0000"
  // with empty new gives 0 (removal); a mismatched confirmation gives 319 whether or not the card
  // has a password.
  const Case cases[] = {
      {false, "", "1234", "1234", 0},     // first password
      {false, "", "", "", 0},             // no password stays none
      {true, "", "", "", 317},            // a card with a password needs the new one
      {true, "", "1234", "", 317},        // or its confirmation
      {true, "", "", "1234", 317},        //
      {true, "0000", "", "", 0},          // removing the password
      {true, "0000", "1234", "1234", 0},  // changing it
      {false, "", "1234", "4321", 319},   // mismatched confirmation
      {true, "0000", "1234", "1235", 319},
      {true, "", "1234", "1234", 0},  // the engine answers 318 for a missing old password
  };
  for (const Case& c : cases)
    EXPECT_EQ(PasswordInputBox(c.has_password, c.old_pw, c.new_pw, c.confirm), c.box)
        << c.has_password << " '" << c.old_pw << "' '" << c.new_pw << "' '" << c.confirm << "'";
}

// Each card result maps to one text id and icon; with_letter marks 314, whose text takes the drive
// letter (see BoxTextsTakeTheDriveLetter).
TEST_F(ToolBoxRules, EveryResultHasItsBox) {
  struct Case {
    ToolBoxBox got, want;
  };
  // kTargetRefused gives 328 from the password path but 314 with the letter from the firmware
  // path, so the two maps are not interchangeable.
  const Case cases[] = {
      {PasswordResultBox(card_result::kOk), {316, BoxIcon::kInformation}},
      {PasswordResultBox(card_result::kWriteFailed), {328, BoxIcon::kWarning}},
      {PasswordResultBox(card_result::kTargetRefused), {328, BoxIcon::kWarning}},
      {PasswordResultBox(card_result::kInUse), {328, BoxIcon::kWarning}},
      {PasswordResultBox(card_result::kWrongOldPassword), {320, BoxIcon::kWarning}},
      {PasswordResultBox(card_result::kNoOldPassword), {318, BoxIcon::kWarning}},
      {PasswordResultBox(card_result::kFailed), {314, BoxIcon::kWarning, true}},
      {FirmwareResultBox(card_result::kOk), {312, BoxIcon::kInformation}},
      {FirmwareResultBox(card_result::kNotRecorderFormat), {301, BoxIcon::kError}},
      {FirmwareResultBox(card_result::kOutOfMemory), {315, BoxIcon::kError}},
      {FirmwareResultBox(card_result::kInvalid), {313, BoxIcon::kWarning}},
      {FirmwareResultBox(card_result::kFailed), {314, BoxIcon::kWarning, true}},
      {FirmwareResultBox(card_result::kTargetRefused), {314, BoxIcon::kWarning, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.text, c.want.text);
    EXPECT_EQ(c.got.icon, c.want.icon) << c.want.text;
    EXPECT_EQ(c.got.with_letter, c.want.with_letter) << c.want.text;
  }
  using Boxes = std::vector<ToolBoxBox>;
  // A format result may need more than one box: kCardTooSmall puts 332 before the general 328,
  // while another code such as -1 gives 328 alone.
  EXPECT_EQ(FormatResultBoxes(true, 0), (Boxes{{306, BoxIcon::kInformation}}));
  EXPECT_EQ(FormatResultBoxes(false, kCardTooSmall),
            (Boxes{{332, BoxIcon::kError}, {328, BoxIcon::kError}}));
  EXPECT_EQ(FormatResultBoxes(false, -1), (Boxes{{328, BoxIcon::kError}}));
  EXPECT_EQ(RemoveFormatResultBoxes(true), (Boxes{{323, BoxIcon::kWarning}}));
  EXPECT_EQ(RemoveFormatResultBoxes(false), (Boxes{{324, BoxIcon::kWarning}}));
}

TEST_F(ToolBoxRules, BoxTextsTakeTheDriveLetter) {
  // The 314 box gets 'E' written into its text, while 323 has no letter and comes back as the
  // plain table text.
  EXPECT_EQ(BoxText({314, BoxIcon::kWarning, true}, 'E').toStdString(),
            "Please make sure your disk is E:\\ .");
  EXPECT_EQ(BoxText({323, BoxIcon::kWarning}, 'E').toStdString(),
            "Remove format finished and this program will close.\n\nPlease remove the SD card, "
            "and then re-plug in.");
  // Both speeds are printed as whole kB/sec numbers right after the colon, with two spaces between
  // the parts.
  EXPECT_EQ(SpeedTestText(12345, 678).toStdString(),
            "Read speed :12345 kB/sec  Write speed :678 kB/sec");
}

TEST_F(ToolBoxRules, LanguageListInItsOrderWithEnglishForStrangers) {
  const auto& list = ToolBoxLanguages();
  const uint16_t ids[] = {14337, 2052, 1028, 1029, 1033, 1036, 1031,
                          1041,  1042, 1046, 1049, 1034, 1055, 1045};
  for (size_t i = 0; i < list.size(); ++i)
    EXPECT_EQ(list[i].id, ids[i]) << i;
  EXPECT_STREQ(list[1].name, "中文(简体)");
  EXPECT_STREQ(list[3].name, "český");
  EXPECT_STREQ(list[10].name, "Pусский");
  EXPECT_EQ(list[10].name[0], 'P');  // Latin capital P
  EXPECT_STREQ(list[0].name, "العربية");
  // 1033 is at index 4 of ids above; 1043 is absent, so -1.
  EXPECT_EQ(LanguageRow(1033), 4);
  EXPECT_EQ(LanguageRow(1043), -1);
  // The first argument is the stored choice, the second the user's default: a stored listed id is
  // kept, 0 falls to the default if listed, and a stored unlisted id (3082, 1) gives 1033 even
  // when the default (1049) is listed.
  EXPECT_EQ(ToolBoxLanguageFor(2052, 1033), 2052);
  EXPECT_EQ(ToolBoxLanguageFor(0, 1049), 1049);  // not set: the user's default
  EXPECT_EQ(ToolBoxLanguageFor(0, 1043), 1033);  // Dutch is not in the list
  EXPECT_EQ(ToolBoxLanguageFor(3082, 1049), 1033);
  EXPECT_EQ(ToolBoxLanguageFor(1, 1033), 1033);  // a table of its own, but not in the list
}

// With English the three names are fixed; under 2052 the first two come from that table's ids 446
// and 118, and the third is not checked.
TEST_F(ToolBoxRules, MapServicesFollowTheLanguage) {
  EXPECT_EQ(MapServiceNames(),
            (QStringList{QStringLiteral("Google Map"), QStringLiteral("China Map"),
                         QStringLiteral("Yandex Map")}));
  SetUiLanguage(2052);
  const QStringList chinese = MapServiceNames();
  ASSERT_EQ(chinese.size(), 3);
  EXPECT_EQ(chinese[0], LoadUiString(446, 2052));
  EXPECT_EQ(chinese[1], LoadUiString(118, 2052));
}

// 0 and -1 give no line; 1 to 14 read as east offsets, while 251 and 244 read as the byte minus
// 256: 251 - 256 = -5, 244 - 256 = -12.
TEST_F(ToolBoxRules, TimeZoneLineFromTheHeldValue) {
  struct Case {
    int held;
    const char* line;
  };
  const Case cases[] = {
      {0, ""},
      {-1, ""},  // the last SetTimeZone failed
      {1, "The current time zone is GMT +1"},
      {14, "The current time zone is GMT +14"},
      {251, "The current time zone is GMT -5"},
      {244, "The current time zone is GMT -12"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TimeZoneText(c.held).toStdString(), c.line) << c.held;
}

// 7948206080 bytes appear as "7.9 GB", that is 7.948 divided in thousands and rounded to one
// decimal.
TEST_F(ToolBoxRules, ConfirmationNamesTheCard) {
  DriveEntry d;
  d.letter = 'E';
  d.path = "/dev/sdb";
  d.size = 7948206080;
  d.description = "SD card";
  const std::string q = CardQuestion(308, d).toStdString();
  EXPECT_EQ(q.rfind("Do you want to format this card?\n\n", 0), 0u) << q;
  EXPECT_NE(q.find("E:"), std::string::npos) << q;
  EXPECT_NE(q.find("/dev/sdb"), std::string::npos) << q;
  EXPECT_NE(q.find("SD card"), std::string::npos) << q;
  EXPECT_NE(q.find("7.9 GB"), std::string::npos) << q;
  // Id 325 selects a different leading question before the same card description.
  EXPECT_EQ(CardQuestion(325, d).toStdString().rfind(
                "Remove all the data and restore the PC card format?", 0),
            0u);
}

// SystemMenuItemsFor gives one item with id 16 for a non-empty text and none for an empty one.
TEST_F(ToolBoxRules, AboutCaptionAndSystemMenu) {
  EXPECT_EQ(AboutCaption().toStdString(), "About Trackette");
  const auto items = SystemMenuItemsFor(LoadUiString(411));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].first, 16);
  EXPECT_EQ(items[0].second.toStdString(), "About TRQPlayer");
  EXPECT_TRUE(SystemMenuItemsFor(QString()).empty());
}

}  // namespace
}  // namespace trackette
