/*
 * Builds the whole drive in the constructor by advancing speed, course and position every kStep
 * seconds. Legs of cruising, turning or stopping are drawn from a SimRandom seeded from seed, and
 * a braking window starting at m_brake_time overrides them. At and DistanceAt only read the stored
 * samples.
 */
#include "sim/drive_profile.h"

#include <algorithm>
#include <cmath>

#include "sim/sim_random.h"

namespace trackette::sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Longitude degrees are this value scaled by cos(latitude).
constexpr double kMetresPerDegree = 111320.0;
// Caps the sideways acceleration in turns; it limits the turn rate at speed.
constexpr double kCalmLateral = 2.5;  // m/s^2

enum class Manoeuvre { kCruise, kTurn, kStop };

// A manoeuvre that lasts until time `end`, steering speed toward target_kmh and course toward
// target_course.
struct Leg {
  Manoeuvre kind = Manoeuvre::kCruise;
  double end = 0;
  double target_kmh = 0;
  double target_course = 0;
};

// City-centre starting points, picked by the seed.
struct Origin {
  double lat;
  double lon;
};
constexpr Origin kOrigins[] = {
    {25.04776, 121.51706}, {35.68123, 139.76712},  {52.52000, 13.40495},
    {48.85661, 2.35222},   {-33.86882, 151.20930}, {40.71278, -74.00597},
};

// Moves value toward target by at most max_change and never past it; for example, 10 toward 15 in
// steps of 2 gives 12, 14, 15.
double Approach(double value, double target, double max_change) {
  if (value < target) return std::min(target, value + max_change);
  return std::max(target, value - max_change);
}

// fmod keeps the sign of its input, so -90 becomes 270.
double WrapCourse(double c) {
  c = std::fmod(c, 360.0);
  return c < 0 ? c + 360.0 : c;
}

}  // namespace

