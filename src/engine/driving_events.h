// Driving events found in a recording's sensor data: hard braking, hard acceleration and hard
// cornering from the G-sensor after a short median filter, impacts from the unfiltered samples,
// overspeed from the GPS fixes, and the recorder's own protected (locked) recordings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/recording_model.h"

namespace trackette {

enum class DrivingEventKind {
  kHardBraking,
  kHardAcceleration,
  kHardCornering,
  kImpact,
  kOverspeed,
  kProtected,
};

// "hard-braking", "hard-acceleration", "hard-cornering", "impact", "overspeed", "protected".
const char* DrivingEventKindName(DrivingEventKind kind);

// The limits past which a reading is an event. A limit of 0 or less switches its kind off.
struct EventThresholds {
  double braking_g = 0.4;
  double acceleration_g = 0.35;
  double cornering_g = 0.4;
  double impact_g = 1.5;
  double overspeed_kmh = 0;  // off unless set
  double overspeed_seconds = 3;

  bool operator==(const EventThresholds&) const = default;
};

// Reads a threshold setting given as text ("0.45"); nullopt for anything that is not a finite,
// non-negative number.
std::optional<double> ParseThreshold(const std::string& text);

// The settings file's section of the thresholds and its keys (the command line's options carry
// the same names in lower case: --braking, --acceleration, --cornering, --impact, --overspeed).
inline constexpr const char* kEventsSection = "Events";
inline constexpr const char* kBrakingKey = "Braking";
inline constexpr const char* kAccelerationKey = "Acceleration";
inline constexpr const char* kCorneringKey = "Cornering";
inline constexpr const char* kImpactKey = "Impact";
inline constexpr const char* kOverspeedKey = "Overspeed";

// The thresholds from settings: `value(key)` gives a key's text ("" when absent); absent or
// unreadable values keep their defaults.
EventThresholds ReadEventThresholds(const std::function<std::string(const char* key)>& value);

// One G-sensor event: the sample where it begins (its time key is the frame), its kind and its
// strongest reading in g.
struct GSensorEvent {
  size_t sample = 0;
  DrivingEventKind kind = DrivingEventKind::kHardBraking;
  double peak_g = 0;
};

// The hard braking, acceleration and cornering events and the impacts of one recording's G-sensor
// samples scaled by their levels (ScaleGSensorSamples: X along the course with braking negative,
// Y across it, Z up, gravity included), in sample order. Braking, acceleration and cornering read
// each horizontal axis through a centred three-sample median, so that one noisy sample makes no
// event; a run of consecutive samples past a limit is one event that begins at its first sample.
// Impacts read the samples unfiltered (an impact lasts a single sample at this rate), with
// gravity taken off the Z axis.
std::vector<GSensorEvent> DetectGSensorEvents(const std::vector<GSensorSample>& samples,
                                              const EventThresholds& thresholds);

// One overspeed event: the first fix of a run of valid fixes above the limit, the run's length in
// seconds and its highest speed.
struct OverspeedEvent {
  size_t fix = 0;
  double seconds = 0;
  double peak_kmh = 0;
};

// The runs of valid fixes whose speed exceeds the limit for at least overspeed_seconds. A run
// lasts from its first fix to the first fix after it that is not above the limit (or to one second
// past its last fix at the end of the data); time keys are frames at `fps`.
std::vector<OverspeedEvent> DetectOverspeed(const std::vector<_GpsValEntry>& fixes, uint32_t fps,
                                            const EventThresholds& thresholds);

}  // namespace trackette
