// Writing a recording's sensor data for other programs: the GPS track as GPX 1.1 or KML 2.2, the
// G-sensor samples and the image-quality records as CSV.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "format/recording_model.h"

namespace trackette {

// A marked place written as a GPX waypoint: time in UTC seconds since 1970 (negative: unknown).
struct TrackWaypoint {
  double time = -1;
  double latitude = 0;
  double longitude = 0;
  std::string name;
  std::string description;
  std::string type;
};

// One recording's track: its name, start stamp (local time) and frame rate place each fix in time.
struct TrackInput {
  std::string name;
  uint8_t start[6] = {};
  uint32_t fps = 0;
  std::vector<_GpsValEntry> fixes;
  std::vector<TrackWaypoint> waypoints;  // GPX only, written before the tracks
};

// Only fixes with the valid flag are written; GPX carries each track's waypoints first. Times are
// UTC ("YYYY-MM-DDTHH:MM:SSZ").
void WriteGpx(const std::vector<TrackInput>& tracks, std::ostream& out);
void WriteKml(const std::vector<TrackInput>& tracks, std::ostream& out);

// "key,x,y,z" with the values scaled by the axis levels.
void WriteGSensorCsv(const std::vector<GSensorSample>& samples, const GSensorHeader& levels,
                     std::ostream& out);

// The image-quality export: "video_idx,IQEvRank,...,Reserve2" then one line per record.
void WriteIqCsv(const std::vector<pack_iq_info2>& records, std::ostream& out);

// UTC time of a fix: the start stamp (local time) plus time_key / fps seconds; -1 when unknown.
int64_t FixTime(const TrackInput& track, const _GpsValEntry& fix);

// Characters that XML text must not carry raw, escaped.
std::string XmlEscape(const std::string& text);

}  // namespace trackette
