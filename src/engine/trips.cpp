/*
 * Turns each recording's sensor data into trip figures and driving events. ValidTrackPoints passes
 * the fixes of a run of recordings through BuildMapRoute's valid-fix filter and stamps each
 * surviving point with its recording's start plus frame / fps. TrackDistanceMetres sums the
 * plausible steps between those points. RecordingEvents places protected, G-sensor and overspeed
 * events on frames, each with the last fix at or before the frame when that fix is valid.
 * SummariseTrips combines these for every group that GroupRecordingList finds. ListEvents and
 * NextEventIndex serve navigation across the list, and EventWaypoints and the time texts serve
 * export and display.
 */
#include "engine/trips.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "format/recording_groups.h"
#include "format/recording_meta.h"

namespace trackette {
namespace {

constexpr uint32_t kDefaultFps = 30;

// An fps of 0 is timed at 30 so frame / fps never divides by zero; frame 90 of such an entry lies
// 3 s after its start.
uint32_t FpsOf(const KVFileInfo& info) {
  return info.fps == 0 ? kDefaultFps : info.fps;
}

// The last fix at or before the frame, if it is valid.
const _GpsValEntry* FixAtFrame(const std::vector<_GpsValEntry>& fixes, uint32_t frame) {
  // The loop stops at the first fix past the frame, so fixes are taken in time_key order; an
  // invalid last fix gives null even when an earlier valid one exists.
  const _GpsValEntry* found = nullptr;
  for (const _GpsValEntry& f : fixes) {
    if (f.time_key > frame) break;
    found = &f;
  }
  return found != nullptr && found->valid != 0 ? found : nullptr;
}

std::string TimeText(double time, bool utc) {
  // floor drops the fraction: 12.9 is shown as second 12, and -0.5 as second -1.
  const std::time_t t = static_cast<std::time_t>(std::floor(time));
  std::tm tm{};
  if (utc) {
    gmtime_r(&t, &tm);
  } else {
    localtime_r(&t, &tm);
  }
  char text[40];
  std::strftime(text, sizeof text, utc ? "%Y-%m-%d %H:%M:%SZ" : "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

}  // namespace

RecordingSensors SensorsFromMeta(const RecordingMeta& meta, const std::string& path) {
  RecordingSensors rec;
  // Without a header the info stays zeroed, but the path is still set.
  if (meta.header) CopyHeaderToFileInfo(*meta.header, &rec.info);
  rec.info.path = path;
  rec.fixes = meta.gps;
  rec.gsensor = meta.gsensor;
  rec.gsensor_header = meta.gsensor_header;
  return rec;
}

// The end is clamped to the list size and a negative count counts as 0; first 3 with count 5 on 6
// recordings reads recordings 3 to 5.
std::vector<TrackPoint> ValidTrackPoints(const std::vector<RecordingSensors>& recordings,
                                         int32_t first, int32_t count) {
  // The valid fixes that pass the map route's bad-point filter.
  const int32_t end =
      std::min<int32_t>(first + std::max(0, count), static_cast<int32_t>(recordings.size()));
  std::vector<RouteRecording> group;
  for (int32_t r = std::max(0, first); r < end; ++r) {
    const RecordingSensors& rec = recordings[static_cast<size_t>(r)];
    group.push_back({rec.fixes, rec.info.total_frames});
  }
  std::vector<TrackPoint> points;
  // The route is built from index 0 of the group, so p.recording is relative to the clamped first,
  // which the next line adds back. With start 1000, frame 45 and fps 30, the point's time is
  // 1001.5.
  for (const RoutePoint& p : BuildMapRoute(group, 0, RouteCandidates::kValidFixesOnly).points) {
    const KVFileInfo& info = recordings[static_cast<size_t>(std::max(0, first) + p.recording)].info;
    const double start = static_cast<double>(TimesOf(info).start);
    points.push_back({start + p.recording_frame / static_cast<double>(FpsOf(info)), p.latitude,
                      p.longitude, p.speed});
  }
  return points;
}

double TrackDistanceMetres(const std::vector<TrackPoint>& points) {
  double total = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    const TrackPoint& a = points[i - 1];
    const TrackPoint& b = points[i];
    const double seconds = b.time - a.time;
    // Across a gap of more than 10 s, the receiver may have moved anywhere, so the step is not
    // counted.
    if (seconds > kMaxBridgedGapSeconds) continue;
    const double step = GreatCircleMetres(a.latitude, a.longitude, b.latitude, b.longitude);
    // 400 km/h is about 111.1 m/s. Gaps under a second, and negative ones from out-of-order
    // stamps, count as one second, so a step over about 111 m between such fixes is dropped.
    if (step > std::max(seconds, 1.0) * kMaxStepSpeedKmh / 3.6) continue;
    total += step;
  }
  return total;
}

std::vector<DrivingEvent> RecordingEvents(const RecordingSensors& recording, int32_t index,
                                          const EventThresholds& thresholds) {
  std::vector<DrivingEvent> events;
  const double start = static_cast<double>(TimesOf(recording.info).start);
  const double fps = FpsOf(recording.info);
  auto place = [&](DrivingEventKind kind, uint32_t frame, double value) {
    DrivingEvent e;
    e.kind = kind;
    e.recording = index;
    e.frame = frame;
    e.time = start + frame / fps;
    e.value = value;
    if (const _GpsValEntry* fix = FixAtFrame(recording.fixes, frame)) {
      e.has_position = true;
      e.latitude = fix->latitude;
      e.longitude = fix->longitude;
      e.speed_kmh = fix->speed;
    }
    events.push_back(e);
  };
  // A locked recording gets a protected event at frame 0 with value 0.
  if (recording.info.IsLocked()) place(DrivingEventKind::kProtected, 0, 0);
  const std::vector<GSensorSample> scaled =
      ScaleGSensorSamples(recording.gsensor, recording.gsensor_header);
  // Detection runs on the scaled samples; the event's sample position is then read back in the raw
  // samples for its frame.
  for (const GSensorEvent& g : DetectGSensorEvents(scaled, thresholds))
    place(g.kind, recording.gsensor[g.sample].time_key, g.peak_g);
  for (const OverspeedEvent& o :
       DetectOverspeed(recording.fixes, FpsOf(recording.info), thresholds))
    place(DrivingEventKind::kOverspeed, recording.fixes[o.fix].time_key, o.peak_kmh);
  // A stable sort keeps the earlier order at equal frames: protected first, then G-sensor, then
  // overspeed events.
  std::stable_sort(events.begin(), events.end(),
                   [](const DrivingEvent& a, const DrivingEvent& b) { return a.frame < b.frame; });
  return events;
}

std::vector<TripSummary> SummariseTrips(const std::vector<RecordingSensors>& recordings,
                                        const EventThresholds& thresholds) {
  std::vector<KVFileInfo> list;
  list.reserve(recordings.size());
  for (const RecordingSensors& r : recordings)
    list.push_back(r.info);
  std::vector<TripSummary> trips;
  // The list copies the recordings in order, so a group's first and count index recordings as
  // well.
  const std::vector<RecordingGroup> groups = GroupRecordingList(list);
  for (size_t g = 0; g < groups.size(); ++g) {
    const RecordingGroup& group = groups[g];
    TripSummary trip;
    trip.number = static_cast<int>(g) + 1;
    trip.first = group.first;
    trip.count = group.count;
    trip.locked = group.locked;
    const RecordingTimes first = TimesOf(list[static_cast<size_t>(group.first)]);
    // The trip ends at the end of its last recording, with that recording's fraction added.
    const RecordingTimes last = TimesOf(list[static_cast<size_t>(group.first + group.count - 1)]);
    trip.start = first.start;
    trip.end = static_cast<double>(last.end) + last.fraction;
    // An end before the start gives a duration of 0, not a negative one.
    trip.duration = std::max(0.0, trip.end - static_cast<double>(trip.start));

    const std::vector<TrackPoint> points = ValidTrackPoints(recordings, group.first, group.count);
    trip.has_fixes = !points.empty();
    trip.distance_m = TrackDistanceMetres(points);
    double moving_sum = 0;
    int moving = 0;
    for (const TrackPoint& p : points) {
      trip.max_speed_kmh = std::max(trip.max_speed_kmh, p.speed_kmh);
      // The average is taken over points, not time: each fix at 5 km/h or more weighs the same.
      if (p.speed_kmh >= kMovingSpeedKmh) {
        moving_sum += p.speed_kmh;
        ++moving;
      }
    }
    trip.average_moving_kmh = moving == 0 ? 0 : moving_sum / moving;

    // Events carry their list position r, not their position within the trip.
    for (int32_t r = group.first; r < group.first + group.count; ++r) {
      std::vector<DrivingEvent> events =
          RecordingEvents(recordings[static_cast<size_t>(r)], r, thresholds);
      trip.events.insert(trip.events.end(), events.begin(), events.end());
    }
    trips.push_back(std::move(trip));
  }
  return trips;
}

std::vector<DrivingEvent> ListEvents(const std::vector<RecordingSensors>& recordings,
                                     const EventThresholds& thresholds) {
  std::vector<DrivingEvent> out;
  for (size_t r = 0; r < recordings.size(); ++r) {
    std::vector<DrivingEvent> events =
        RecordingEvents(recordings[r], static_cast<int32_t>(r), thresholds);
    out.insert(out.end(), events.begin(), events.end());
  }
  return out;
}

int NextEventIndex(const std::vector<DrivingEvent>& events, int32_t recording, uint32_t frame,
                   bool forward) {
  // Orders positions by recording, then by frame; equal positions are in neither order.
  auto before = [](int32_t r1, uint32_t f1, int32_t r2, uint32_t f2) {
    return r1 < r2 || (r1 == r2 && f1 < f2);
  };
  // Scans forward for the first event strictly after the position; with events at (0,100) and
  // (1,0), a search from (0,100) gives index 1.
  if (forward) {
    for (size_t i = 0; i < events.size(); ++i)
      if (before(recording, frame, events[i].recording, events[i].frame))
        return static_cast<int>(i);
    return -1;
  }
  // Scans back from the end, so the result is the last event strictly before the position.
  for (size_t i = events.size(); i-- > 0;)
    if (before(events[i].recording, events[i].frame, recording, frame)) return static_cast<int>(i);
  return -1;
}

std::vector<TrackWaypoint> EventWaypoints(const std::vector<DrivingEvent>& events,
                                          const std::string& recording_name) {
  std::vector<TrackWaypoint> out;
  for (const DrivingEvent& e : events) {
    if (!e.has_position) continue;
    TrackWaypoint w;
    w.time = e.time;
    w.latitude = e.latitude;
    w.longitude = e.longitude;
    w.name = DrivingEventKindName(e.kind);
    w.type = w.name;
    char speed[32];
    // One decimal, so 52.34 km/h at frame 120 gives the description "name frame 120, 52.3 km/h".
    std::snprintf(speed, sizeof speed, "%.1f", e.speed_kmh);
    w.description = std::string(recording_name)
                        .append(" frame ")
                        .append(std::to_string(e.frame))
                        .append(", ")
                        .append(speed)
                        .append(" km/h");
    out.push_back(std::move(w));
  }
  return out;
}

std::string LocalTimeText(double time) {
  return TimeText(time, false);
}

std::string UtcTimeText(double time) {
  return TimeText(time, true);
}

}  // namespace trackette
