/*
 * Builds the settings of each tile service. DefaultMapService gives the built-in ones, and
 * ReadMapService starts from them and takes values from the [GoogleMap] section that pass their
 * checks. TileHostOf turns a service's URL template into the host and port that the reachability
 * check connects to.
 */
#include "ui/map/map_services.h"

#include <charconv>

namespace trackette {
namespace {

std::string Key(const char* name, int32_t number) {
  return std::string(name).append(std::to_string(number));
}

}  // namespace

MapService DefaultMapService(int32_t number) {
  MapService s;
  switch (number) {
    case 0:
      s.number = 0;
      s.tile_url = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
      s.attribution = "&copy; OpenStreetMap contributors";
      s.max_zoom = 19;
      s.zoom = 16;
      s.start_lat = 25.051871;
      s.start_lng = 121.528403;
      s.name_text = 470;
      break;
    case 2:
      s.number = 2;
      s.tile_url = "https://{s}.tile.opentopomap.org/{z}/{x}/{y}.png";
      s.attribution =
          "Map data: &copy; OpenStreetMap contributors, SRTM | Map style: &copy; OpenTopoMap "
          "(CC-BY-SA)";
      s.subdomains = "abc";
      s.max_zoom = 17;
      s.zoom = 13;
      s.start_lat = 22.867529;
      s.start_lng = 114.085867;
      s.name_text = 471;
      break;
    // Every number other than 0 and 2 lands here, so 1, -1 and 5 all give service 1 with number
    // set to 1.
    default:
      s.number = 1;
      s.tile_url =
          "https://webrd0{s}.is.autonavi.com/appmaptile?lang=zh_cn&size=1&scale=1&style=8&x={x}&y="
          "{y}&z={z}";
      s.attribution = "&copy; AutoNavi";
      s.subdomains = "1234";
      s.max_zoom = 18;
      s.zoom = 15;
      s.start_lat = 22.867529;
      s.start_lng = 114.085867;
      s.gcj02 = true;
      s.name_text = 118;
      break;
  }
  return s;
}

MapService ReadMapService(const ProfileFile& file, int32_t number) {
  MapService s = DefaultMapService(number);
  // Keys use the normalised number, so a request for 7 reads TileUrl1, MaxZoom1 and the rest of
  // service 1.
  const int32_t n = s.number;
  const std::string url = file.Read("GoogleMap", Key("TileUrl", n), "");
  // A URL is taken only with all of {x}, {y} and {z}; attribution and subdomains then also come
  // from the file, empty when absent.
  if (url.find("{x}") != std::string::npos && url.find("{y}") != std::string::npos &&
      url.find("{z}") != std::string::npos) {
    s.tile_url = url;
    s.attribution = file.Read("GoogleMap", Key("Attribution", n), "");
    s.subdomains = file.Read("GoogleMap", Key("Subdomains", n), "");
  }
  const std::string zoom = file.Read("GoogleMap", Key("MaxZoom", n), "");
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(zoom.data(), zoom.data() + zoom.size(), value);
  // The whole text must be an integer from 1 to 22: "19" is taken, while "19a", "0" or an empty
  // value keep the default.
  if (ec == std::errc() && end == zoom.data() + zoom.size() && value >= 1 && value <= 22)
    s.max_zoom = value;
  // Service 0 with MaxZoom 12 opens at zoom 12 instead of 16.
  if (s.zoom > s.max_zoom) s.zoom = s.max_zoom;
  const std::string gcj = file.Read("GoogleMap", Key("Gcj02", n), "");
  if (gcj == "0" || gcj == "1") s.gcj02 = gcj == "1";
  return s;
}

TileHost TileHostOf(const MapService& service) {
  std::string url = service.tile_url;
  const std::string sub = service.subdomains.empty() ? "a" : service.subdomains.substr(0, 1);
  for (size_t at = url.find("{s}"); at != std::string::npos; at = url.find("{s}"))
    url.replace(at, 3, sub);
  TileHost out;
  const size_t scheme_end = url.find("://");
  // Without a scheme the result keeps an empty host and port 0.
  if (scheme_end == std::string::npos) return out;
  const std::string scheme = url.substr(0, scheme_end);
  out.port = scheme == "https" ? 443 : 80;
  const size_t start = scheme_end + 3;
  const size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  const size_t colon = authority.rfind(':');
  // An authority with ']' is taken as a bracketed IPv6 address and kept whole, with the scheme's
  // port.
  if (colon != std::string::npos && authority.find(']') == std::string::npos) {
    uint16_t port = 0;
    const char* first = authority.data() + colon + 1;
    const char* last = authority.data() + authority.size();
    const auto [p, ec] = std::from_chars(first, last, port);
    // A port that is 0, out of range or not all digits leaves the scheme's port, but the ":..." is
    // cut off either way.
    if (ec == std::errc() && p == last && port != 0) out.port = port;
    authority.resize(colon);
  }
  out.host = authority;
  return out;
}

}  // namespace trackette
