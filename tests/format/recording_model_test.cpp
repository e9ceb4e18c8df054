/*
 * Tests of the recording model's decoders and helpers. GPS records become degrees and km/h
 * according to their status byte. G-sensor values are scaled by a per-axis level and clamped.
 * Big-endian image-quality records become native fields. Frame sizes map to resolution codes. A
 * file's state suffix is chosen from its flags, and header fields are copied into file info. Raw
 * buffers are decoded in whole records, so a short tail yields no entry.
 */
#include "format/recording_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace trackette {
namespace {

GpsRecord Fix(char status, uint16_t lat_w, uint16_t lat_f, uint8_t lat_d, char ns, uint16_t lon_w,
              uint16_t lon_f, uint8_t lon_d, char ew, uint16_t spd_w, uint8_t spd_f,
              uint8_t spd_d) {
  // The record starts zeroed and every field is then set. time_key 30 and course 271 are the same
  // for each case.
  GpsRecord r{};
  r.time_key = 30;
  r.status = status;
  r.lat_whole = lat_w;
  r.lat_fraction = lat_f;
  r.lat_digits = lat_d;
  r.lat_hemisphere = ns;
  r.lon_whole = lon_w;
  r.lon_fraction = lon_f;
  r.lon_digits = lon_d;
  r.lon_hemisphere = ew;
  r.speed_whole = spd_w;
  r.speed_fraction = spd_f;
  r.speed_digits = spd_d;
  r.course = 271;
  return r;
}

TEST(GpsDecode, StatusesDecodeAsTheRecorderStoresThem) {
  struct Case {
    GpsRecord record;
    double lat, lon, speed;
  };
  // Worked for 'A': 5230 with fraction 5 of 1 digit is 52 degrees 30.5 minutes. 1324 with 25 of 2
  // digits is 13 degrees 24.25 minutes, which is 13.4 + 0.25/60. The speed 10.5 knots becomes 10.5
  // x 1.852 km/h.
  const Case cases[] = {
      // ddmm.mmmm, knots: 52 deg 30.5 min N, 13 deg 24.25 min E, 10.5 kn.
      {Fix('A', 5230, 5, 1, 'N', 1324, 25, 2, 'E', 10, 5, 1), 52.0 + 30.5 / 60, 13.4 + 0.25 / 60,
       10.5 * 1.852},
      // 'C' is like 'A' but the speed is already km/h.
      {Fix('C', 5230, 5, 1, 'N', 1324, 25, 2, 'E', 57, 36, 2), 52.0 + 30.5 / 60, 13.4 + 0.25 / 60,
       57.36},
      // Decimal degrees; south and west negate.
      {Fix('B', 24, 5, 1, 'S', 46, 625, 3, 'W', 80, 0, 0), -24.5, -46.625, 80.0},
      // Hemisphere bytes 0 count as south and west for 'A'.
      {Fix('A', 4800, 0, 0, '\0', 200, 0, 0, '\0', 0, 0, 0), -48.0, -2.0, 0.0},
  };
  for (const Case& c : cases) {
    // The size of exactly one record gives exactly one entry.
    auto entries = DecodeGps(&c.record, sizeof c.record);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].valid, 1);
    EXPECT_EQ(entries[0].time_key, 30u);
    EXPECT_NEAR(entries[0].latitude, c.lat, 1e-9) << c.record.status;
    EXPECT_NEAR(entries[0].longitude, c.lon, 1e-9) << c.record.status;
    EXPECT_NEAR(entries[0].speed, c.speed, 1e-9) << c.record.status;
    EXPECT_EQ(entries[0].course, 271.0);
  }
}

