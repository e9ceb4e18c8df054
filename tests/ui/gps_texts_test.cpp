/*
 * Checks how one GPS sample becomes the panel's longitude, latitude, speed and fix texts, and
 * which heading bitmap a compass course picks, against fixed tables of inputs and the exact
 * strings expected, padding included.
 */
#include <gtest/gtest.h>

#include "ui/panels/gps_texts.h"

namespace trackette {
namespace {

TEST(GpsTexts, SamplesGiveTheirTexts) {
  struct Case {
    bool valid;
    double lat, lon, speed;
    int32_t unit;
    const char* longitude;
    const char* latitude;
    const char* speed_text;
    int32_t fix;
  };
  // Negative latitude and longitude show their magnitude with S and W; a position of 0,0 shows
  // dashes for both coordinates, and only a zero speed there or an invalid sample drops the fix to
  // 0; 100 in kUnitMph reads 62.1.
  const Case cases[] = {
      {true, -33.8, 151.2, 50, kUnitKmh, "151.2000 E      ", "33.8000 S        ",
       "50.0                   ", 1},
      {true, 48.1, -2.25, 0, kUnitKmh, "2.2500 W      ", "48.1000 N        ",
       "0.0                   ", 1},
      {true, 0, 0, 12.5, kUnitKmh, "-", "-", "12.5                   ", 1},
      {true, 0, 0, 0, kUnitKmh, "-", "-", "    -    ", 0},
      {false, 10, 20, 30, kUnitKmh, "-", "-", "    -    ", 0},
      {true, 1, 1, 100, kUnitMph, "1.0000 E      ", "1.0000 N        ", "62.1                   ",
       1},
  };
  for (const Case& c : cases) {
    const GpsTexts t = FormatGpsSample(c.valid, c.lat, c.lon, c.speed, 0, c.unit);
    EXPECT_EQ(t.longitude, c.longitude);
    EXPECT_EQ(t.latitude, c.latitude);
    EXPECT_EQ(t.speed, c.speed_text);
    EXPECT_EQ(t.fix, c.fix);
  }
}

TEST(GpsTexts, HeadingPictureByCompassEighth) {
  // The eighths are centred on multiples of 45 degrees: 22 stays on 248, 23 moves to 249, 338
  // wraps back to 248, 405 picks the same as 45, and -90 gives 248.
  const std::pair<double, int32_t> cases[] = {{0, 248},   {22, 248},  {23, 249},  {67, 249},
                                              {68, 250},  {180, 252}, {337, 255}, {338, 248},
                                              {359, 248}, {360, 248}, {-90, 248}, {405, 249}};
  for (const auto& [course, bitmap] : cases)
    EXPECT_EQ(HeadingBitmap(course), bitmap) << course;
}

}  // namespace
}  // namespace trackette
