#include "ui/source_texts.h"

#include <unordered_map>

namespace trackette {

// English texts of the ids above; the language tables replace them once they are loaded.
QString UiText(int id) {
  static const std::unordered_map<int, const char*> kEnglish = {
      {text_id::kGroupListId, "ID"},
      {text_id::kGroupListStartTime, "StartTime"},
      {text_id::kPathRadio, "PATH"},
      {text_id::kWarningCaption, "Warning"},
      {text_id::kRepeatOn, "On repeat"},
      {text_id::kGroupListEstimateSize, "Estimate Size"},
      {text_id::kGroupListLength, "Length"},
      {text_id::kGroupListResolution, "Resolution"},
      {text_id::kLockedSuffix, " -Locked"},
      {text_id::kDamagedSuffix, " -Damaged"},
      {text_id::kNotFormatted, "Disk not formatted !!"},
      {text_id::kNoVideoData, "Disk data error or no video data!!"},
      {text_id::kSelectDisk, "Please select the disk."},
      {text_id::kSettingFailed, "Setting failed. Please make sure your SD Card is UNLocked !!"},
      {text_id::kCheckDisk, "Please make sure your disk is %c:\\ ."},
      {text_id::kWrongPassword, "Wrong password !!\""},
      {text_id::kCardTooSmall, "The card capacity can't be less than 2G !!"},
      {text_id::kSelectBackupFolder, "Select the backup folder"},
      {text_id::kFileNotFound, "File not found"},
      {text_id::kNoPrivilege, "No Privilege, Request Administrator Privilege!!!"},
      {text_id::kOpen, "Open"},
      {text_id::kDiskRadio, "DISK"},
      {text_id::kPassword, "Password:"},
      {text_id::kGridDateTime, "Date/Time"},
      {text_id::kGridId, "ID"},
      {text_id::kFileRadio, "FILE"},
  };
  const auto it = kEnglish.find(id);
  return it == kEnglish.end() ? QString() : QString::fromUtf8(it->second);
}

}  // namespace trackette
