#include <gtest/gtest.h>

#include "ui/texts/ui_strings.h"

namespace trackette {
namespace {

TEST(UiStrings, LanguageFallsBackThroughPrimaryLanguageToEnglish) {
  struct Case {
    uint16_t language;
    uint32_t id;
    const char* text;
  };
  const Case cases[] = {
      {1033, 106, "Open"},
      {1034, 106, "Abrir"},  // Spanish, traditional sort: the primary-language table
      {14337, 106, "فتح"},   // Arabic (U.A.E.): the primary-language table
      {2052, 107, "暂停"},   // a table of its own
      {1043, 106, "Open"},   // Dutch: no table, no primary table: English
      {1034, 355, "Archivo no encontrado"},
      {1033, 339, "Speed : "},  // trailing blank kept
      {1033, 327,
       "You haven't selected the default directory.\nThe backup task cannot be performed."},
      {1033, 314, "Please make sure your disk is %c:\\ ."},
      {1033, 99999, ""},  // no table holds it
      {1034, 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadUiString(c.id, c.language).toStdString(), c.text)
        << "language " << c.language << " id " << c.id;
  }
}

TEST(UiStrings, EveryStoredTableIsCompiledIn) {
  for (uint16_t id :
       {1, 10, 1028, 1029, 1031, 1033, 1036, 1041, 1042, 1045, 1046, 1049, 1055, 2052})
    EXPECT_TRUE(HasStringTable(id)) << id;
  EXPECT_FALSE(HasStringTable(1034));  // reached through its primary language
  EXPECT_FALSE(HasStringTable(14337));
}

TEST(UiStrings, LanguageChoiceAtStart) {
  struct Case {
    const char* stored;
    uint16_t user;
    uint16_t expected;
  };
  const Case cases[] = {
      {"NULL", 1033, 1033}, {"NULL", 1034, 1034}, {"NULL", 3082, 1033}, {"NULL", 14337, 14337},
      {"NULL", 1043, 1033}, {"2052", 1033, 2052}, {"1043", 1033, 1043},  // stored as it is
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseLanguage(c.stored, c.user), c.expected) << c.stored << " " << c.user;
}

TEST(UiStrings, CurrentLanguageDrivesTheDefaultLookup) {
  const uint16_t before = UiLanguage();
  SetUiLanguage(1031);
  EXPECT_EQ(LoadUiString(147).toStdString(), "Warnung");
  SetUiLanguage(before);
  EXPECT_EQ(LoadUiString(147, 1033).toStdString(), "Warning");
}

}  // namespace
}  // namespace trackette
