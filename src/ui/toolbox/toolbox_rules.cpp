/*
 * Turns the tool box's decisions into plain data and strings, apart from its widgets: a fixed
 * placement table, text ids with icons for each card service's result, the language list with its
 * lookup, and lines built from loaded UI strings. The result functions return text ids, not text,
 * and BoxText turns one into its string later, putting the drive letter in when the box asks for
 * it. The two tables are function-local statics, built on the first call and returned by reference
 * for the rest of the program.
 */
#include "ui/toolbox/toolbox_rules.h"

#include "card/card_write_guard.h"
#include "devtools/card_tools.h"
#include "devtools/settings_sector.h"
#include "ui/texts/ui_strings.h"

namespace trackette {

// Entries given only a control and a flag keep x and y at -1, so the hidden groups are hidden but
// never moved.
const std::vector<ToolBoxPlacement>& ToolBoxPlacements() {
  using namespace toolbox_id;
  static const std::vector<ToolBoxPlacement> placements = {
      // Groups that open hidden.
      {kDeviceGroup, false},
      {kTimeZoneGroup, false},
      {kMapWindowGroup, false},
      {kFolderGroup, false},
      {kRepairGroup, false},
      {kAutoPlayGroup, false},
      // Moved into the lower row.
      {kMapGroup, true, 10, 160},
      {kMapList, true, 15, 180},
      {kMapApply, true, 45, 210},
      {kLanguageGroup, true, 350, 160},
      {kLanguageList, true, 355, 180},
      {kLanguageApply, true, 380, 210},
      {kTimeZoneLine, true, 490, 180},
      {kAbout, true, 540, 210},
  };
  return placements;
}

// The empty-field check comes first. With a password on the card, old "", new "a" and confirm ""
// gives 317, not 319. With no password on the card, new "a" and confirm "b" gives 319. Both new
// fields empty compare equal, so they give 0 unless the first check caught them.
uint32_t PasswordInputBox(bool card_has_password, const QString& old_password,
                          const QString& new_password, const QString& confirm) {
  if (card_has_password && old_password.isEmpty() && (new_password.isEmpty() || confirm.isEmpty()))
    return 317;
  if (new_password != confirm) return 319;
  return 0;
}

// The write failure, the refused target and the card in use all share text 328. Any code not
// listed gets 314 with with_letter set, so its text takes the drive letter.
ToolBoxBox PasswordResultBox(int code) {
  switch (code) {
    case card_result::kOk:
      return {316, BoxIcon::kInformation};
    case card_result::kWriteFailed:
    case card_result::kTargetRefused:
    case card_result::kInUse:
      return {328, BoxIcon::kWarning};
    case card_result::kWrongOldPassword:
      return {320, BoxIcon::kWarning};
    case card_result::kNoOldPassword:
      return {318, BoxIcon::kWarning};
    default:
      return {314, BoxIcon::kWarning, true};
  }
}

// Success gives one information box whatever error holds. A failure always ends with 328, and 332
// comes before it only for kCardTooSmall, so (false, kCardTooSmall) gives {332, 328} and any other
// error gives {328}.
std::vector<ToolBoxBox> FormatResultBoxes(bool ok, int error) {
  if (ok) return {{306, BoxIcon::kInformation}};
  std::vector<ToolBoxBox> boxes;
  if (error == card_result::kCardTooSmall) boxes.push_back({332, BoxIcon::kError});
  boxes.push_back({328, BoxIcon::kError});
  return boxes;
}

// Both outcomes use the warning icon; only the text id differs.
std::vector<ToolBoxBox> RemoveFormatResultBoxes(bool ok) {
  return {{ok ? 323u : 324u, BoxIcon::kWarning}};
}

// As in PasswordResultBox, an unknown code gets 314 with the drive letter.
ToolBoxBox FirmwareResultBox(int code) {
  switch (code) {
    case card_result::kOk:
      return {312, BoxIcon::kInformation};
    case card_result::kNotRecorderFormat:
      return {301, BoxIcon::kError};
    case card_result::kOutOfMemory:
      return {315, BoxIcon::kError};
    case card_result::kInvalid:
      return {313, BoxIcon::kWarning};
    default:
      return {314, BoxIcon::kWarning, true};
  }
}

// For example, 20000 and 8000 give text 132, then "20000 kB/sec  ", then text 133, then "8000
// kB/sec".
QString SpeedTestText(uint64_t read_kb_per_s, uint64_t write_kb_per_s) {
  return QStringLiteral("%1%2 kB/sec  %3%4 kB/sec")
      .arg(LoadUiString(132))
      .arg(read_kb_per_s)
      .arg(LoadUiString(133))
      .arg(write_kb_per_s);
}

// Every "%c" in the string is replaced, and only when the box asks for it; otherwise the loaded
// string is returned as it is.
QString BoxText(const ToolBoxBox& box, char letter) {
  QString text = LoadUiString(box.text);
  if (box.with_letter) text.replace(QStringLiteral("%c"), QString(QChar::fromLatin1(letter)));
  return text;
}

// The array's order is the list's row order, which LanguageRow's indices rely on.
const std::array<ToolBoxLanguage, 14>& ToolBoxLanguages() {
  static constexpr std::array<ToolBoxLanguage, 14> kLanguages = {{
      {14337, "\u0627\u0644\u0639\u0631\u0628\u064a\u0629"},
      {2052, "\u4e2d\u6587(\u7b80\u4f53)"},
      {1028, "\u4e2d\u6587(\u7e41\u9ad4)"},
      {1029, "\u010desk\u00fd"},
      {1033, "English"},
      {1036, "fran\u00e7aise"},
      {1031, "Deutsch(Deutschland)"},
      {1041, "\u65e5\u672c\u8a9e"},
      {1042, "\ud55c\uad6d\uc758"},
      {1046, "Portugu\u00eas(Brasil)"},
      // The first letter is the Latin capital P.
      {1049, "P\u0443\u0441\u0441\u043a\u0438\u0439"},
      {1034, "espa\u00f1ol"},
      {1055, "T\u00fcrk"},
      {1045, "Polska"},
  }};
  return kLanguages;
}

// A linear search that returns the first matching row.
int LanguageRow(uint16_t language) {
  const auto& languages = ToolBoxLanguages();
  for (size_t i = 0; i < languages.size(); ++i)
    if (languages[i].id == language) return static_cast<int>(i);
  return -1;
}

// Language 0 with user_default 1036 gives 1036, because that id is in the list. Language 0 with a
// user_default that is also 0, or that is not listed, falls through to kEnglish.
uint16_t ToolBoxLanguageFor(uint16_t language, uint16_t user_default) {
  if (language == 0) language = user_default;
  return LanguageRow(language) < 0 ? kEnglish : language;
}

QStringList MapServiceNames() {
  // The fallback edits the copy that LoadUiString returned, so text 446 stays unchanged for the
  // first entry of the list.
  QString yandex = LoadUiString(162);
  if (yandex.isEmpty())
    yandex = LoadUiString(446).replace(QStringLiteral("Google"), QStringLiteral("Yandex"));
  return {LoadUiString(446), LoadUiString(118), yandex};
}

// Only the part before " GMT " is swapped for text 134. mid keeps the leading blank, so "X GMT
// +08:00" becomes text 134 followed by " GMT +08:00". A line without " GMT " is returned as the
// engine gave it.
QString TimeZoneText(int held) {
  if (held < 0) return QString();
  // The engine's line in the current language: its words before "GMT" are text 134.
  QString line = QString::fromStdString(TimeZoneLine(held));
  const qsizetype gmt = line.indexOf(QStringLiteral(" GMT "));
  if (gmt >= 0) line = LoadUiString(134) + line.mid(gmt);
  return line;
}

QString CardQuestion(uint32_t question, const DriveEntry& drive) {
  return LoadUiString(question) + QStringLiteral("\n\n") +
         QString::fromStdString(drive.DisplayLine());
}

// QString::replace changes every occurrence of the name, not only the first.
QString AboutCaption() {
  return LoadUiString(411).replace(QStringLiteral("TRQPlayer"), QStringLiteral("Trackette"));
}

// An empty text adds no menu entry at all, rather than one with an empty label.
std::vector<std::pair<int32_t, QString>> SystemMenuItemsFor(const QString& about_text) {
  if (about_text.isEmpty()) return {};
  return {{kSysCommandAbout, about_text}};
}

}  // namespace trackette
