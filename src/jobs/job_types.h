// What a background job is asked to do and the card directory entries it works on.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trackette {

static_assert(std::endian::native == std::endian::little);

// Job kinds, named as in the job thread's log lines.
enum JobKind : int32_t {
  AVI_EVENT_IDLE = 0,
  AVI_EVENT_PLAY = 2,
  AVI_EVENT_RECORD_BY_TIME = 3,
  AVI_EVENT_RECORD_BY_GROUP = 4,
  AVI_EVENT_REPAIR = 5,
  AVI_EVENT_DELETE_BY_GROUP = 6,
  AVI_EVENT_UNLOCK_BY_GROUP = 7,
  AVI_EVENT_REPAIR_BY_GROUP = 8,
  AVI_EVENT_KML_BY_GROUP = 9,
  AVI_EVENT_KML_BY_GPSLOG = 10,
};

#pragma pack(push, 1)

// The request for one group. The caller owns the array; a job counts `first` and `count` down in
// place, so an array serves one job only.
struct JobRecord {
  int32_t ordinal;            // directory ordinal of the group's first recording
  int32_t reserved;           // zero
  int32_t first;              // position of the group's first recording in the job's list
  int32_t count;              // recordings in the group
  char16_t output_path[254];  // zero-terminated: folder plus base name, no extension
  char title[100];            // zero-terminated; KML placemark name and description
};
static_assert(sizeof(JobRecord) == 624);
static_assert(offsetof(JobRecord, first) == 8);
static_assert(offsetof(JobRecord, count) == 12);
static_assert(offsetof(JobRecord, output_path) == 16);
static_assert(offsetof(JobRecord, title) == 524);

// A card directory slot as the job context holds it in memory after loading: the tag and the two
// cluster halves stay as on the card, the other bytes carry what the jobs need. Bytes 11..27 follow
// the recording header's file info, which the backup writes behind a version as `kvh1`.
struct JobFileEntry {
  uint8_t tag;  // 'P' recording, 'D' or 0xE5 free, 0 end of directory
  uint8_t zero[10];
  uint8_t resolution;           // resolution code of the frame size
  uint8_t ordinal;              // slot position in the directory, 0..255
  uint8_t fps;                  // low byte of the video stream rate
  uint8_t start[6];             // date-time stamp (year - 2000, month, day, hour, minute, second)
  uint16_t first_cluster_high;  // as on the card
  uint8_t lock;                 // lock byte from the lock map
  uint8_t unfinished;           // 1 when the total frame count is 0
  uint8_t group_key;            // recording header byte 321
  uint8_t group_key_high;       // high byte of the group key (0 in the card directory)
  uint16_t first_cluster_low;   // as on the card
  uint32_t total_frames;        // recording header offset 48

  uint32_t FirstCluster() const { return (uint32_t{first_cluster_high} << 16) | first_cluster_low; }
};
static_assert(sizeof(JobFileEntry) == 32);
static_assert(offsetof(JobFileEntry, resolution) == 11);
static_assert(offsetof(JobFileEntry, ordinal) == 12);
static_assert(offsetof(JobFileEntry, fps) == 13);
static_assert(offsetof(JobFileEntry, start) == 14);
static_assert(offsetof(JobFileEntry, first_cluster_high) == 20);
static_assert(offsetof(JobFileEntry, lock) == 22);
static_assert(offsetof(JobFileEntry, unfinished) == 23);
static_assert(offsetof(JobFileEntry, group_key) == 24);
static_assert(offsetof(JobFileEntry, first_cluster_low) == 26);
static_assert(offsetof(JobFileEntry, total_frames) == 28);

#pragma pack(pop)

// A recording as the player listed it: its directory slot, its directory name ("PICT0001AVI")
// and its start stamp. A card job resolves each against the directory it reads before it writes,
// so that it acts on exactly the recordings the person chose and never on a neighbour.
struct RecordingIdentity {
  uint8_t slot = 0;
  std::string name;
  std::array<uint8_t, 6> start{};
};

// The identities of each job record's recordings, record by record.
using JobIdentities = std::vector<std::vector<RecordingIdentity>>;

// A chosen recording the job left alone because the card no longer holds it as listed.
struct SkippedRecording {
  RecordingIdentity identity;
  std::string reason;
};

// Clusters of the recording area are 32 KiB; a recording starts at area + (cluster - 2) * 32 KiB.
constexpr int64_t kJobClusterBytes = 0x8000;
constexpr uint32_t kJobWorkBufferBytes = 2359296;

}  // namespace trackette

namespace trackette {

// The kind's name as the job thread logs it ("AVI_EVENT_REPAIR"); "AVI_EVENT_UNKNOWN" otherwise.
const char* JobKindName(int32_t kind);

}  // namespace trackette
