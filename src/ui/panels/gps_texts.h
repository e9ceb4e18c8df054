// The texts and pictures of the information panel for one GPS sample.
#pragma once

#include <cstdint>
#include <string>

namespace trackette {

inline constexpr uint32_t kFixColour = 0x0080FF;    // 0x00BBGGRR
inline constexpr uint32_t kNoFixColour = 0x404040;  // 0x00BBGGRR

enum SpeedUnit : int32_t { kUnitKmh = 0, kUnitMph = 1 };

struct GpsTexts {
  std::string longitude;
  std::string latitude;
  std::string speed;
  int32_t fix = 0;  // 1 while the sample has a position or a speed
  int32_t heading_bitmap = 248;
};

// An invalid sample counts as latitude, longitude and speed 0.
GpsTexts FormatGpsSample(bool valid, double latitude, double longitude, double speed_kmh,
                         double course, int32_t unit);

// 248 + the eighth of the compass the course points to (0 north, clockwise).
int32_t HeadingBitmap(double course);

}  // namespace trackette
