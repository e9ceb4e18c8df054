/*
 * Turns G-sensor samples and GPS fixes into driving events measured against a set of thresholds.
 * Each horizontal axis is median-filtered and scaled to g. CollectRuns then scans each kind in its
 * own call, appending to one shared list that is finally ordered by sample. Overspeed is a
 * separate scan over the fixes. Thresholds start from their defaults and take any key whose text
 * ParseThreshold accepts.
 */
#include "engine/driving_events.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace trackette {
namespace {

// Centred median of three neighbours of one axis; the ends use the two samples they have.
double MedianAt(const std::vector<GSensorSample>& samples, size_t i, int16_t GSensorSample::*axis) {
  // At either end only two samples exist, so the one nearer zero is taken: here 5 and neighbour -2
  // give -2, which keeps a lone edge spike from starting an event.
  const double here = samples[i].*axis;
  if (i == 0 || i + 1 >= samples.size()) {
    if (samples.size() < 2) return here;
    const double other = samples[i == 0 ? 1 : i - 1].*axis;
    return std::abs(here) < std::abs(other) ? here : other;
  }
  double a = samples[i - 1].*axis;
  double b = here;
  double c = samples[i + 1].*axis;
  // Median of three without sorting: a 1, b 9, c 4 gives max(min(1, 9), min(9, 4)) = max(1, 4) =
  // 4.
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Collects runs of consecutive samples for which reading(i) passes the limit.
template <typename Reading>
void CollectRuns(size_t count, double limit, DrivingEventKind kind, Reading reading,
                 std::vector<GSensorEvent>* out) {
  // A limit of 0 or less switches the kind off; a reading must be strictly above the limit to
  // count.
  if (limit <= 0) return;
  bool open = false;
  for (size_t i = 0; i < count; ++i) {
    const double g = reading(i);
    if (g > limit) {
      if (!open) out->push_back({i, kind, g});
      // back() is the event opened for this run, because a run pushes before it is marked open and
      // other kinds append only in other calls.
      out->back().peak_g = std::max(out->back().peak_g, g);
      open = true;
    } else {
      open = false;
    }
  }
}

}  // namespace

const char* DrivingEventKindName(DrivingEventKind kind) {
  switch (kind) {
    case DrivingEventKind::kHardBraking:
      return "hard-braking";
    case DrivingEventKind::kHardAcceleration:
      return "hard-acceleration";
    case DrivingEventKind::kHardCornering:
      return "hard-cornering";
    case DrivingEventKind::kImpact:
      return "impact";
    case DrivingEventKind::kOverspeed:
      return "overspeed";
    case DrivingEventKind::kProtected:
      return "protected";
  }
  return "event";
}

std::optional<double> ParseThreshold(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // end equal to the start rejects text with no number, and a non-NUL *end rejects trailing
  // characters such as "0.4g".
  if (end == text.c_str() || *end != '\0' || !std::isfinite(value) || value < 0)
    return std::nullopt;
  return value;
}

EventThresholds ReadEventThresholds(const std::function<std::string(const char* key)>& value) {
  EventThresholds t;
  const std::pair<const char*, double*> fields[] = {
      {kBrakingKey, &t.braking_g},       {kAccelerationKey, &t.acceleration_g},
      {kCorneringKey, &t.cornering_g},   {kImpactKey, &t.impact_g},
      {kOverspeedKey, &t.overspeed_kmh},
  };
  for (const auto& [key, field] : fields) {
    // overspeed_seconds has no key, so it always keeps its default here.
    if (const std::optional<double> v = ParseThreshold(value(key))) *field = *v;
  }
  return t;
}

std::vector<GSensorEvent> DetectGSensorEvents(const std::vector<GSensorSample>& samples,
                                              const EventThresholds& thresholds) {
  std::vector<GSensorEvent> events;
  const size_t n = samples.size();
  std::vector<double> x(n), y(n);
  for (size_t i = 0; i < n; ++i) {
    x[i] = ScaledGSensorG(MedianAt(samples, i, &GSensorSample::x));
    y[i] = ScaledGSensorG(MedianAt(samples, i, &GSensorSample::y));
  }
  // Braking reads -x because braking is negative along X: a filtered x of -0.5 g against a limit
  // of 0.4 gives 0.5 > 0.4, which is a braking event.
  CollectRuns(
      n, thresholds.braking_g, DrivingEventKind::kHardBraking, [&](size_t i) { return -x[i]; },
      &events);
  CollectRuns(
      n, thresholds.acceleration_g, DrivingEventKind::kHardAcceleration,
      [&](size_t i) { return x[i]; }, &events);
  CollectRuns(
      n, thresholds.cornering_g, DrivingEventKind::kHardCornering,
      [&](size_t i) { return std::abs(y[i]); }, &events);
  CollectRuns(
      n, thresholds.impact_g, DrivingEventKind::kImpact,
      [&](size_t i) {
        const GSensorSample& s = samples[i];
        // Impacts use the raw samples, with 1 g of gravity taken off Z so that a recorder at rest
        // reads near 0.
        return std::max({std::abs(ScaledGSensorG(s.x)), std::abs(ScaledGSensorG(s.y)),
                         std::abs(ScaledGSensorG(s.z) - 1.0)});
      },
      &events);
  // stable_sort keeps the collection order among events on the same sample: braking, acceleration,
  // cornering, impact.
  std::stable_sort(events.begin(), events.end(), [](const GSensorEvent& a, const GSensorEvent& b) {
    return a.sample < b.sample;
  });
  return events;
}

std::vector<OverspeedEvent> DetectOverspeed(const std::vector<_GpsValEntry>& fixes, uint32_t fps,
                                            const EventThresholds& thresholds) {
  std::vector<OverspeedEvent> events;
  if (thresholds.overspeed_kmh <= 0 || fixes.empty()) return events;
  const double rate = fps == 0 ? 30.0 : static_cast<double>(fps);
  auto above = [&](const _GpsValEntry& f) {
    return f.valid != 0 && f.speed > thresholds.overspeed_kmh;
  };
  size_t i = 0;
  while (i < fixes.size()) {
    if (!above(fixes[i])) {
      ++i;
      continue;
    }
    const size_t first = i;
    double peak = 0;
    while (i < fixes.size() && above(fixes[i]))
      peak = std::max(peak, fixes[i++].speed);
    // At 30 fps, fixes above the limit keyed 0, 30, 60 and 90, followed by one at 120 that is not
    // above, give 0 to 4 s, enough for the default 3 s.
    const double begin = fixes[first].time_key / rate;
    const double end =
        i < fixes.size() ? fixes[i].time_key / rate : fixes[i - 1].time_key / rate + 1;
    const double seconds = end - begin;
    // The 1e-9 margin lets a run whose computed length falls short only by rounding still count.
    if (seconds + 1e-9 >= thresholds.overspeed_seconds) events.push_back({first, seconds, peak});
  }
  return events;
}

}  // namespace trackette
