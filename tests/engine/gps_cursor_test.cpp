/*
 * Tests GpsCursor, which stamps each frame with the GPS fix in force at its frame number: the
 * latest fix whose time key is at or below the frame. The frame is marked attached only when that
 * fix is valid, and past the last fix only for up to 60 frames. Frames may skip ahead or go back,
 * and MoveTo sets the cursor's fix index directly.
 */
#include "engine/gps_cursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace trackette {
namespace {

// Longitude and speed are derived from the latitude, so Walk can check all four copied fields from
// one number; course is always 7.
_GpsValEntry Fix(uint32_t key, bool valid, double lat) {
  _GpsValEntry e{};
  e.time_key = key;
  e.valid = valid ? 1 : 0;
  e.latitude = lat;
  e.longitude = -lat;
  e.speed = lat * 2;
  e.course = 7;
  return e;
}

struct Expect {
  int32_t frame;
  int32_t state;
  // Compared only when the expected state is kGpsAttached; otherwise the value is ignored.
  double lat;  // when attached
};

// All steps go to the same cursor in the given order, so the order of the list tests how the
// cursor moves between calls.
void Walk(GpsCursor& cursor, const std::vector<Expect>& steps) {
  for (const Expect& s : steps) {
    SCOPED_TRACE(s.frame);
    _frame_t f{};
    cursor.Attach(s.frame, &f);
    // Fields of the packed record are read by value.
    const int32_t state = f.gps_state;
    const double lat = f.latitude, lon = f.longitude, speed = f.speed_kmh, course = f.course;
    EXPECT_EQ(state, s.state);
    if (s.state == kGpsAttached) {
      EXPECT_EQ(lat, s.lat);
      EXPECT_EQ(lon, -s.lat);
      EXPECT_EQ(speed, s.lat * 2);
      EXPECT_EQ(course, 7);
    }
  }
}

TEST(GpsCursor, EachFrameGetsTheFixInForceUntilTheLastOneIsStale) {
  GpsCursor cursor;
  cursor.Assign({Fix(10, true, 1), Fix(40, false, 2), Fix(70, true, 3), Fix(100, true, 4)});
  // Frame 0 comes before key 10, so no fix is in force yet; from 40 to 69 the fix in force is the
  // invalid one, so those frames stay unusable even though valid fixes exist on both sides.
  Walk(cursor, {{0, kGpsUnusable, 0},  // before the first fix
                {10, kGpsAttached, 1},
                {39, kGpsAttached, 1},
                {40, kGpsUnusable, 0},  // a fix without position
                {69, kGpsUnusable, 0},
                {70, kGpsAttached, 3},
                {100, kGpsAttached, 4},
                {160, kGpsAttached, 4},  // 60 frames past the last fix
                {161, kGpsUnusable, 0},  // 61 frames past
                {500, kGpsUnusable, 0}});
}

TEST(GpsCursor, FramesSkippedOrGoingBackFindTheirFix) {
  GpsCursor cursor;
  cursor.Assign({Fix(0, true, 1), Fix(30, true, 2), Fix(60, true, 3)});
  // 95 is 35 frames past the last key, 60, so it gets fix 3; going back to 5 finds key 0, and 59
  // finds key 30.
  Walk(cursor, {{95, kGpsAttached, 3}, {5, kGpsAttached, 1}, {59, kGpsAttached, 2}});
  cursor.MoveTo(45);
  // 45 lies between keys 30 and 60, so the cursor rests on index 1.
  EXPECT_EQ(cursor.Position(), 1u);
  Walk(cursor, {{45, kGpsAttached, 2}});
  cursor.MoveTo(0);
  EXPECT_EQ(cursor.Position(), 0u);
}

TEST(GpsCursor, NoFixesMeansUnusable) {
  GpsCursor cursor;
  // With an empty fix list, every frame is unusable, and MoveTo changes nothing about that.
  Walk(cursor, {{0, kGpsUnusable, 0}, {100, kGpsUnusable, 0}});
  cursor.MoveTo(20);
  Walk(cursor, {{20, kGpsUnusable, 0}});
}

}  // namespace
}  // namespace trackette
