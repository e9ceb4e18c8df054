// The tool box's decisions, apart from its widgets: which groups show and where the moved controls
// go, the checks before a password is written and the boxes for every card service's result, the
// language and map-service lists, the time-zone line and the confirmation texts that name the card.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/drive_table.h"
#include "ui/main_window.h"

namespace trackette {

// Control ids of the tool box.
namespace toolbox_id {
constexpr int32_t kFormat = 1029;
constexpr int32_t kRemoveFormat = 1030;
constexpr int32_t kFirmwareUpload = 1103;
constexpr int32_t kUpload120 = 1124;
constexpr int32_t kUpload125 = 1125;
constexpr int32_t kDeviceSettingToCard = 1001;
constexpr int32_t kTimeZoneToCard = 1118;
constexpr int32_t kPasswordToCard = 1000;
constexpr int32_t kSpeedTest = 1133;
constexpr int32_t kRepair = 1004;
constexpr int32_t kAbout = 1013;
constexpr int32_t kSelectFolder = 1104;
constexpr int32_t kMapApply = 1127;
constexpr int32_t kAutoPlayApply = 1136;
constexpr int32_t kLanguageApply = 1139;
constexpr int32_t kShowMapWindow = 1031;
constexpr int32_t kMapDefaultVisible = 1032;
constexpr int32_t kShowGpsInfo = 1034;
constexpr int32_t kDriveList = 1049;
constexpr int32_t kProgress = 1061;
constexpr int32_t kOldPassword = 1024;
constexpr int32_t kNewPassword = 1025;
constexpr int32_t kConfirmPassword = 1033;
constexpr int32_t kTimeZoneLine = 1134;
constexpr int32_t kMapList = 1126;
constexpr int32_t kLanguageList = 1138;
constexpr int32_t kAutoPlayList = 1135;
constexpr int32_t kTimeZoneList = 1117;
constexpr int32_t kFolderEdit = 1010;
// Groups.
constexpr int32_t kFormatGroup = 1037;
constexpr int32_t kFirmwareGroup = 1123;
constexpr int32_t kDeviceGroup = 1039;
constexpr int32_t kTimeZoneGroup = 1120;
constexpr int32_t kPasswordGroup = 1040;
constexpr int32_t kSpeedGroup = 1132;
constexpr int32_t kRepairGroup = 1042;
constexpr int32_t kMapGroup = 1128;
constexpr int32_t kLanguageGroup = 1137;
constexpr int32_t kMapWindowGroup = 1041;
constexpr int32_t kFolderGroup = 1038;
constexpr int32_t kAutoPlayGroup = 1131;
}  // namespace toolbox_id

// The dialog's size once it has opened.
constexpr int kToolBoxWidth = 705;
constexpr int kToolBoxHeight = 290;

// Where a control goes when the tool box opens: hidden, or moved to (x, y) in client pixels.
struct ToolBoxPlacement {
  int32_t control;
  bool visible;
  int x = -1;  // -1: stays where it is
  int y = -1;
};
const std::vector<ToolBoxPlacement>& ToolBoxPlacements();

// A message box: the text id, its icon, and whether the text takes the drive letter (%c).
struct ToolBoxBox {
  uint32_t text;
  BoxIcon icon;
  bool with_letter = false;
  friend bool operator==(const ToolBoxBox&, const ToolBoxBox&) = default;
};

// "Setting to card" of the password group, before anything is written: 317 when the card carries
// a password, the old field is empty and the new or the confirmation is empty; 319 when the new
// password and its confirmation differ; 0 to go ahead.
uint32_t PasswordInputBox(bool card_has_password, const QString& old_password,
                          const QString& new_password, const QString& confirm);
// The box for SetCardPassword's result.
ToolBoxBox PasswordResultBox(int code);
// The boxes after "Format Card" and after "Remove Card Format", in the order shown.
std::vector<ToolBoxBox> FormatResultBoxes(bool ok, int error);
std::vector<ToolBoxBox> RemoveFormatResultBoxes(bool ok);
// The box for UploadFirmware's result.
ToolBoxBox FirmwareResultBox(int code);
// The speed test's result line from texts 132 and 133.
QString SpeedTestText(uint64_t read_kb_per_s, uint64_t write_kb_per_s);

// The text of a box: the string, with the drive letter in place of %c where it takes one.
QString BoxText(const ToolBoxBox& box, char letter);

// The Language list: ids and names in their own scripts, in list order.
struct ToolBoxLanguage {
  uint16_t id;
  const char* name;
};
const std::array<ToolBoxLanguage, 14>& ToolBoxLanguages();
// The row of a language in the list, -1 when it is not there.
int LanguageRow(uint16_t language);
// The language the tool box uses: 0 takes the user's default; one not in the list is English.
uint16_t ToolBoxLanguageFor(uint16_t language, uint16_t user_default);

// The Map options list in the current language: Google, China and Yandex (446 with "Google"
// made "Yandex" when text 162 is empty).
QStringList MapServiceNames();

// Line 1134 for the time-zone value the main window holds: empty for 0 and for a failed
// SetTimeZone (-1).
QString TimeZoneText(int held);

// The question before a card is formatted or unformatted, naming the card: the question, then
// the drive's line (letter, device path, size and model).
QString CardQuestion(uint32_t question, const DriveEntry& drive);

// The About box's caption: text 411 with the product name replaced by the edition's.
QString AboutCaption();
// The system menu's items for the About text (text 411): none when it is empty.
std::vector<std::pair<int32_t, QString>> SystemMenuItemsFor(const QString& about_text);

}  // namespace trackette
