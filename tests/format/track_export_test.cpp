/*
 * Tests the track export: GPX and KML writing of one track, and FixTime's conversion of a fix's
 * frame key into whole seconds after the track start.
 */
#include "format/track_export.h"

#include <gtest/gtest.h>

#include <sstream>

namespace trackette {
namespace {

TEST(TrackExport, NamesAreEscapedAndOnlyValidFixesWritten) {
  TrackInput t;
  // Markup characters must come out as entities, and the trailing control byte must be dropped
  // from both outputs.
  t.name = "a<b>&\"c\x01";
  t.fps = 30;
  t.fixes.push_back({0, 1, 1.5, 2.5, 10, 0});
  // Differs from the first fix only in its second field, 0 instead of 1, so only the first fix is
  // written.
  t.fixes.push_back({30, 0, 1.5, 2.5, 10, 0});
  std::ostringstream gpx, kml;
  WriteGpx({t}, gpx);
  WriteKml({t}, kml);
  EXPECT_NE(gpx.str().find("<name>a&lt;b&gt;&amp;&quot;c</name>"), std::string::npos);
  EXPECT_NE(kml.str().find("<name>a&lt;b&gt;&amp;&quot;c</name>"), std::string::npos);
  size_t points = 0;
  for (size_t p = gpx.str().find("<trkpt"); p != std::string::npos;
       p = gpx.str().find("<trkpt", p + 1)) {
    ++points;
  }
  EXPECT_EQ(points, 1u);
  // The fix's third and fourth fields appear in reverse order, each with seven decimals, then 0.
  EXPECT_NE(kml.str().find("2.5000000,1.5000000,0"), std::string::npos);
}

TEST(TrackExport, FixTimeCountsWholeSecondsOfFrames) {
  TrackInput t;
  const uint8_t start[6] = {24, 5, 17, 8, 15, 0};
  std::copy(start, start + 6, t.start);
  t.fps = 15;
  _GpsValEntry fix{};
  fix.time_key = 44;  // two whole seconds at 15 fps
  t.fps = 15;
  // 44 / 15 truncates to 2; subtracting a zero-key fix cancels the start time.
  EXPECT_EQ(FixTime(t, fix) - FixTime(t, _GpsValEntry{}), 2);
  t.fps = 0;  // unknown rate: taken as 30
  // 44 / 30 truncates to 1.
  EXPECT_EQ(FixTime(t, fix) - FixTime(t, _GpsValEntry{}), 1);
}

}  // namespace
}  // namespace trackette
