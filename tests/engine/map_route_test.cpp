// The map's route: fixes of a group's recordings with frame numbers running on across the group,
// the bad-point filter, the range check of a recording's first fix and the marker's start.
#include "engine/map_route.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trackette {
namespace {

_GpsValEntry Fix(uint32_t frame, double lat, double lng, uint8_t valid = 1) {
  _GpsValEntry f{};
  f.time_key = frame;
  f.valid = valid;
  f.latitude = lat;
  f.longitude = lng;
  f.speed = 40;
  return f;
}

// A recording with one fix a second at 30 frames a second along a gentle line.
RouteRecording Straight(uint32_t seconds, double lat0 = 25.0, double lng0 = 121.5) {
  RouteRecording r;
  r.frame_count = seconds * 30;
  for (uint32_t s = 0; s < seconds; ++s)
    r.fixes.push_back(Fix(s * 30, lat0 + s * 0.0001, lng0 + s * 0.0001));
  return r;
}

struct Case {
  std::string name;
  std::vector<RouteRecording> recordings;
  int32_t rec_mid_index;
  std::vector<uint32_t> kept_frames;
  int64_t marker;  // -1: none
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    // A 0.03 degree jump one second from both neighbours: the point goes, and so do the two
    // neighbours, each of which has the jump within its window.
    RouteRecording r = Straight(5);
    r.fixes[2].latitude += 0.03;
    cases.push_back({"jump within the window drops it", {r}, 0, {0, 120}, -1});
  }
  {
    // The same jump with the neighbours 300 and more frames away stays.
    RouteRecording r;
    r.frame_count = 1000;
    r.fixes = {Fix(0, 25.0, 121.5), Fix(300, 25.03, 121.5), Fix(700, 25.0, 121.5)};
    cases.push_back({"jump across 300 frames stays", {r}, 0, {0, 300, 700}, -1});
  }
  {
    RouteRecording r;
    r.frame_count = 100;
    r.fixes = {Fix(0, 25.0, 121.5), Fix(30, 25.0, 121.53), Fix(60, 25.0, 121.5)};
    cases.push_back({"longitude jump counts too", {r}, 0, {}, -1});
  }
  {
    // First fix out of range: later fixes of that recording do not count, the others do.
    RouteRecording bad = Straight(3);
    bad.fixes[0].latitude = 95;
    cases.push_back(
        {"first fix out of range", {Straight(3), bad, Straight(2)}, 0, {0, 30, 60, 180, 210}, -1});
  }
  {
    RouteRecording bad = Straight(3);
    bad.fixes[0].longitude = -181;
    cases.push_back({"first fix longitude out of range", {bad}, 0, {}, -1});
  }
  {
    // Frame numbers run on across three recordings of 90, 60 and 90 frames.
    cases.push_back({"three recordings",
                     {Straight(3), Straight(2), Straight(3)},
                     0,
                     {0, 30, 60, 90, 120, 150, 180, 210},
                     -1});
  }
  {
    // Playing the third recording: the marker starts at the first point of it.
    cases.push_back({"marker index",
                     {Straight(3), Straight(2), Straight(3)},
                     3,
                     {0, 30, 60, 90, 120, 150, 180, 210},
                     5});
  }
  {
    // Only kept points count for the marker: the first recording lost all of its points.
    RouteRecording none = Straight(3);
    for (_GpsValEntry& f : none.fixes)
      f.valid = 0;
    cases.push_back({"marker after dropped points", {none, Straight(2)}, 2, {90, 120}, 0});
  }
  {
    cases.push_back(
        {"marker in the first recording", {Straight(2), Straight(2)}, 1, {0, 30, 60, 90}, 0});
  }
  {
    RouteRecording r = Straight(4);
    r.fixes[1].valid = 0;
    cases.push_back({"'V' fix", {r}, 0, {0, 60, 90}, -1});
  }
  cases.push_back({"latitude cut to 0", {Straight(2, 0.5, 121.5)}, 0, {}, -1});
  cases.push_back({"longitude cut to 0", {Straight(2, 25.0, -0.7)}, 0, {}, -1});
  {
    RouteRecording empty;
    empty.frame_count = 60;
    cases.push_back({"recording without GPS", {empty, Straight(2)}, 2, {60, 90}, 0});
  }
  {
    // Wild coordinates after a good first fix never reach the page.
    RouteRecording r;
    r.frame_count = 3000;
    r.fixes = {Fix(0, 25.0, 121.5), Fix(400, 400.0, 121.5), Fix(800, 25.0, 1e9),
               Fix(1200, 25.0, 121.5)};
    cases.push_back({"wild coordinates", {r}, 0, {0, 1200}, -1});
  }
  cases.push_back({"nothing", {}, 2, {}, 0});
  return cases;
}

TEST(MapRoute, Table) {
  for (const Case& c : Cases()) {
    const MapRoute route = BuildMapRoute(c.recordings, c.rec_mid_index);
    std::vector<uint32_t> frames;
    for (const RoutePoint& p : route.points)
      frames.push_back(p.frame);
    EXPECT_EQ(frames, c.kept_frames) << c.name;
    EXPECT_EQ(route.marker_index.has_value() ? static_cast<int64_t>(*route.marker_index) : -1,
              c.marker)
        << c.name;
  }
}

TEST(MapRoute, PointsKeepTheirRecordingAndTheFlatFormIsTriplesThenTheMarker) {
  RouteRecording second = Straight(2, 25.001, 121.501);
  const MapRoute route = BuildMapRoute({Straight(3), second}, 2);
  ASSERT_EQ(route.points.size(), 5u);
  EXPECT_EQ(route.points[3].recording, 1);
  EXPECT_EQ(route.points[3].recording_frame, 0u);
  EXPECT_EQ(route.points[4].recording_frame, 30u);
  const std::vector<double> flat = FlattenRoute(route);
  ASSERT_EQ(flat.size(), 16u);
  EXPECT_DOUBLE_EQ(flat[9], 25.001);
  EXPECT_DOUBLE_EQ(flat[10], 121.501);
  EXPECT_EQ(flat[11], 90);
  EXPECT_EQ(flat[15], 3);  // the marker index
}

// The marker's frame number (from the recording list's frame counts) lands on the route point of
// the same fix.
TEST(MapRoute, MarkerFrameNumbersAgreeWithTheRoute) {
  const std::vector<RouteRecording> group = {Straight(3), Straight(2), Straight(3)};
  const MapRoute route = BuildMapRoute(group, 0);
  std::vector<uint32_t> counts;
  for (const RouteRecording& r : group)
    counts.push_back(r.frame_count);
  for (const RoutePoint& p : route.points)
    EXPECT_EQ(GroupFrameNumber(counts, p.recording, p.recording_frame), p.frame);
}

}  // namespace
}  // namespace trackette
