// Reads the sensor data of every recording of the player's list, for trips and events.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/trips.h"

namespace trackette {

class KVCodecInstance;
class MediaPlayCtrl;

// The decoded GPS fixes and raw G-sensor samples of the recording `info` names, read through the
// metadata interface of a reader opened on it.
RecordingSensors ReadSensorsOn(KVCodecInstance& codec, const KVFileInfo& info);

// Each entry of the player's list with its decoded GPS fixes and raw G-sensor samples, read on
// the scratch reader (caller's thread, never while playing). A recording that cannot be opened
// keeps its entry with no data.
std::vector<RecordingSensors> ReadListSensors(MediaPlayCtrl& player);
RecordingSensors ReadRecordingSensors(MediaPlayCtrl& player, int32_t index);

// The same, each recording read on a reader of its own: callable from another thread, also while
// the player plays, as long as the list stays as it is. Stops early, with what was read so far,
// once `cancelled` is set.
std::vector<RecordingSensors> ReadListSensorsOnOwnReaders(MediaPlayCtrl& player,
                                                          const std::atomic<bool>& cancelled);

}  // namespace trackette
