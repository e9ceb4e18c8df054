// The player's recording list for a command that reads it: a facade with its player, opened on
// PC recordings (files or a folder) or on a card, torn down in order.
#pragma once

#include <string>
#include <vector>

#include "common/message_sink.h"

namespace trackette {
class KVCtrl;
class MediaPlayCtrl;
}  // namespace trackette

namespace trackette::cli {

class ListSession {
 public:
  ListSession();
  ~ListSession();
  ListSession(const ListSession&) = delete;
  ListSession& operator=(const ListSession&) = delete;

  // Lists the card of a DRIVE argument (a drive number, a letter, an image or a device); false
  // with a message on stderr.
  bool OpenCard(const std::string& drive, const std::string& password);
  // Lists PC recordings: files, or the recordings of one folder. False when none is listed.
  bool OpenFiles(const std::vector<std::string>& sources);

  MediaPlayCtrl& Player() const { return *m_player; }

 private:
  QueueMessageSink m_sink;
  KVCtrl* m_facade = nullptr;
  MediaPlayCtrl* m_player = nullptr;
  bool m_card_open = false;
};

}  // namespace trackette::cli
