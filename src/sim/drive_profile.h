// A plausible drive through a city: speed, course and position sampled every tenth of a second,
// with cruising, turns, a stop at a light and one hard braking event. Every other simulated
// signal (GPS, G-sensor, engine sound, the road in the picture) is derived from it.
#pragma once

#include <cstdint>
#include <vector>

namespace trackette::sim {

struct DriveSample {
  double time = 0;          // seconds from the start of the recording
  double speed_kmh = 0;     // ground speed
  double course_deg = 0;    // 0 north, clockwise
  double latitude = 0;      // degrees, north positive
  double longitude = 0;     // degrees, east positive
  double distance_m = 0;    // travelled since the start
  double accel_mps2 = 0;    // along the course, braking negative
  double yaw_rate_dps = 0;  // course change per second
};

class DriveProfile {
 public:
  static constexpr double kStep = 0.1;

  // Covers [0, seconds] (one sample more than seconds / kStep) for the given seed.
  DriveProfile(uint32_t seconds, uint64_t seed);

  // The sample at or before t (clamped to the covered span); distance is interpolated.
  const DriveSample& At(double t) const;
  double DistanceAt(double t) const;
  // When the hard braking begins.
  double brake_time() const { return m_brake_time; }
  const std::vector<DriveSample>& samples() const { return m_samples; }

 private:
  std::vector<DriveSample> m_samples;
  double m_brake_time = 0;
};

}  // namespace trackette::sim
