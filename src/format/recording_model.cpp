/*
 * Maps picture sizes to codes, copies recording headers into list entries, and decodes the stored
 * GPS, G-sensor and image-quality records into in-memory forms. GPS decoding carries state from
 * record to record: DecodeGps walks the whole 32-byte records in order and hands each decoded
 * entry to DecodeGpsRecord as the base for the next one. A 'V' or unknown status therefore keeps
 * the earlier position. G-sensor values are multiplied by a per-level factor and clamped, and
 * RawGSensorForG runs that scaling backwards. Image-quality records are read field by field from
 * big-endian bytes at fixed offsets.
 */
#include "format/recording_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/byte_order.h"

namespace trackette {

// The width and height must both match exactly, and some codes cover two sizes (720x480 and
// 720x240 both give 3). Any size missing from the table gives 0, so 1920x1088 gives 0.
uint8_t ResolutionCode(uint32_t width, uint32_t height) {
  struct Size {
    uint32_t w, h;
    uint8_t code;
  };
  static constexpr Size kSizes[] = {
      {1280, 720, 1}, {640, 480, 2},  {720, 480, 3}, {720, 240, 3}, {720, 576, 4},   {720, 288, 4},
      {1280, 480, 5}, {1440, 240, 5}, {640, 360, 6}, {640, 390, 6}, {1920, 1080, 8},
  };
  for (const Size& s : kSizes) {
    if (s.w == width && s.h == height) return s.code;
  }
  return 0;
}

const char* KVFileInfo::StateSuffix() const {
  // The lock check comes first, so an entry that has lock bits set and a damaged byte of 1 shows "
  // -Locked".
  if (IsLocked()) return " -Locked";
  if (damaged != 0) return " -Damaged";
  return "";
}

void CopyHeaderToFileInfo(const RecordingHeader& header, KVFileInfoHead* info) {
  static_assert(sizeof(RecordingHeader) - 4 == sizeof(KVFileInfoHead));
  // The list head is the header without its 4-byte version, so one byte copy from offset 4 fills
  // every field in order.
  std::memcpy(info, reinterpret_cast<const uint8_t*>(&header) + 4, sizeof(KVFileInfoHead));
}

namespace {

double Fraction(uint32_t fraction, uint8_t digits) {
  // For example, fraction 5000 with 4 digits gives 0.5.
  return static_cast<double>(fraction) / std::pow(10.0, digits);
}

// ddmm.mmmm (or dddmm.mmmm) to degrees.
double DegreesMinutes(uint16_t whole, uint16_t fraction, uint8_t digits) {
  // Integer division splits degrees from minutes. For example, whole 4807 with fraction 3800 and 4
  // digits gives 48 + (7 + 0.38) / 60 = 48.123.
  return whole / 100 + ((whole % 100) + Fraction(fraction, digits)) / 60.0;
}

}  // namespace

_GpsValEntry DecodeGpsRecord(const GpsRecord& r, const _GpsValEntry& previous) {
  // Starting from the previous entry means that any field a status leaves unset keeps its earlier
  // value, so 'V' changes only the time key and the valid flag.
  _GpsValEntry e = previous;
  const uint16_t key = r.time_key;
  const uint16_t lat_w = r.lat_whole, lat_f = r.lat_fraction;
  const uint16_t lon_w = r.lon_whole, lon_f = r.lon_fraction;
  const double speed = r.speed_whole + Fraction(r.speed_fraction, r.speed_digits);
  switch (r.status) {
    case 'V':
      e.time_key = key;
      e.valid = 0;
      break;
    case 'A':
    case 'C':
      e.time_key = key;
      e.latitude = DegreesMinutes(lat_w, lat_f, r.lat_digits);
      // Any character other than 'N' negates, so a zero or unknown hemisphere byte gives a
      // negative latitude.
      if (r.lat_hemisphere != 'N') e.latitude = -e.latitude;
      e.longitude = DegreesMinutes(lon_w, lon_f, r.lon_digits);
      if (r.lon_hemisphere != 'E') e.longitude = -e.longitude;
      // 'A' speeds are taken as knots and converted to km/h, so 10 becomes 18.52. 'C' speeds are
      // kept as stored.
      e.speed = r.status == 'A' ? speed * 1.852 : speed;
      e.course = r.course;
      e.valid = 1;
      break;
    case 'B':
      e.time_key = key;
      // 'B' stores plain decimal degrees rather than degrees and minutes: whole 48, fraction 123
      // and 3 digits give 48.123. Only 'S' or 'W' negates here.
      e.latitude = lat_w + Fraction(lat_f, r.lat_digits);
      if (r.lat_hemisphere == 'S' || r.lat_hemisphere == 'W') e.latitude = -e.latitude;
      e.longitude = lon_w + Fraction(lon_f, r.lon_digits);
      if (r.lon_hemisphere == 'S' || r.lon_hemisphere == 'W') e.longitude = -e.longitude;
      e.speed = speed;
      e.course = r.course;
      e.valid = 1;
      break;
    default:
      break;  // repeats the previous entry, time key included
  }
  return e;
}

std::vector<_GpsValEntry> DecodeGps(const void* data, size_t size) {
  std::vector<_GpsValEntry> out;
  if (data == nullptr) return out;
  // A trailing partial record is dropped, so 70 bytes give 2 records.
  const size_t count = size / sizeof(GpsRecord);
  out.reserve(count);
  // The all-zero start is what a first record with an unknown status repeats.
  _GpsValEntry previous{};
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < count; ++i) {
    GpsRecord r;
    std::memcpy(&r, bytes + i * sizeof(GpsRecord), sizeof r);
    previous = DecodeGpsRecord(r, previous);
    out.push_back(previous);
  }
  return out;
}