TEST(GpsDecode, NoFixKeepsEarlierValuesAndUnknownStatusRepeats) {
  GpsRecord records[3] = {Fix('A', 5230, 0, 0, 'N', 1324, 0, 0, 'E', 10, 0, 0), {}, {}};
  records[1].status = 'V';
  records[1].time_key = 60;
  records[2].status = 'X';
  records[2].time_key = 90;
  // The second record is zero apart from its status and time key, so the latitude and longitude it
  // shows can only be kept from the first.
  auto e = DecodeGps(records, sizeof records);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[1].valid, 0);
  EXPECT_EQ(e[1].time_key, 60u);
  EXPECT_DOUBLE_EQ(e[1].latitude, e[0].latitude);
  EXPECT_DOUBLE_EQ(e[1].longitude, e[0].longitude);
  // Unknown status repeats the previous entry, time key included.
  EXPECT_EQ(e[2].time_key, e[1].time_key);
  EXPECT_EQ(e[2].valid, e[1].valid);
  EXPECT_DOUBLE_EQ(e[2].latitude, e[1].latitude);
  EXPECT_DOUBLE_EQ(e[2].longitude, e[1].longitude);
  EXPECT_DOUBLE_EQ(e[2].speed, e[1].speed);
  EXPECT_DOUBLE_EQ(e[2].course, e[1].course);
}

TEST(GpsDecode, RecordCountIsWholeRecordsOnly) {
  // GPS records are 32 bytes with the status at offset 2: 31 bytes hold no record, 63 bytes hold
  // one.
  uint8_t data[64] = {};
  data[2] = 'A';
  data[32 + 2] = 'A';
  EXPECT_EQ(DecodeGps(data, 31).size(), 0u);
  EXPECT_EQ(DecodeGps(data, 64).size(), 2u);
  EXPECT_EQ(DecodeGps(data, 63).size(), 1u);
  // A null buffer decodes to nothing whatever the size.
  EXPECT_EQ(DecodeGps(nullptr, 64).size(), 0u);
}

TEST(GSensor, ScalingTruncatesAndClamps) {
  // Worked: 100 at level 2 gives 110, and 500 at level 10 gives 750. -7 at level 1 stays -7. 1000
  // at level 2 goes past 1024 and stops there, as -2000 and -1025 stop at -1024.
  struct Case {
    int value;
    uint8_t level;
    int expected;
  } cases[] = {{1000, 2, 1024}, {-2000, 0, -1024}, {100, 2, 110},     {-7, 1, -7},
               {0, 9, 0},       {1024, 0, 1024},   {-1025, 0, -1024}, {500, 10, 750}};
  for (const Case& c : cases)
    EXPECT_EQ(ScaleGSensor(c.value, c.level), c.expected) << c.value;
}

// A recorder writes raw values that its level scales to the acceleration: scaled back they give
// the g within a count, whatever the level; what lies past the scaled range stops at its edge.
TEST(GSensor, RawValuesForAnAccelerationScaleBackToIt) {
  struct Case {
    double g;
    uint8_t level;
    int16_t raw;
  } cases[] = {{1, 0, 512}, {1, 2, 465},  {-0.7, 2, -326}, {0.4, 10, 137},
               {0, 7, 0},   {2, 0, 1024}, {3, 2, 1396},    {-100, 0, -32768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.g);
    // The raw value is an int16, so -100 g stops at -32768.
    const int16_t raw = RawGSensorForG(c.g, c.level);
    EXPECT_EQ(raw, c.raw);
    const int scaled = ScaleGSensor(raw, c.level);
    // The scaled range ends at 1024 either way, which ScaledGSensorG reads as 2 g. So 3 g at level
    // 2, raw 1396, scales back to 1024 and reads as 2 g.
    const double expected = std::clamp(c.g * kScaledGSensorPerG, -1024.0, 1024.0);
    EXPECT_NEAR(scaled, expected, 1.0);
    EXPECT_NEAR(ScaledGSensorG(scaled), std::clamp(c.g, -2.0, 2.0), 1.0 / kScaledGSensorPerG);
  }
  const GSensorSample scaled =
      ScaleGSensorSample(GSensorSample{42, 100, -100, 1000}, GSensorHeader{0, 2, 10, 0});
  EXPECT_EQ(scaled.time_key, 42);
  EXPECT_EQ(scaled.x, 110);
  EXPECT_EQ(scaled.y, -150);
  EXPECT_EQ(scaled.z, 1000);
}