DriveProfile::DriveProfile(uint32_t seconds, uint64_t seed) {
  SimRandom rng(seed ^ 0x6472697665ull);
  const Origin origin = kOrigins[rng.Below(std::size(kOrigins))];
  // One sample per tenth of a second plus the one at t = 0; 60 seconds gives 601 samples.
  const size_t count = static_cast<size_t>(seconds) * 10 + 1;
  m_samples.reserve(count);
  // Braking begins at 60% of the drive rounded down to a whole second (45 s gives 27); drives
  // under 2 s brake at 0.5 s.
  m_brake_time = seconds < 2 ? 0.5 : std::floor(seconds * 0.6);

  DriveSample s;
  s.latitude = origin.lat + rng.Range(-0.01, 0.01);
  s.longitude = origin.lon + rng.Range(-0.01, 0.01);
  // The drive starts within three degrees of 0, 90, 180 or 270.
  s.course_deg = WrapCourse(std::floor(rng.Range(0, 4)) * 90.0 + rng.Range(-3, 3));
  s.speed_kmh = rng.Range(38, 52);

  Leg leg{Manoeuvre::kCruise, rng.Range(3, 7), rng.Range(40, 55), s.course_deg};
  // A negative stop_until means the car has not yet come to rest in the current stop leg.
  double stop_until = -1;
  bool braking = false;
  // Moved to the moment braking actually ends, so braking cannot start again.
  double brake_end = m_brake_time + 3.0;

  for (size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) * kStep;
    s.time = t;
    // Sample 0 keeps the initial state, with zero acceleration and zero yaw rate.
    if (i > 0) {
      if (t >= leg.end) {
        // Of ten draws, 5 give a cruise, 3 a 90-degree turn at 18–25 km/h, and 2 a stop.
        const uint32_t pick = rng.Below(10);
        Leg next;
        if (pick < 5) {
          next = {Manoeuvre::kCruise, t + rng.Range(3, 8), rng.Range(30, 60), s.course_deg};
        } else if (pick < 8) {
          const double turn = rng.Below(2) ? 90.0 : -90.0;
          next = {Manoeuvre::kTurn, t + rng.Range(5, 7), rng.Range(18, 25),
                  WrapCourse(s.course_deg + turn)};
        } else {
          next = {Manoeuvre::kStop, t + rng.Range(8, 12), 0, s.course_deg};
          stop_until = -1;
        }
        leg = next;
      }
      double target = leg.target_kmh;
      // Fast enough ahead of the braking event for it to show.
      if (t >= m_brake_time - 4 && t < m_brake_time) target = std::max(target, 50.0);
      if (leg.kind == Manoeuvre::kStop) {
        // After resting at 0.5 km/h or less for 2–4 s, the car pulls away toward 35 km/h.
        if (s.speed_kmh <= 0.5 && stop_until < 0) stop_until = t + rng.Range(2, 4);
        if (stop_until >= 0 && t >= stop_until) target = 35;
      }
      if (t >= m_brake_time && t < brake_end) braking = true;
      // Braking ends at 8 km/h or after 3 s. brake_end is set to now, so the check above never
      // starts it again.
      if (braking && (s.speed_kmh <= 8 || t >= brake_end)) {
        braking = false;
        brake_end = t;
      }

      const double old_speed = s.speed_kmh;
      // Per-step change limits: at 2 m/s² speeding up allows 0.72 km/h, 3 m/s² slowing 1.08, and 7
      // m/s² braking 2.52.
      const double max_up = 2.0 * 3.6 * kStep;  // 2 m/s^2
      const double max_down = (braking ? 7.0 : 3.0) * 3.6 * kStep;
      if (braking) {
        s.speed_kmh = std::max(0.0, s.speed_kmh - max_down);
      } else if (target > s.speed_kmh) {
        s.speed_kmh = Approach(s.speed_kmh, target, max_up);
      } else {
        s.speed_kmh = Approach(s.speed_kmh, target, max_down);
      }
      s.accel_mps2 = (s.speed_kmh - old_speed) / 3.6 / kStep;

      // The shortest signed turn, in (-180, 180]; going from 350 to 10 gives +20.
      double delta = WrapCourse(leg.target_course - s.course_deg);
      if (delta > 180) delta -= 360;
      // A calm driver turns at most 18 degrees a second and keeps the sideways pull of a turn
      // under kCalmLateral, so that the braking stays the drive's only hard event.
      const double metres_per_s = s.speed_kmh / 3.6;
      // Lateral acceleration is v·ω, so ω = kCalmLateral / v. At 10 m/s this is 0.25 rad/s, about
      // 14.3 deg/s, below the 18 cap.
      const double calm_rate = metres_per_s > 0 ? kCalmLateral / metres_per_s * 180.0 / kPi : 18.0;
      const double max_turn = (s.speed_kmh > 1 ? std::min(18.0, calm_rate) : 0.0) * kStep;
      delta = std::clamp(delta, -max_turn, max_turn);
      s.course_deg = WrapCourse(s.course_deg + delta);
      s.yaw_rate_dps = delta / kStep;

      // Uses the mean of the old and new speeds over the step.
      const double metres = (old_speed + s.speed_kmh) / 2 / 3.6 * kStep;
      const double course_rad = s.course_deg * kPi / 180.0;
      s.distance_m += metres;
      // The longitude step uses the latitude already moved in this step.
      s.latitude += metres * std::cos(course_rad) / kMetresPerDegree;
      s.longitude +=
          metres * std::sin(course_rad) / (kMetresPerDegree * std::cos(s.latitude * kPi / 180.0));
    }
    m_samples.push_back(s);
  }
}

const DriveSample& DriveProfile::At(double t) const {
  if (t <= 0) return m_samples.front();
  // The epsilon keeps a t that sits on a sample, such as 0.3 (0.3 / 0.1 ≈ 2.9999999999999996),
  // from truncating to the sample before it.
  const size_t i = static_cast<size_t>(t / kStep + 1e-9);
  return m_samples[std::min(i, m_samples.size() - 1)];
}

double DriveProfile::DistanceAt(double t) const {
  if (t <= 0) return 0;
  const double pos = t / kStep;
  const size_t i = static_cast<size_t>(pos);
  if (i + 1 >= m_samples.size()) return m_samples.back().distance_m;
  const double f = pos - static_cast<double>(i);
  // Linear interpolation between neighbours; t = 0.25 averages samples 2 and 3.
  return m_samples[i].distance_m * (1 - f) + m_samples[i + 1].distance_m * f;
}

}  // namespace trackette::sim
