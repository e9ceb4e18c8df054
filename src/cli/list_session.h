// The player's recording list for a command that reads it or runs a job on it: a facade with its
// player and its message queue, opened on PC recordings (files or a folder) or on a card, torn
// down in order. The one way the commands open a source.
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

  // Opens the card of a DRIVE argument (a drive number, a letter, an image or a device) the way
  // the card commands name drives, makes it the jobs' volume and lists its recordings. False,
  // with a message on stderr saying why, when the card cannot be opened; true for an opened card
  // that holds no recording.
  bool OpenCard(const std::string& drive, const std::string& password);
  // Lists PC recordings: files, or the recordings of one folder. False when none is listed.
  bool OpenFiles(const std::vector<std::string>& sources);
  // OpenCard (when `drive` is given) or OpenFiles, true when at least one recording is listed.
  bool OpenList(const std::string& drive, const std::string& password,
                const std::vector<std::string>& sources);

  KVCtrl* Facade() const { return m_facade; }
  MediaPlayCtrl& Player() const { return *m_player; }
  QueueMessageSink& Sink() { return m_sink; }

 private:
  QueueMessageSink m_sink;
  KVCtrl* m_facade = nullptr;
  MediaPlayCtrl* m_player = nullptr;
  bool m_card_tried = false;
};

}  // namespace trackette::cli
