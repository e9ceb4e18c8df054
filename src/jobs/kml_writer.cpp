/*
 * Turns stored GPS records into points and writes them as one KML track. KmlPointOf picks the
 * coordinate form from the record's status. KmlDocument writes a fixed header in Create, one
 * coordinate line for each AddPoint and the closing tags in Close, all through Line, which turns
 * each line feed into CR LF and remembers any short write. Calls go Create, then AddPoint any
 * number of times, then Close; the destructor closes a document that is still open.
 */
#include "jobs/kml_writer.h"

#include <cmath>

#include "format/track_export.h"

namespace trackette {

namespace {

// The coordinate of one axis: whole part, fraction digits and their count.
double DegreesMinutes(uint16_t whole, uint16_t fraction, uint8_t digits) {
  // Integer division splits degrees from minutes. Example: whole 4807, fraction 38, digits 2 gives
  // 48 + (7 + 0.38) / 60 = 48.123.
  return whole / 100 + ((whole % 100) + fraction / std::pow(10.0, digits)) / 60.0;
}

double Decimal(uint16_t whole, uint16_t fraction, uint8_t digits) {
  return whole + fraction / std::pow(10.0, digits);
}

}  // namespace

std::optional<KmlPoint> KmlPointOf(const GpsRecord& r) {
  if (r.status == 'A' || r.status == 'C') {
    double lat = DegreesMinutes(r.lat_whole, r.lat_fraction, r.lat_digits);
    double lon = DegreesMinutes(r.lon_whole, r.lon_fraction, r.lon_digits);
    // In this form only 'N' and 'E' keep the sign; any other hemisphere byte, zero included,
    // negates the value.
    if (r.lat_hemisphere != 'N' && r.lat_hemisphere != 'E') lat = -lat;
    if (r.lon_hemisphere != 'N' && r.lon_hemisphere != 'E') lon = -lon;
    return KmlPoint{lon, lat};
  }
  if (r.status == 'B') {
    double lat = Decimal(r.lat_whole, r.lat_fraction, r.lat_digits);
    double lon = Decimal(r.lon_whole, r.lon_fraction, r.lon_digits);
    // In decimal form only 'S' and 'W' negate; any other byte leaves the value positive.
    if (r.lat_hemisphere == 'S' || r.lat_hemisphere == 'W') lat = -lat;
    if (r.lon_hemisphere == 'S' || r.lon_hemisphere == 'W') lon = -lon;
    return KmlPoint{lon, lat};
  }
  return std::nullopt;
}

void KmlDocument::Line(const std::string& text) {
  // Does nothing before Create, after Close or after a failed open.
  if (m_file == nullptr) return;
  // Lines end the way a text-mode write on the recorder's home platform ends them.
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  // A short write sets m_failed, which stays set until the next Create and is what Close reports.
  if (std::fwrite(out.data(), 1, out.size(), m_file) != out.size()) m_failed = true;
}

bool KmlDocument::Create(const std::filesystem::path& path, const std::string& title) {
  // Closing first finishes a file that is still open; m_failed is reset only after that, so the
  // old file's result does not carry over.
  Close();
  m_failed = false;
  // Binary mode, so the only carriage returns are the ones Line adds.
  m_file = std::fopen(path.c_str(), "wb");
  if (m_file == nullptr) return false;
  const std::string name = XmlEscape(title);
  Line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  Line("<kml xmlns='http://www.opengis.net/kml/2.2'>\n");
  Line("<Document>\n");
  Line("<Folder>\n");
  Line("<Placemark>\n");
  Line("<visibility>1</visibility>\n");
  Line("<name>" + name + "</name>\n");
  Line("<description>" + name + "</description>\n");
  Line("<Style>\n<IconStyle>\n<Icon>\n");
  Line(std::string("<href>") + kKmlIconUrl + "</href>\n");
  Line("<w>48</w>\n");
  Line("<h>48</h>\n");
  Line("</Icon>\n</IconStyle>\n<geomScale>10</geomScale>\n<geomColor>ff0045ff</geomColor>\n");
  Line("</Style>\n");
  Line("<LineString>\n");
  Line("<coordinates>\n");
  // Failed header writes do not change this result; they show up in Close's return value.
  return true;
}

void KmlDocument::AddPoint(const KmlPoint& p) {
  char line[96];
  // Longitude comes first, six decimals each, with a fixed altitude of 30.
  std::snprintf(line, sizeof line, "%f,%f,30\n", p.longitude, p.latitude);
  Line(line);
}

bool KmlDocument::Close() {
  // With no open file, Close only repeats the stored result, so a second call returns what the
  // first one did.
  if (m_file == nullptr) return !m_failed;
  Line("</coordinates>\n");
  Line("</LineString>\n</Placemark>\n");
  Line("</Folder>\n");
  Line("</Document>\n");
  Line("</kml>\n");
  if (std::fclose(m_file) != 0) m_failed = true;
  m_file = nullptr;
  return !m_failed;
}

}  // namespace trackette
