/*
 * Turns one GPS sample into the panel's texts, its fix flag and the id of its heading picture.
 */
#include "ui/panels/gps_texts.h"

#include <cmath>
#include <cstdio>

namespace trackette {
namespace {

std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

int32_t HeadingBitmap(double course) {
  // NaN, infinities and huge values count as course 0, so the cast to int stays defined.
  if (!std::isfinite(course) || std::fabs(course) > 1e9) course = 0;
  const int32_t h = static_cast<int32_t>(course) % 360 - 23;
  // Shifting by 23 centres each 45-degree sector on its compass point. Course 90 gives h 67 and
  // index 2 (east); 10 and 350 both fall outside 0..315 and give 0 (north).
  const int32_t index = h < 0 || h > 315 ? 0 : (h / 45 + 1) % 8;
  return 248 + index;
}

GpsTexts FormatGpsSample(bool valid, double latitude, double longitude, double speed_kmh,
                         double course, int32_t unit) {
  if (!valid) latitude = longitude = speed_kmh = 0;
  GpsTexts t;
  if (longitude == 0) {
    t.longitude = std::string("-");
  } else {
    t.longitude = Format(longitude > 0 ? "%.4f E      " : "%.4f W      ", std::fabs(longitude));
  }
  if (latitude == 0) {
    t.latitude = std::string("-");
  } else {
    t.latitude = Format(latitude > 0 ? "%.4f N        " : "%.4f S        ", std::fabs(latitude));
  }
  if (latitude == 0 && longitude == 0 && speed_kmh == 0) {
    t.speed = std::string("    -    ");
    t.fix = 0;
  } else {
    t.fix = 1;
    // With mph, 100 km/h prints as 62.1.
    t.speed = Format("%3.1f                   ", unit == kUnitMph ? speed_kmh * 0.6214 : speed_kmh);
  }
  t.heading_bitmap = HeadingBitmap(course);
  return t;
}

}  // namespace trackette
