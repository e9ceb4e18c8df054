// KML documents of GPS tracks: one placemark with one line string through the valid fixes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "format/recording_model.h"

namespace trackette {

struct KmlPoint {
  double longitude;
  double latitude;
};

// The fix of a stored GPS record: 'A' and 'C' in degrees and minutes, 'B' in decimal degrees;
// nothing for any other status.
std::optional<KmlPoint> KmlPointOf(const GpsRecord& record);

// The placemark's icon.
inline constexpr const char* kKmlIconUrl = "https://maps.google.com/mapfiles/kml/shapes/cabs.png";

// Writes one document line by line; each line ends in a carriage return and a line feed.
class KmlDocument {
 public:
  KmlDocument() = default;
  ~KmlDocument() { Close(); }
  KmlDocument(const KmlDocument&) = delete;
  KmlDocument& operator=(const KmlDocument&) = delete;

  // Creates (or replaces) the file and writes everything up to the coordinates' start tag.
  bool Create(const std::filesystem::path& path, const std::string& title);
  void AddPoint(const KmlPoint& point);
  // Writes the closing lines and closes the file; false when any write failed.
  bool Close();
  bool IsOpen() const { return m_file != nullptr; }

 private:
  void Line(const std::string& text);

  std::FILE* m_file = nullptr;
  bool m_failed = false;
};

}  // namespace trackette
