// The records in which a recording and its sensor data are held, with their stored layouts, and
// the rules by which stored values are decoded.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace trackette {

// Stored integers are little-endian; packed records are read in place on a little-endian host.
static_assert(std::endian::native == std::endian::little);

// Picture size code of a recording (7 is not assigned).
uint8_t ResolutionCode(uint32_t width, uint32_t height);

#pragma pack(push, 1)

// The recorder's 36-byte summary of one recording.
struct RecordingHeader {
  char version[4];            // "0040" in headers built from a card recording
  uint8_t carried_bytes[11];  // carried unchanged
  uint8_t resolution;         // resolution code
  uint8_t slot;               // card slot index
  uint8_t fps;                // frames per second
  uint8_t start[6];           // date-time stamp
  uint16_t size_mib;          // size in MiB
  uint8_t lock_flags;         // card lock-map byte 1
  uint8_t damaged;            // 1 when the total frame count is 0
  uint8_t group_key;          // byte 101 of the private stream header
  uint8_t group_key_high;     // high byte of the group key
  uint8_t carried_tail[2];    // carried unchanged
  uint32_t total_frames;      // total number of video frames
};
static_assert(sizeof(RecordingHeader) == 36);
static_assert(offsetof(RecordingHeader, resolution) == 15);
static_assert(offsetof(RecordingHeader, slot) == 16);
static_assert(offsetof(RecordingHeader, fps) == 17);
static_assert(offsetof(RecordingHeader, start) == 18);
static_assert(offsetof(RecordingHeader, size_mib) == 24);
static_assert(offsetof(RecordingHeader, lock_flags) == 26);
static_assert(offsetof(RecordingHeader, damaged) == 27);
static_assert(offsetof(RecordingHeader, group_key) == 28);
static_assert(offsetof(RecordingHeader, total_frames) == 32);

// Bytes 4..35 of a RecordingHeader: the stored part of one entry of the recording list.
struct KVFileInfoHead {
  uint8_t carried_bytes[11];
  uint8_t resolution;
  uint8_t slot;
  uint8_t fps;
  uint8_t start[6];
  uint16_t size_mib;
  uint8_t lock_flags;
  uint8_t damaged;
  uint8_t group_key;
  uint8_t group_key_high;
  uint8_t carried_tail[2];
  uint32_t total_frames;

  bool IsLocked() const { return (lock_flags & 0x0A) != 0; }
};
static_assert(sizeof(KVFileInfoHead) == 32);
static_assert(offsetof(KVFileInfoHead, resolution) == 11);
static_assert(offsetof(KVFileInfoHead, slot) == 12);
static_assert(offsetof(KVFileInfoHead, fps) == 13);
static_assert(offsetof(KVFileInfoHead, start) == 14);
static_assert(offsetof(KVFileInfoHead, size_mib) == 20);
static_assert(offsetof(KVFileInfoHead, lock_flags) == 22);
static_assert(offsetof(KVFileInfoHead, damaged) == 23);
static_assert(offsetof(KVFileInfoHead, group_key) == 24);
static_assert(offsetof(KVFileInfoHead, total_frames) == 28);

// One stored GPS fix (one per second of recording).
struct GpsRecord {
  uint16_t time_key;  // video frame from which on the fix applies
  char status;        // 'A', 'B', 'C' valid; 'V' no fix
  uint16_t lat_whole;
  uint16_t lat_fraction;
  uint8_t lat_digits;
  char lat_hemisphere;
  uint16_t lon_whole;
  uint16_t lon_fraction;
  uint8_t lon_digits;
  char lon_hemisphere;
  uint16_t speed_whole;
  uint8_t speed_fraction;
  uint8_t speed_digits;
  uint16_t course;
  uint8_t undecoded_after_course[2];
  uint8_t stamp[6];
  uint8_t undecoded_after_stamp[3];
};
static_assert(sizeof(GpsRecord) == 32);
static_assert(offsetof(GpsRecord, status) == 2);
static_assert(offsetof(GpsRecord, lat_whole) == 3);
static_assert(offsetof(GpsRecord, lat_fraction) == 5);
static_assert(offsetof(GpsRecord, lat_digits) == 7);
static_assert(offsetof(GpsRecord, lat_hemisphere) == 8);
static_assert(offsetof(GpsRecord, lon_whole) == 9);
static_assert(offsetof(GpsRecord, lon_fraction) == 11);
static_assert(offsetof(GpsRecord, lon_digits) == 13);
static_assert(offsetof(GpsRecord, lon_hemisphere) == 14);
static_assert(offsetof(GpsRecord, speed_whole) == 15);
static_assert(offsetof(GpsRecord, speed_fraction) == 17);
static_assert(offsetof(GpsRecord, speed_digits) == 18);
static_assert(offsetof(GpsRecord, course) == 19);
static_assert(offsetof(GpsRecord, stamp) == 23);

struct GSensorHeader {
  uint32_t data_size;
  uint8_t x_level;
  uint8_t y_level;
  uint8_t z_level;
};
static_assert(sizeof(GSensorHeader) == 7);

