/*
 * Turns a DriveProfile into the recorder's sensor records: one GPS record per second, seconds × 10
 * G-sensor samples spaced DriveProfile::kStep apart, and image-quality records per frame. A pair
 * of day-count conversions lets AddSeconds carry across days, months and years. GPS positions are
 * encoded either as decimal degrees or as ddmm.mmmm, depending on the status character. G-sensor
 * noise comes from a SimRandom derived from the caller's seed, so the same seed reproduces the
 * same track.
 */
#include "sim/sensor_tracks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/byte_order.h"
#include "sim/sim_random.h"

namespace trackette::sim {
namespace {

constexpr double kKmhPerKnot = 1.852;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day comes last; 2024-02-29 is handled as a day of
  // year 2023.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day within the March-based year: 1 March gives (153·0 + 2)/5 + 0 = 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Check: 1970-01-01 gives y = 1969, era 4, yoe 369, doy 306, doe 135080, so the total is 584388
  // + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Subtracting the leap days already passed in the era lets a plain division by 365 give the year
  // of era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// Splits a non-negative value into whole part, fraction and digit count.
void Split(double value, int digits, uint16_t* whole, uint16_t* fraction) {
  // Split(12.3456789, 4) scales to 123457, giving whole 12 and fraction 3457. Rounding can carry:
  // 0.99996 gives whole 1 and fraction 0.
  const double scale = std::pow(10.0, digits);
  const int64_t scaled = std::llround(value * scale);
  *whole = static_cast<uint16_t>(scaled / static_cast<int64_t>(scale));
  *fraction = static_cast<uint16_t>(scaled % static_cast<int64_t>(scale));
}

// Degrees to ddmm.mmmm (whole = dd*100 + mm, fraction = four decimal digits of minutes).
void DegreesMinutes(double degrees, uint16_t* whole, uint16_t* fraction) {
  const double a = std::fabs(degrees);
  int64_t deg = static_cast<int64_t>(a);
  // Minutes are rounded to 1/10000. A value that rounds to 60.0000 is carried into the degree, so
  // 1.999999999 becomes whole 200, fraction 0. 52.5 gives whole 5230, fraction 0.
  int64_t minutes_e4 = std::llround((a - static_cast<double>(deg)) * 60.0 * 10000.0);
  if (minutes_e4 >= 600000) {
    minutes_e4 -= 600000;
    ++deg;
  }
  *whole = static_cast<uint16_t>(deg * 100 + minutes_e4 / 10000);
  *fraction = static_cast<uint16_t>(minutes_e4 % 10000);
}

}  // namespace

DateTimeStamp AddSeconds(const DateTimeStamp& stamp, int64_t seconds) {
  // The stamp's year is an offset from 2000. A zero month or day is read as 1, so an unset date
  // still converts.
  int64_t total =
      DaysFromCivil(2000 + stamp[0], stamp[1] == 0 ? 1 : stamp[1], stamp[2] == 0 ? 1 : stamp[2]) *
          86400 +
      stamp[3] * 3600 + stamp[4] * 60 + stamp[5] + seconds;
  // Integer division truncates toward zero, so a negative total leaves a negative remainder; one
  // day is borrowed to bring it into 0..86399.
  int64_t days = total / 86400;
  int64_t rest = total % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  // Years before 2000 clamp to offset 0, and years past 2255 clamp to 255.
  return {static_cast<uint8_t>(std::clamp<int64_t>(y - 2000, 0, 255)),
          static_cast<uint8_t>(m),
          static_cast<uint8_t>(d),
          static_cast<uint8_t>(rest / 3600),
          static_cast<uint8_t>(rest / 60 % 60),
          static_cast<uint8_t>(rest % 60)};
}

std::vector<GpsRecord> MakeGpsTrack(const DriveProfile& drive, uint32_t seconds, uint32_t fps,
                                    char status, const DateTimeStamp& start) {
  std::vector<GpsRecord> track;
  track.reserve(seconds);
  for (uint32_t i = 0; i < seconds; ++i) {
    const DriveSample& s = drive.At(i);
    GpsRecord r;
    std::memset(&r, 0, sizeof r);
    // The time key is the frame number at the start of that second, truncated to 16 bits.
    r.time_key = static_cast<uint16_t>(i * fps);
    r.status = status;
    const DateTimeStamp stamp = AddSeconds(start, i);
    std::memcpy(r.stamp, stamp.data(), sizeof r.stamp);
    // A 'V' record keeps only time key, status and stamp; every other field stays zero from the
    // memset.
    if (status == 'V') {
      track.push_back(r);
      continue;
    }
    r.lat_hemisphere = s.latitude >= 0 ? 'N' : 'S';
    r.lon_hemisphere = s.longitude >= 0 ? 'E' : 'W';
    // The record is packed: work on aligned locals.
    uint16_t lat_whole, lat_fraction, lon_whole, lon_fraction, speed_whole, speed_fraction;
    if (status == 'B') {
      Split(std::fabs(s.latitude), 4, &lat_whole, &lat_fraction);
      Split(std::fabs(s.longitude), 4, &lon_whole, &lon_fraction);
    } else {
      DegreesMinutes(s.latitude, &lat_whole, &lat_fraction);
      DegreesMinutes(s.longitude, &lon_whole, &lon_fraction);
    }
    r.lat_whole = lat_whole;
    r.lat_fraction = lat_fraction;
    r.lon_whole = lon_whole;
    r.lon_fraction = lon_fraction;
    r.lat_digits = 4;
    r.lon_digits = 4;
    // Only 'A' reports speed in knots; 90 km/h becomes 48.60.
    const double speed = status == 'A' ? s.speed_kmh / kKmhPerKnot : s.speed_kmh;
    Split(speed, 2, &speed_whole, &speed_fraction);
    r.speed_whole = speed_whole;
    // Two fraction digits never exceed 99, so they fit the 8-bit field.
    r.speed_fraction = static_cast<uint8_t>(speed_fraction);
    r.speed_digits = 2;
    r.course = static_cast<uint16_t>(std::lround(s.course_deg) % 360);
    track.push_back(r);
  }
  return track;
}

std::vector<GSensorSample> MakeGSensorTrack(const DriveProfile& drive, uint32_t seconds,
                                            uint32_t fps, uint64_t seed,
                                            const GSensorHeader& levels) {
  constexpr double kG = 9.80665;
  // Sensor noise on each horizontal axis and the road's bumps on Z (growing with speed), in g.
  constexpr double kNoiseG = 1.0 / 64;
  constexpr double kBumpG = 3.0 / 64;
  // Mixing in a fixed constant makes this stream differ from one seeded with seed alone.
  SimRandom rng(seed ^ 0x6773656e736f72ull);
  std::vector<GSensorSample> track;
  track.reserve(static_cast<size_t>(seconds) * 10);
  for (uint32_t i = 0; i < seconds * 10; ++i) {
    const double t = i * DriveProfile::kStep;
    const DriveSample& s = drive.At(t);
    // Lateral acceleration is v·ω. At 72 km/h (20 m/s) and 10°/s (0.1745 rad/s) it is about 3.49
    // m/s², or 0.36 g.
    const double lateral = s.speed_kmh / 3.6 * (s.yaw_rate_dps * 3.14159265358979 / 180.0);
    // rng is drawn only when moving faster than 1 km/h, so standing still also shifts the later
    // draws. At 40 km/h the bump amplitude is twice the base 3/64 g.
    const double bump = s.speed_kmh > 1 ? rng.Range(-1, 1) * kBumpG * (1 + s.speed_kmh / 40) : 0;
    GSensorSample g;
    g.time_key = static_cast<uint16_t>(std::lround(t * fps));
    g.x = RawGSensorForG(s.accel_mps2 / kG + rng.Range(-1, 1) * kNoiseG, levels.x_level);
    g.y = RawGSensorForG(lateral / kG + rng.Range(-1, 1) * kNoiseG, levels.y_level);
    // Z carries the 1 g of gravity plus the bumps.
    g.z = RawGSensorForG(1 + bump, levels.z_level);
    track.push_back(g);
  }
  return track;
}

IqRecord MakeIqRecord(uint32_t frame, double mean_luma, bool night) {
  IqRecord r;
  std::memset(&r, 0, sizeof r);
  const double luma = std::clamp(mean_luma, 1.0, 255.0);
  // Luma is clamped to at least 1, so log2 stays finite. Luma 64 gives rank round(2·2) = 4, and
  // night subtracts 6, giving -2.
  const int ev_rank = static_cast<int>(std::lround(std::log2(luma / 16.0) * 2)) - (night ? 6 : 0);
  const int gain =
      night ? 640 + static_cast<int>(255 - luma) : 64 + static_cast<int>(128 - luma / 2);
  StoreBE16(r.video_idx_be, static_cast<uint16_t>(frame));
  // A negative rank is stored as its 16-bit two's complement.
  StoreBE16(r.ev_rank_be, static_cast<uint16_t>(static_cast<int16_t>(ev_rank)));
  StoreBE16(r.global_gain_be, static_cast<uint16_t>(std::max(gain, 16)));
  StoreBE16(r.raw_y_be, static_cast<uint16_t>(std::lround(luma * 4)));
  StoreBE16(r.night_raw_y_be, static_cast<uint16_t>(night ? std::lround(luma * 16) : 0));
  // Day red and blue gains wobble by frame number, while the green gain is fixed at 256.
  StoreBE16(r.gain_r_be, static_cast<uint16_t>(night ? 300 : 410 + frame % 7));
  StoreBE16(r.gain_g_be, 256);
  StoreBE16(r.gain_b_be, static_cast<uint16_t>(night ? 480 : 365 + frame % 5));
  return r;
}

}  // namespace trackette::sim
