// What the job context needs of the player facade that owns it. The facade implements it; the jobs
// never see the engine itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/recording_model.h"

namespace trackette {

class JobOwner {
 public:
  virtual ~JobOwner() = default;

  // Engine messages to the notification receiver, with the facade as the sender.
  virtual void PostJobMessage(uint32_t msg, intptr_t lparam) = 0;
  // Delivers a message and waits until the receiver has handled it.
  virtual void SendJobMessage(uint32_t msg, intptr_t lparam) = 0;

  // True when the player's recording list reads the card.
  virtual bool ListReadsCard() const = 0;
  // The physical drive the source names ("car2://N": the first digit of N), or -1.
  virtual int SourceDriveNumber() const = 0;
  // The channel the backup reads: 1, 2 or 3 (both).
  virtual int32_t ChannelSelection() const = 0;
  // Empties channel 1's video and audio frame queues.
  virtual void ResetChannel1Queues() = 0;

  // --- The player's recording list ---
  virtual bool HasRecordingList() const = 0;
  // The list's source-kind value: bit 0 PC files, 2 the card.
  virtual int32_t RecordingListKind() const = 0;
  // The paths of the list's recordings, in list order.
  virtual std::vector<std::string> RecordingPaths() const = 0;
  // The recording at a list position: its stored GPS records (possibly none). False when the
  // recording cannot be opened.
  virtual bool ReadRecordingGps(int32_t index, std::vector<GpsRecord>* records) = 0;
};

}  // namespace trackette