struct GSensorSample {
  uint16_t time_key;
  int16_t x;
  int16_t y;
  int16_t z;
};
static_assert(sizeof(GSensorSample) == 8);

struct IqHeader {
  char tag[4];
  uint32_t length;
  uint8_t unread[4];  // not interpreted, copied as they are
};
static_assert(sizeof(IqHeader) == 12);

// One stored image-quality record per video frame; 16-bit fields are big-endian.
struct IqRecord {
  uint8_t video_idx_be[2];
  uint8_t ev_rank_be[2];
  uint8_t global_gain_be[2];
  uint8_t raw_y_be[2];
  uint8_t unread1[2];
  uint8_t night_raw_y_be[2];
  uint8_t unread2[2];
  uint8_t gain_r_be[2];
  uint8_t gain_g_be[2];
  uint8_t gain_b_be[2];
  uint8_t reserve1;
  uint8_t reserve2;
};
static_assert(sizeof(IqRecord) == 22);
static_assert(offsetof(IqRecord, night_raw_y_be) == 10);
static_assert(offsetof(IqRecord, gain_r_be) == 14);
static_assert(offsetof(IqRecord, reserve1) == 20);

// The AVI idx1 entry.
struct AVIINDEX_ENTRY {
  uint32_t chunk_id;
  uint32_t flags;   // 0x10 = key frame
  uint32_t offset;  // chunk header offset counted from the movi list type
  uint32_t size;    // payload size
};
static_assert(sizeof(AVIINDEX_ENTRY) == 16);

#pragma pack(pop)

// A decoded fix (in memory only, naturally aligned).
struct _GpsValEntry {
  uint32_t time_key;
  uint8_t valid;
  double latitude;   // degrees, south negative
  double longitude;  // degrees, west negative
  double speed;      // km/h
  double course;
};

// Decoded image-quality record, native byte order, in memory only.
struct pack_iq_info2 {
  uint16_t video_idx;
  int16_t IQEvRank;
  uint16_t IQGlobeGain;
  uint32_t IQRealRawY;
  uint32_t IQNightVisionRealRawY;
  uint16_t IQgR;
  uint16_t IQgG;
  uint16_t IQgB;
  uint8_t Reserve1;
  uint8_t Reserve2;
};

// One entry of the recording list: the stored head plus where the recording lives.
struct KVFileInfo : KVFileInfoHead {
  std::string path;        // full path on a PC; the 8.3 name on the card
  uint32_t file_size = 0;  // MiB for a PC file, bytes for a card recording
  uint32_t reserved = 0;   // always 0

  // " -Locked", " -Damaged" or "" as the list shows it.
  const char* StateSuffix() const;
};

// Fills the stored head of a list entry from bytes 4..35 of a recording header.
void CopyHeaderToFileInfo(const RecordingHeader& header, KVFileInfoHead* info);

// The whole records of stored data (size / sizeof(Record); a remainder is ignored). Data shorter
// than one record, or none, gives no records.
template <typename Record>
std::vector<Record> CopyRecords(const void* data, size_t size) {
  std::vector<Record> out;
  if (data == nullptr || size < sizeof(Record)) return out;
  out.resize(size / sizeof(Record));
  std::memcpy(out.data(), data, out.size() * sizeof(Record));
  return out;
}

// Decodes stored GPS data (size / 32 records; a remainder is ignored). 'V' keeps the previous
// values with valid 0; an unknown status repeats the previous entry (zeros for the first).
std::vector<_GpsValEntry> DecodeGps(const void* data, size_t size);

// Decodes one record given the previous decoded entry.
_GpsValEntry DecodeGpsRecord(const GpsRecord& record, const _GpsValEntry& previous);

// G-sensor values come in two kinds: raw, as the recorder stores them, and scaled by the axis's
// sensitivity level. Everything that shows or judges acceleration works on scaled values, where
// one g is kScaledGSensorPerG counts.
inline constexpr double kScaledGSensorPerG = 512.0;
inline constexpr int kScaledGSensorLimit = 1024;

// The sensitivity factor of a level: 1 + 0.05 * level.
double GSensorLevelFactor(uint8_t level);

// Scales a raw G-sensor axis value by its level's factor, truncated, clamped to -1024..1024.
int ScaleGSensor(int value, uint8_t level);

// A raw sample with each axis scaled by the header's level for it (the time key kept).
GSensorSample ScaleGSensorSample(const GSensorSample& raw, const GSensorHeader& levels);
std::vector<GSensorSample> ScaleGSensorSamples(const std::vector<GSensorSample>& raw,
                                               const GSensorHeader& levels);

// The acceleration in g of a scaled value.
double ScaledGSensorG(double scaled);

// The raw value that the level scales to `g` (rounded, within the stored range): what a recorder
// writes for that acceleration.
int16_t RawGSensorForG(double g, uint8_t level);

// Decodes stored image-quality data (size / 22 records).
std::vector<pack_iq_info2> DecodeIq(const void* data, size_t size);

}  // namespace trackette
