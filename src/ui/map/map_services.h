// The map services the map window offers: for each value of the GoogleMap/Select setting a tile
// layer (address template, attribution, maximum zoom, tile subdomains), where the map opens, its
// zoom, and whether positions are shifted into the GCJ-02 system that mainland Chinese maps use.
// The tile settings live in Default_Folder.ini beside Select and have working defaults.
#pragma once

#include <cstdint>
#include <string>

#include "platform/profile_file.h"

namespace trackette {

inline constexpr int32_t kMapServiceCount = 3;

struct MapService {
  int32_t number = 0;
  std::string tile_url;  // Leaflet template: {s} {z} {x} {y}
  std::string attribution;
  std::string subdomains;  // one character each; empty: none
  int32_t max_zoom = 18;
  int32_t zoom = 16;  // when the map opens
  double start_lat = 0;
  double start_lng = 0;
  bool gcj02 = false;      // positions are shifted from WGS-84 into GCJ-02 before they are drawn
  uint32_t name_text = 0;  // string id of the name shown for the service
};

// The built-in settings of service 0, 1 or 2 (any other number: 1).
MapService DefaultMapService(int32_t number);

// The service with the tile settings of the file ([GoogleMap] TileUrl<n>, Attribution<n>,
// MaxZoom<n>, Subdomains<n>, Gcj02<n>); absent or unusable values take the defaults.
MapService ReadMapService(const ProfileFile& file, int32_t number);

// Where the reachability check connects: the tile host (the first subdomain put in) and port.
struct TileHost {
  std::string host;
  uint16_t port = 0;
};
// Empty host when the template names none.
TileHost TileHostOf(const MapService& service);

}  // namespace trackette
