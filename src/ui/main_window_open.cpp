// Opening what the command line names: files or a folder as a dropped list, or a recorder card.
#include <filesystem>

#include "common/trace.h"
#include "engine/kv.h"
#include "platform/drive_table.h"
#include "ui/main_window.h"
#include "ui/panels/bitmap_slider.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_button.h"
#include "ui/texts/ui_strings.h"

namespace trackette {

// Replaces the current source with the given paths, played as PC files. It needs a player and at
// least one path. It turns off rotation and repeat, closes the old source and job, empties the
// slider, and only then loads the list.
bool ZADIZEZIri::OpenPaths(const std::vector<std::string>& paths) {
  if (m_player == nullptr || paths.empty()) return false;
  Trace("Detect DropFiles\n");
  for (const std::string& p : paths)
    Trace("DropFiles filepath = %s\n", p.c_str());
  // Rotation and repeat are switched off only while the old source is still open, before
  // CloseSource runs.
  if (SourceOpen()) {
    if (m_rotation != 0) ToggleRotation();
    if (m_repeat != 0) ToggleRepeat();
  }
  CloseSource();
  m_paused = 1;
  UpdatePlayImage();
  kv::CloseJob(m_facade);
  m_source_name.clear();
  m_position->SetRange(0, 0);
  m_position->SetPosition(0);
  SetButtonState(kStateNoSource);

  m_drop_list = paths;
  // 'L' marks a dropped list as the source kind; the card path sets 'C'.
  m_source_kind = 'L';
  SetButtonState(kStateFiles);
  m_position->setEnabled(true);
  m_volume->setEnabled(true);
  kv::SetSourceType(m_player, kSourcePcFiles);
  std::error_code ec;
  // A single directory is loaded as a folder. Several paths, a file, or a missing path go as a
  // list, because is_directory with an error_code reports false instead of throwing.
  const int32_t listed = paths.size() == 1 && std::filesystem::is_directory(paths[0], ec)
                             ? kv::LoadFileList(m_player, paths[0])
                             : kv::LoadFileList(m_player, paths);
  // listed is the number of entries loaded. Zero or a negative code both end in the message and a
  // full reset.
  if (listed <= 0) {
    ShowBox(BoxIcon::kInformation, QStringLiteral("Trackette"), LoadUiString(355));
    ResetAfterSourceLoss();
    return false;
  }
  // Index of the last file, for example 2 when 3 files were listed.
  m_last_file_index = listed - 1;
  m_source_name = "Working";
  m_speed_step = 4;
  kv::SetSpeed(m_player, m_speed_step);
  kv::OpenIndex(m_player, 0);
  m_paused = 1;
  UpdatePlayImage();
  emit PlayStateChanged();
  return true;
}

// Opens a recorder card named by drive or by an image file. The drive table is scanned again on
// every call and published before the lookup. The scan includes the images named in the
// environment, plus the argument when it is a regular file.
bool ZADIZEZIri::OpenCardSource(const std::string& drive_or_image) {
  if (m_player == nullptr) return false;
  CloseSource();
  m_paused = 1;
  UpdatePlayImage();
  m_source_name.clear();
  SetButtonState(kStateNoSource);

  DriveScanOptions options;
  options.named = CardImagesFromEnvironment();
  std::error_code ec;
  const bool image = std::filesystem::is_regular_file(drive_or_image, ec);
  if (image) options.named.emplace_back(drive_or_image);
  auto table = std::make_shared<const DriveTable>(DriveTable::Scan(options));
  SetCurrentDriveTable(table);
  // An image is found by its path and anything else by its drive name. With no match the warning
  // and the reset follow.
  const DriveEntry* drive = image ? table->ByPath(drive_or_image) : table->Find(drive_or_image);
  if (drive == nullptr) {
    ShowBox(BoxIcon::kWarning, LoadUiString(147), LoadUiString(302));
    ResetAfterSourceLoss();
    return false;
  }
  m_source_kind = 'C';
  kv::SetSource(m_facade, "car2://" + std::to_string(drive->number));
  kv::SetSourceType(m_player, kSourceCard);
  const int32_t rc = kv::OpenCard(std::string(1, drive->letter), std::string());
  // A non-zero code from OpenCard skips list loading and is carried in listed, so it selects the
  // message below.
  const int32_t listed = rc == 0 ? kv::LoadFileList(m_player, std::string()) : rc;
  if (listed <= 0) {
    QString text;
    // The text is chosen by code. 0 (card opened but nothing listed) and -7 give 302, -8 gives
    // 357, -1 to -3 give 314 with the drive letter put in for %c, and anything lower gives 301.
    // For example, rc -2 on drive E gives 314 naming E.
    if (rc == 0 || rc == -7) {
      text = LoadUiString(302);
    } else if (rc == -8) {
      text = LoadUiString(357);
    } else if (rc >= -3) {
      text = LoadUiString(314);
      text.replace(QStringLiteral("%c"), QString(QChar(drive->letter)));
    } else {
      text = LoadUiString(301);
    }
    ShowBox(BoxIcon::kWarning, LoadUiString(147), text);
    ResetAfterSourceLoss();
    return false;
  }
  m_last_file_index = listed - 1;
  m_source_name = "Working";
  m_speed_step = 4;
  kv::SetSpeed(m_player, m_speed_step);
  kv::OpenIndex(m_player, 0);
  m_paused = 1;
  UpdatePlayImage();
  SetButtonState(kStateCard);
  m_position->setEnabled(true);
  emit PlayStateChanged();
  return true;
}

}  // namespace trackette
