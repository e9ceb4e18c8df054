// The recorder simulator filling a card: a sparse card image formatted in the recorder's layout,
// then recordings in card form in the preallocated PICT files, the lock map, the settings sector
// (device settings, time zone, password) and the GPS log in the card's last file, as the recorder
// leaves a card behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/sim_recording.h"

namespace trackette::sim {

// One recording placed in a directory slot (0-based: slot n is PICT000(n+1).AVI).
struct SimCardRecording {
  uint32_t slot = 0;
  SimOptions options;      // picture, length, start, group key, seed...
  uint8_t lock_flags = 0;  // lock-map byte: 0x02 or 0x08 lock the recording
  bool power_cut = false;  // cut after its whole seconds plus half a second of pictures
};

struct SimCardOptions {
  uint64_t card_bytes = 4ull << 30;
  std::vector<SimCardRecording> recordings;
  std::string password;  // empty: none
  bool gps_log = true;   // the card's last file holds the GPS log of every recording
};

struct SimCardSlot {
  uint32_t slot = 0;
  uint32_t frames = 0;         // video chunks on the card
  uint32_t index_entries = 0;  // 0 for a recording cut by a power loss
  SimRecording recording;      // what the simulator generated for it
};

struct SimCardResult {
  uint32_t files = 0;        // preallocated files of the card
  uint64_t data_region = 0;  // D, byte address of the recorder volume's data region
  int gps_log_slot = -1;     // the file holding the GPS log, or -1
  std::vector<SimCardSlot> slots;
};

// Creates (replaces) the image and fills it. While it works the image is the process's drive
// table (the previous table is put back). False with *error on failure.
bool WriteSimCard(const SimCardOptions& options, const std::filesystem::path& image,
                  SimCardResult* result, std::string* error);

// A day of driving on a card: groups of back-to-back recordings, a gap between groups, each
// group with its own group key (1, 2, ...), filled into the slots in order around free ones.
struct SimCardScenario {
  SimOptions base;                        // picture, fps, seconds, start, seed of the recordings
  std::vector<uint32_t> groups = {3, 2};  // recordings per group
  uint32_t gap_seconds = 600;             // from the end of one group to the next one's start
  std::set<uint32_t> free_slots;          // directory slots left without a recording
  std::map<uint32_t, uint8_t> locks;      // slot -> lock flags
  std::set<uint32_t> power_cut;           // slots whose recording a power loss cut
  std::set<uint32_t> two_camera;          // slots recorded with two cameras side by side
  std::set<uint32_t> half_height;         // slots recorded at half height
};

// The recordings of a scenario; false with *error when a slot option names no recording.
bool BuildSimCardRecordings(const SimCardScenario& scenario,
                            std::vector<SimCardRecording>* recordings, std::string* error);

}  // namespace trackette::sim
