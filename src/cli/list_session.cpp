#include "cli/list_session.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/card_cli.h"
#include "engine/kv.h"
#include "engine/kv_ctrl.h"
#include "engine/media_play_ctrl.h"
#include "platform/sound_device.h"

namespace trackette::cli {

ListSession::ListSession() {
  m_facade = kv::CreatePlayer();
  kv::SetNotifyWindow(m_facade, &m_sink, 0);
  kv::SetSoundDevice(m_facade, std::make_unique<NullSoundDevice>());
  m_player = kv::GetMediaPlayer(m_facade);
}

ListSession::~ListSession() {
  if (m_card_open) kv::CloseCard();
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
  const int32_t rc = kv::OpenCard(std::string(1, entry->letter), password);
  if (rc != 0) {
    std::fprintf(stderr,
                 "%s: the card cannot be opened (wrong password, or no recorder card) (%d)\n",
                 drive.c_str(), rc);
    return false;
  }
  m_card_open = true;
  kv::SetSourceType(m_player, kSourceCard);
  return kv::LoadFileList(m_player, std::string()) > 0;
}

bool ListSession::OpenFiles(const std::vector<std::string>& sources) {
  kv::SetSource(m_facade, sources.empty() ? std::string() : sources[0]);
  kv::SetSourceType(m_player, kSourcePcFiles);
  std::error_code ec;
  const int32_t n = sources.size() == 1 && std::filesystem::is_directory(sources[0], ec)
                        ? kv::LoadFileList(m_player, sources[0])
                        : kv::LoadFileList(m_player, sources);
  return n > 0;
}

}  // namespace trackette::cli
