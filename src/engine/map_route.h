// The route of one group of recordings as the map page draws it: the GPS fixes of each recording
// with frame numbers that run on across the group, bad points dropped, and the index of the route
// point where the marker starts. Plain data in, plain data out: no window and no browser here.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "format/recording_model.h"

namespace trackette {

// One recording of the group, in group order.
struct RouteRecording {
  std::vector<_GpsValEntry> fixes;  // time keys are frame numbers within the recording
  uint32_t frame_count = 0;         // from the recording list
};

struct RoutePoint {
  double latitude = 0;
  double longitude = 0;
  uint32_t frame = 0;     // frame number along the group
  double speed = 0;       // km/h
  int32_t recording = 0;  // position of its recording in the group
  uint32_t recording_frame = 0;
};

struct MapRoute {
  std::vector<RoutePoint> points;
  // The number of points of the group's first rec_mid_index - 1 recordings (where the marker
  // starts); absent when rec_mid_index is not above 0.
  std::optional<uint32_t> marker_index;
};

// Two route points farther apart than this in latitude or in longitude, within
// kRouteNeighbourFrames frames of each other, make a jump that fails the point.
inline constexpr double kRouteJumpDegrees = 0.02;
inline constexpr uint32_t kRouteNeighbourFrames = 300;

// Builds the route. A recording whose first fix lies outside [-90, 90] x [-180, 180] gives no
// points. A point stays when no near neighbour (before or after it, fewer than 300 frames away)
// jumps by more than 0.02 degrees from it, its fix is valid, its coordinates lie in range and
// both of them cut to integers are non-zero. Dropped points are traced.
// With kValidFixesOnly the fixes without a fix ('V', read as 0, 0) are left out before the
// neighbours are judged, so that the valid fixes around a stretch without reception stay (the map
// judges every fix as read and drops them).
enum class RouteCandidates { kEveryFix, kValidFixesOnly };
MapRoute BuildMapRoute(const std::vector<RouteRecording>& recordings, int32_t rec_mid_index,
                       RouteCandidates candidates = RouteCandidates::kEveryFix);

// The frame number along the group of frame `frame` of the recording at group position
// `position`: the frame counts of the group's earlier recordings plus `frame`.
uint32_t GroupFrameNumber(const std::vector<uint32_t>& frame_counts, int32_t position,
                          uint32_t frame);

// The page's flat form of a route: latitude, longitude and frame number per point, then the
// marker index when there is one.
std::vector<double> FlattenRoute(const MapRoute& route);

// Great-circle distance in metres on a sphere of the Earth's mean radius.
double GreatCircleMetres(double lat1, double lon1, double lat2, double lon2);

// The distance in metres along the route from its start to its last point at or before `frame`
// (great circles on a sphere of the Earth's mean radius).
double RouteDistanceTo(const MapRoute& route, uint32_t frame);

}  // namespace trackette
