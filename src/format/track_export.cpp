/*
 * Writes decoded fixes, waypoints, G-sensor samples and image-quality records to a stream as GPX,
 * KML or CSV text. Each track fix gets its time from FixTime, which converts the local start stamp
 * and adds whole seconds counted from the frame key at the track's rate. UtcText prints those
 * times in UTC. Every name, description and type placed inside XML passes through XmlEscape, while
 * numbers are printed with a fixed number of digits by Number.
 */
#include "format/track_export.h"

#include <cstdio>
#include <ctime>

#include "common/date_time.h"

namespace trackette {
namespace {

std::string UtcText(int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // gmtime_r is the POSIX reentrant form, so for example 0 prints as "1970-01-01T00:00:00Z".
  gmtime_r(&tt, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::string Number(double v, int digits) {
  char text[48];
  // Coordinates are printed with 7 decimals, so 48.123 becomes "48.1230000".
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

}  // namespace

// The text is handled byte by byte. UTF-8 bytes are 0x80 or above after the unsigned cast, so they
// pass through. Disallowed control characters are dropped rather than escaped, so "a\x01b" becomes
// "ab".
std::string XmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Control characters other than tab and line breaks are not allowed in XML 1.0.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
          out += c;
        }
    }
  }
  return out;
}

int64_t FixTime(const TrackInput& track, const _GpsValEntry& fix) {
  const std::time_t start = StampToTime(track.start);
  // A start stamp that StampToTime turns into -1 makes every fix time of the track unknown.
  if (start == static_cast<std::time_t>(-1)) return -1;
  // A frame rate of 0 is read as 30, which avoids dividing by zero. Integer division truncates, so
  // keys 450 and 459 at 30 fps both give start + 15 s.
  const uint32_t fps = track.fps == 0 ? 30 : track.fps;
  return static_cast<int64_t>(start) + fix.time_key / fps;
}

void WriteGpx(const std::vector<TrackInput>& tracks, std::ostream& out) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"Trackette\" "
         "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  // All waypoints of all tracks are written in a first pass, because GPX 1.1 places wpt elements
  // before trk elements.
  for (const TrackInput& track : tracks) {
    for (const TrackWaypoint& w : track.waypoints) {
      out << "  <wpt lat=\"" << Number(w.latitude, 7) << "\" lon=\"" << Number(w.longitude, 7)
          << "\">";
      if (w.time >= 0) out << "<time>" << UtcText(static_cast<int64_t>(w.time)) << "</time>";
      out << "<name>" << XmlEscape(w.name) << "</name>";
      // The desc element is left out when it would be empty, while name and type are written even
      // when empty.
      if (!w.description.empty()) out << "<desc>" << XmlEscape(w.description) << "</desc>";
      out << "<type>" << XmlEscape(w.type) << "</type></wpt>\n";
    }
  }
  for (const TrackInput& track : tracks) {
    out << "  <trk>\n    <name>" << XmlEscape(track.name) << "</name>\n    <trkseg>\n";
    for (const _GpsValEntry& fix : track.fixes) {
      // Invalid fixes are skipped, so a track holding only 'V' fixes writes an empty trkseg.
      if (fix.valid == 0) continue;
      out << "      <trkpt lat=\"" << Number(fix.latitude, 7) << "\" lon=\""
          << Number(fix.longitude, 7) << "\">";
      const int64_t t = FixTime(track, fix);
      if (t >= 0) out << "<time>" << UtcText(t) << "</time>";
      out << "</trkpt>\n";
    }
    out << "    </trkseg>\n  </trk>\n";
  }
  out << "</gpx>\n";
}

void WriteKml(const std::vector<TrackInput>& tracks, std::ostream& out) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
  for (const TrackInput& track : tracks) {
    out << "  <Placemark>\n    <name>" << XmlEscape(track.name)
        << "</name>\n    <LineString>\n      <tessellate>1</tessellate>\n      <coordinates>\n";
    for (const _GpsValEntry& fix : track.fixes) {
      if (fix.valid == 0) continue;
      // KML orders coordinates as longitude, latitude, altitude, and the altitude is written as 0.
      out << "        " << Number(fix.longitude, 7) << "," << Number(fix.latitude, 7) << ",0\n";
    }
    out << "      </coordinates>\n    </LineString>\n  </Placemark>\n";
  }
  out << "</Document>\n</kml>\n";
}

void WriteGSensorCsv(const std::vector<GSensorSample>& samples, const GSensorHeader& levels,
                     std::ostream& out) {
  out << "key,x,y,z\n";
  for (const GSensorSample& s : samples) {
    // Scaling happens here, so the samples passed in must be raw; already-scaled samples would be
    // scaled twice.
    out << s.time_key << "," << ScaleGSensor(s.x, levels.x_level) << ","
        << ScaleGSensor(s.y, levels.y_level) << "," << ScaleGSensor(s.z, levels.z_level) << "\n";
  }
}

void WriteIqCsv(const std::vector<pack_iq_info2>& records, std::ostream& out) {
  // The column order puts IQgB before IQgR, and the format arguments below follow the same order.
  out << "video_idx,IQEvRank,IQGlobeGain,IQRealRawY,IQNightVisionRealRawY,IQgB,IQgG,IQgR,"
         "Reserve1,Reserve2\n";
  char line[160];
  for (const pack_iq_info2& r : records) {
    // Every field is printed with %d, and the 32-bit raw-Y fields are cast to int to match.
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", r.video_idx, r.IQEvRank,
                  r.IQGlobeGain, static_cast<int>(r.IQRealRawY),
                  static_cast<int>(r.IQNightVisionRealRawY), r.IQgB, r.IQgG, r.IQgR, r.Reserve1,
                  r.Reserve2);
    out << line;
  }
}

}  // namespace trackette
