// Trips and their driving events. A trip is one group of the player's recording list (the one
// grouping rule of format/recording_groups.h); its figures come from the GPS fixes and G-sensor
// samples of its recordings. Nothing here reads files: the caller hands in each recording's data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/driving_events.h"
#include "engine/map_route.h"
#include "format/recording_model.h"
#include "format/track_export.h"

namespace trackette {

// One recording of the list with the sensor data it carries.
struct RecordingSensors {
  KVFileInfo info{};  // zeroed when no header fills it
  std::vector<_GpsValEntry> fixes;
  std::vector<GSensorSample> gsensor;  // raw samples
  GSensorHeader gsensor_header{};      // their levels
};

struct RecordingMeta;

// A recording read with LoadRecordingMeta as a list entry: the entry comes from its header (a
// recording without one has an empty entry).
RecordingSensors SensorsFromMeta(const RecordingMeta& meta, const std::string& path);

// An event placed in the list: the recording (list position), the frame, the time (UTC seconds
// since 1970, with the fraction of the frame) and, when a valid fix precedes the frame in its
// recording, the position and speed of that fix.
struct DrivingEvent {
  DrivingEventKind kind = DrivingEventKind::kHardBraking;
  int32_t recording = 0;
  uint32_t frame = 0;
  double time = 0;
  bool has_position = false;
  double latitude = 0;
  double longitude = 0;
  double speed_kmh = 0;
  double value = 0;  // peak g of a G-sensor event, peak km/h of an overspeed, 0 otherwise
};

// A fix placed in time (UTC seconds) for distance and speed figures.
struct TrackPoint {
  double time = 0;
  double latitude = 0;
  double longitude = 0;
  double speed_kmh = 0;
};

// Two valid fixes further apart in time than this add no distance between them.
inline constexpr double kMaxBridgedGapSeconds = 10.0;
// A step between two fixes faster than this is a jump of the receiver (a bad fix that its
// neighbours did not give away, or a position from before a cold start), not a distance driven.
inline constexpr double kMaxStepSpeedKmh = 400.0;
// Fixes at or above this speed count as moving for the average moving speed.
inline constexpr double kMovingSpeedKmh = 5.0;

// The valid fixes of consecutive recordings that pass the map route's bad-point filter (in range,
// no jump), in time order.
std::vector<TrackPoint> ValidTrackPoints(const std::vector<RecordingSensors>& recordings,
                                         int32_t first, int32_t count);

// The sum of great-circle steps between consecutive points, leaving out steps across more than
// kMaxBridgedGapSeconds and steps faster than kMaxStepSpeedKmh (taken over at least a second).
double TrackDistanceMetres(const std::vector<TrackPoint>& points);

// The events of one recording (list position `index`) in frame order.
std::vector<DrivingEvent> RecordingEvents(const RecordingSensors& recording, int32_t index,
                                          const EventThresholds& thresholds);

struct TripSummary {
  int number = 0;  // group number from 1
  int32_t first = 0;
  int32_t count = 0;
  bool locked = false;
  int64_t start = 0;  // UTC seconds since 1970 (the recorder's stamps are local time)
  double end = 0;     // UTC seconds, the end of the last recording's frames
  double duration = 0;
  double distance_m = 0;
  double max_speed_kmh = 0;
  double average_moving_kmh = 0;
  bool has_fixes = false;  // a valid fix was kept: the figures above mean something
  std::vector<DrivingEvent> events;
};

// One summary per group of the list, in list order.
std::vector<TripSummary> SummariseTrips(const std::vector<RecordingSensors>& recordings,
                                        const EventThresholds& thresholds);

// The GPX waypoints of events that have a position: named and typed by their kind, described by
// the recording's name, the frame and the speed.
std::vector<TrackWaypoint> EventWaypoints(const std::vector<DrivingEvent>& events,
                                          const std::string& recording_name);

// The events of every recording of the list, in list order and frame order within a recording.
std::vector<DrivingEvent> ListEvents(const std::vector<RecordingSensors>& recordings,
                                     const EventThresholds& thresholds);

// The first event after (recording, frame), or the last one before it when `forward` is false,
// across recordings; events at the position itself are neither. -1 when there is none, else its
// position in `events` (which are in list order as ListEvents gives them).
int NextEventIndex(const std::vector<DrivingEvent>& events, int32_t recording, uint32_t frame,
                   bool forward);

// "YYYY-MM-DD HH:MM:SS" of UTC seconds, in local time or in UTC (with a trailing "Z").
std::string LocalTimeText(double time);
std::string UtcTimeText(double time);

}  // namespace trackette