double GSensorLevelFactor(uint8_t level) {
  return 1.0 + 0.05 * level;
}

int ScaleGSensor(int value, uint8_t level) {
  // The conversion truncates toward zero before the clamp. Raw 700 at level 10 gives 1050, which
  // is clamped to 1024, and raw -3 at level 2 gives -3.3, which becomes -3.
  const int scaled = static_cast<int>(value * GSensorLevelFactor(level));
  return std::clamp(scaled, -kScaledGSensorLimit, kScaledGSensorLimit);
}

GSensorSample ScaleGSensorSample(const GSensorSample& raw, const GSensorHeader& levels) {
  GSensorSample s = raw;
  // The clamp to ±1024 keeps each scaled axis within int16_t.
  s.x = static_cast<int16_t>(ScaleGSensor(raw.x, levels.x_level));
  s.y = static_cast<int16_t>(ScaleGSensor(raw.y, levels.y_level));
  s.z = static_cast<int16_t>(ScaleGSensor(raw.z, levels.z_level));
  return s;
}

std::vector<GSensorSample> ScaleGSensorSamples(const std::vector<GSensorSample>& raw,
                                               const GSensorHeader& levels) {
  std::vector<GSensorSample> out;
  out.reserve(raw.size());
  for (const GSensorSample& s : raw)
    out.push_back(ScaleGSensorSample(s, levels));
  return out;
}

double ScaledGSensorG(double scaled) {
  return scaled / kScaledGSensorPerG;
}

int16_t RawGSensorForG(double g, uint8_t level) {
  // This inverts ScaleGSensor: 1 g at level 10 is 512 / 1.5 = 341.33, which rounds to 341. The
  // clamp before the cast turns an out-of-range g into the end of the int16_t range.
  const double raw = std::round(g * kScaledGSensorPerG / GSensorLevelFactor(level));
  return static_cast<int16_t>(std::clamp(raw, -32768.0, 32767.0));
}

std::vector<pack_iq_info2> DecodeIq(const void* data, size_t size) {
  std::vector<pack_iq_info2> out;
  if (data == nullptr) return out;
  const size_t count = size / sizeof(IqRecord);
  out.reserve(count);
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* r = bytes + i * sizeof(IqRecord);
    pack_iq_info2 q{};
    // The offsets follow IqRecord, so bytes 8..9 and 12..13 are skipped. The two raw-Y fields are
    // 16 bits on disk and are widened to 32 bits here.
    q.video_idx = LoadBE16(r + 0);
    q.IQEvRank = static_cast<int16_t>(LoadBE16(r + 2));
    q.IQGlobeGain = LoadBE16(r + 4);
    q.IQRealRawY = LoadBE16(r + 6);
    q.IQNightVisionRealRawY = LoadBE16(r + 10);
    q.IQgR = LoadBE16(r + 14);
    q.IQgG = LoadBE16(r + 16);
    q.IQgB = LoadBE16(r + 18);
    q.Reserve1 = r[20];
    q.Reserve2 = r[21];
    out.push_back(q);
  }
  return out;
}

}  // namespace trackette
