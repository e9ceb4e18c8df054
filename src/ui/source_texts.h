// The interface texts the source dialog, the opening of a source, the grid and the group list use,
// by string id. UiText gives the text of the current language.
#pragma once

#include <QString>

namespace trackette {

namespace text_id {
constexpr int kGroupListId = 102;
constexpr int kGroupListStartTime = 103;
constexpr int kPathRadio = 126;
constexpr int kWarningCaption = 147;
constexpr int kRepeatOn = 150;
constexpr int kGroupListEstimateSize = 169;
constexpr int kGroupListLength = 170;
constexpr int kGroupListResolution = 171;
constexpr int kLockedSuffix = 174;
constexpr int kDamagedSuffix = 175;
constexpr int kNotFormatted = 301;
constexpr int kNoVideoData = 302;
constexpr int kSelectDisk = 304;
constexpr int kSettingFailed = 310;
constexpr int kCheckDisk = 314;
constexpr int kWrongPassword = 321;
constexpr int kCardTooSmall = 332;
constexpr int kSelectBackupFolder = 335;
constexpr int kFileNotFound = 355;
constexpr int kNoPrivilege = 357;
constexpr int kFileCannotBeOpened = 460;
constexpr int kReasonNoPermission = 461;
constexpr int kReasonUnreadable = 462;
constexpr int kReasonEmpty = 463;
constexpr int kReasonNotAvi = 464;
constexpr int kReasonNoRecorderHeader = 465;
constexpr int kReasonOldHeader = 466;
constexpr int kOpen = 401;
constexpr int kDiskRadio = 402;
constexpr int kPassword = 403;
constexpr int kGridDateTime = 440;
constexpr int kGridId = 453;
constexpr int kFileRadio = 32798;
}  // namespace text_id

// The text with this id in the current language (LoadUiString); empty for an unknown id.
QString UiText(int id);

}  // namespace trackette