TEST(ImageQuality, BigEndianFieldsBecomeNative) {
  // One 22-byte record whose byte pairs are read big endian, so 0xFF 0xFE gives -2 in the signed
  // IQEvRank. The 9s are bytes the decoder passes over, and the last two bytes are single-byte
  // fields.
  const uint8_t stored[22] = {0x01, 0x02, 0xFF, 0xFE, 0x00, 0x10, 0x12, 0x34, 9,    9, 0xAB,
                              0xCD, 9,    9,    0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 7, 8};
  auto q = DecodeIq(stored, sizeof stored);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].video_idx, 0x0102);
  EXPECT_EQ(q[0].IQEvRank, -2);
  EXPECT_EQ(q[0].IQGlobeGain, 0x10);
  EXPECT_EQ(q[0].IQRealRawY, 0x1234u);
  EXPECT_EQ(q[0].IQNightVisionRealRawY, 0xABCDu);
  EXPECT_EQ(q[0].IQgR, 0x100);
  EXPECT_EQ(q[0].IQgG, 0x200);
  EXPECT_EQ(q[0].IQgB, 0x300);
  EXPECT_EQ(q[0].Reserve1, 7);
  EXPECT_EQ(q[0].Reserve2, 8);
  // 21 bytes fall short of one record and yield nothing.
  EXPECT_EQ(DecodeIq(stored, 21).size(), 0u);
}

TEST(ResolutionCodes, SizesMapToCodes) {
  struct Case {
    uint32_t w, h;
    uint8_t code;
  } cases[] = {{1280, 720, 1},  {640, 480, 2},   {720, 480, 3},  {720, 240, 3}, {720, 576, 4},
               {720, 288, 4},   {1280, 480, 5},  {1440, 240, 5}, {640, 360, 6}, {640, 390, 6},
               {1920, 1080, 8}, {1920, 1088, 0}, {720, 1280, 0}, {0, 0, 0}};
  // Both 720x480 and 720x240 give 3, while 1920x1088 and sizes not listed give 0.
  for (const Case& c : cases)
    EXPECT_EQ(ResolutionCode(c.w, c.h), c.code) << c.w << "x" << c.h;
}

TEST(FileInfo, LockWinsOverDamaged) {
  KVFileInfo info;
  // Only the KVFileInfoHead base is zeroed before the flags are set.
  std::memset(static_cast<KVFileInfoHead*>(&info), 0, sizeof(KVFileInfoHead));
  info.lock_flags = 0x02;
  info.damaged = 1;
  EXPECT_STREQ(info.StateSuffix(), " -Locked");
  // Lock flags 0x02 and 0x08 both win over damaged. 0x01 is not taken as a lock, so the damaged
  // suffix shows.
  info.lock_flags = 0x08;
  EXPECT_STREQ(info.StateSuffix(), " -Locked");
  info.lock_flags = 0x01;
  EXPECT_STREQ(info.StateSuffix(), " -Damaged");
  info.damaged = 0;
  EXPECT_STREQ(info.StateSuffix(), "");
}

TEST(FileInfo, HeaderBytesMoveFourDown) {
  RecordingHeader h{};
  std::memcpy(h.version, "0040", 4);
  h.resolution = 5;
  h.slot = 17;
  h.fps = 30;
  h.group_key = 0x42;
  h.total_frames = 1800;
  KVFileInfoHead info{};
  // CopyHeaderToFileInfo copies each field checked below to the field of the same name in
  // KVFileInfoHead.
  CopyHeaderToFileInfo(h, &info);
  EXPECT_EQ(info.resolution, 5);
  EXPECT_EQ(info.slot, 17);
  EXPECT_EQ(info.fps, 30);
  EXPECT_EQ(info.group_key, 0x42);
  EXPECT_EQ(info.total_frames, 1800u);
}

}  // namespace
}  // namespace trackette
