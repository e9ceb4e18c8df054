/*
 * Turns the GPS fixes of a group of recordings into the map route. It collects candidate points,
 * numbering each frame along the whole group by adding the frame counts of the earlier recordings.
 * Each candidate is then judged against its list neighbours, and on validity, range and integer
 * part. The survivors are counted per recording to place the marker. The route can then be
 * flattened for the page, or measured along great circles up to a frame.
 */
#include "engine/map_route.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/trace.h"

namespace trackette {
namespace {

bool InRange(double latitude, double longitude) {
  return std::isfinite(latitude) && std::isfinite(longitude) && latitude >= -90 && latitude <= 90 &&
         longitude >= -180 && longitude <= 180;
}

// Whether a neighbour fails the point: it counts only within the frame window, and then fails it
// on a jump in latitude or longitude.
bool NeighbourFails(const RoutePoint& point, const RoutePoint& neighbour) {
  // The gap is taken as a larger value minus a smaller one, so the unsigned subtraction never
  // wraps. Neighbours may belong to different recordings, because the list runs across the whole
  // group.
  const uint32_t gap =
      point.frame > neighbour.frame ? point.frame - neighbour.frame : neighbour.frame - point.frame;
  // Worked example: a point at frame 1000 and latitude 48.10, with a neighbour at frame 1200 and
  // latitude 48.13, has a gap of 200, which is within the window, and a difference of 0.03, so the
  // point fails. With the neighbour at frame 1300 the gap is 300 and the neighbour does not count.
  if (gap >= kRouteNeighbourFrames) return false;
  return std::fabs(point.latitude - neighbour.latitude) > kRouteJumpDegrees ||
         std::fabs(point.longitude - neighbour.longitude) > kRouteJumpDegrees;
}

struct Candidate {
  RoutePoint point;
  bool valid = false;
  // Used only in the trace of a dropped point.
  int32_t index_in_recording = 0;
};

}  // namespace

uint32_t GroupFrameNumber(const std::vector<uint32_t>& frame_counts, int32_t position,
                          uint32_t frame) {
  // A negative position adds nothing, and a position beyond the list adds every count. With counts
  // {900, 1800, 600}, position 2 and frame 50, the result is 2750.
  uint32_t offset = 0;
  for (int32_t i = 0; i < position && static_cast<size_t>(i) < frame_counts.size(); ++i)
    offset += frame_counts[static_cast<size_t>(i)];
  return offset + frame;
}

MapRoute BuildMapRoute(const std::vector<RouteRecording>& recordings, int32_t rec_mid_index,
                       RouteCandidates candidates) {
  std::vector<uint32_t> frame_counts;
  frame_counts.reserve(recordings.size());
  for (const RouteRecording& r : recordings)
    frame_counts.push_back(r.frame_count);

  // The points of every recording whose first fix lies in range, frame numbers along the group.
  std::vector<Candidate> all;
  for (size_t i = 0; i < recordings.size(); ++i) {
    const std::vector<_GpsValEntry>& fixes = recordings[i].fixes;
    if (fixes.empty() || !InRange(fixes.front().latitude, fixes.front().longitude)) continue;
    const auto position = static_cast<int32_t>(i);
    for (size_t j = 0; j < fixes.size(); ++j) {
      const _GpsValEntry& f = fixes[j];
      if (candidates == RouteCandidates::kValidFixesOnly && f.valid == 0) continue;
      Candidate c;
      c.point.latitude = f.latitude;
      c.point.longitude = f.longitude;
      c.point.speed = f.speed;
      c.point.recording = position;
      c.point.recording_frame = f.time_key;
      c.point.frame = GroupFrameNumber(frame_counts, position, f.time_key);
      c.valid = f.valid != 0;
      c.index_in_recording = static_cast<int32_t>(j);
      all.push_back(c);
    }
  }

  // Each point is judged against its neighbours in the list as read.
  MapRoute route;
  std::vector<uint32_t> kept_per_recording(recordings.size(), 0);
  for (size_t k = 0; k < all.size(); ++k) {
    const Candidate& c = all[k];
    const RoutePoint& p = c.point;
    // Neighbours are the adjacent candidates, including ones that are themselves dropped.
    const bool previous_ok = k == 0 || !NeighbourFails(p, all[k - 1].point);
    const bool next_ok = k + 1 == all.size() || !NeighbourFails(p, all[k + 1].point);
    // Truncation toward zero drops every point with a latitude or longitude magnitude below 1,
    // such as latitude 0.7.
    const bool usable = c.valid && InRange(p.latitude, p.longitude) &&
                        static_cast<int64_t>(p.latitude) != 0 &&
                        static_cast<int64_t>(p.longitude) != 0;
    if (previous_ok && next_ok && usable) {
      route.points.push_back(p);
      ++kept_per_recording[static_cast<size_t>(p.recording)];
      continue;
    }
    Trace("FailPoint i=%d j=%d %f %f\n", p.recording, c.index_in_recording, p.latitude,
          p.longitude);
    if (previous_ok && !next_ok) Trace("OnlyPreLine=false\n");
    if (!previous_ok && next_ok) Trace("OnlyNextLine=false\n");
  }
  Trace("TotalVectorGPS.size=%d\n", static_cast<int>(route.points.size()));
  // With rec_mid_index 3, the marker is the number of kept points from recordings 0 and 1. With
  // rec_mid_index 1, the marker is 0, but it is still present.
  if (rec_mid_index > 0) {
    uint32_t before = 0;
    for (int32_t i = 0; i < rec_mid_index - 1 && static_cast<size_t>(i) < recordings.size(); ++i)
      before += kept_per_recording[static_cast<size_t>(i)];
    route.marker_index = before;
  }
  return route;
}

std::vector<double> FlattenRoute(const MapRoute& route) {
  std::vector<double> out;
  out.reserve(route.points.size() * 3 + 1);
  for (const RoutePoint& p : route.points) {
    out.push_back(p.latitude);
    out.push_back(p.longitude);
    out.push_back(static_cast<double>(p.frame));
  }
  // The optional is tested for presence, so a marker index of 0 is still appended.
  if (route.marker_index) out.push_back(static_cast<double>(*route.marker_index));
  return out;
}

double GreatCircleMetres(double lat1, double lon1, double lat2, double lon2) {
  constexpr double kEarthRadiusMetres = 6371008.8;  // mean radius
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  const double p1 = lat1 * kRad, p2 = lat2 * kRad;
  const double dp = p2 - p1, dl = (lon2 - lon1) * kRad;
  const double a = std::sin(dp / 2) * std::sin(dp / 2) +
                   std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // The clamp keeps rounding from pushing the asin argument above 1. One degree of latitude comes
  // to about 111195 m.
  return 2 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(a)));
}

double RouteDistanceTo(const MapRoute& route, uint32_t frame) {
  double metres = 0;
  // Each segment is added only if its end point's frame is at or before `frame`. The sum stops at
  // the first point beyond it, and a route of fewer than two points gives 0.
  for (size_t i = 1; i < route.points.size() && route.points[i].frame <= frame; ++i) {
    const RoutePoint& a = route.points[i - 1];
    const RoutePoint& b = route.points[i];
    metres += GreatCircleMetres(a.latitude, a.longitude, b.latitude, b.longitude);
  }
  return metres;
}

}  // namespace trackette
