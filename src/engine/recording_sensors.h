// Reads the sensor data of every recording of the player's list, for trips and events.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/trips.h"

namespace trackette {

class MediaPlayCtrl;

// Each entry of the player's list with its decoded GPS fixes and raw G-sensor samples, read on
// the scratch reader (caller's thread, never while playing). A recording that cannot be opened
// keeps its entry with no data.
std::vector<RecordingSensors> ReadListSensors(MediaPlayCtrl& player);
RecordingSensors ReadRecordingSensors(MediaPlayCtrl& player, int32_t index);

}  // namespace trackette
