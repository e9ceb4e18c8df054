/*
 * Sets up a facade with a queued message sink and a null sound device, then lists recordings
 * through its player from a card or from PC files. OpenCard resolves DRIVE through the card table,
 * points the facade's source at the drive's number, opens the card and, only on success, sets the
 * job volume and loads the card's list. OpenFiles loads one folder or a list of files. The
 * destructor closes any job, closes the card only if an open was tried, and releases the player
 * before destroying the facade and closing the sink.
 */
#include "cli/list_session.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/card_cli.h"
#include "devtools/card_tools.h"
#include "engine/kv.h"
#include "engine/kv_ctrl.h"
#include "engine/media_play_ctrl.h"
#include "platform/sound_device.h"
#include "platform/udisks2_device.h"

namespace trackette::cli {
namespace {

// What the flat interface answers for every refusal of the password check.
constexpr int32_t kPasswordRefused = -99;

// Why a card could not be opened, from the password check's or the card file system's result.
const char* CardOpenFailureText(int code) {
  switch (code) {
    case card_result::kWrongPassword:
      return "wrong password";
    case card_result::kAccessDenied:
      return DeviceAccessAdvice();
    case card_result::kNotRecorderFormat:
    case card_result::kFailed:
      return "not a recorder card (or the card cannot be read)";
    default:
      return "the card cannot be opened";
  }
}

}  // namespace

ListSession::ListSession() {
  m_facade = kv::CreatePlayer();
  kv::SetNotifyWindow(m_facade, &m_sink, 0);
  kv::SetSoundDevice(m_facade, std::make_unique<NullSoundDevice>());
  m_player = kv::GetMediaPlayer(m_facade);
}

ListSession::~ListSession() {
  kv::CloseJob(m_facade);
  if (m_card_tried) kv::CloseCard();
  kv::ReleaseMediaPlayer(m_player);
  kv::DestroyPlayer(m_facade);
  m_sink.Close();
}

bool ListSession::OpenCard(const std::string& drive, const std::string& password) {
  CardArgs card;
  card.drive = drive;
  const auto table = BuildCardTable(card);
  const DriveEntry* entry = ChooseCardDrive(*table, card);
  if (entry == nullptr) return false;
  kv::SetSource(m_facade, "car2://" + std::to_string(entry->number));
  // Set before the open, so the destructor calls CloseCard even when the open fails.
  m_card_tried = true;
  const int32_t rc = kv::OpenCard(std::string(1, entry->letter), password);
  if (rc != 0) {
    // Ask the password check itself why it refused.
    const int why = rc == kPasswordRefused
                        ? m_facade->DeviceTools().CheckCardPassword(entry->letter, password)
                        : rc;
    std::fprintf(stderr, "%s: %s (%d)\n", drive.c_str(), CardOpenFailureText(why), rc);
    return false;
  }
  kv::SetVolumePath(m_facade, entry->path.string());
  kv::SetSourceType(m_player, kSourceCard);
  kv::LoadFileList(m_player, std::string());
  return true;
}

bool ListSession::OpenFiles(const std::vector<std::string>& sources) {
  // An empty source list sets an empty source.
  kv::SetSource(m_facade, sources.empty() ? std::string() : sources[0]);
  kv::SetSourceType(m_player, kSourcePcFiles);
  std::error_code ec;
  // A single source that is a folder loads that folder's recordings; several sources, a file, or a
  // path whose check fails (ec set) go as a file list.
  const int32_t n = sources.size() == 1 && std::filesystem::is_directory(sources[0], ec)
                        ? kv::LoadFileList(m_player, sources[0])
                        : kv::LoadFileList(m_player, sources);
  return n > 0;
}

bool ListSession::OpenList(const std::string& drive, const std::string& password,
                           const std::vector<std::string>& sources) {
  if (drive.empty()) return OpenFiles(sources);
  // Unlike OpenCard alone, an opened card with no recording counts as a failure here.
  return OpenCard(drive, password) && !m_player->Entries().empty();
}

}  // namespace trackette::cli
