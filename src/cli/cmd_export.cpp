// trackette-cli export: a recording's GPS track as GPX or KML, its G-sensor samples or its
// image-quality records as CSV.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "engine/trips.h"
#include "format/recording_meta.h"
#include "format/track_export.h"

namespace trackette::cli {
namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: trackette-cli export gpx|kml FILE... [-o OUT]\n"
      "       trackette-cli export csv|iq FILE [-o OUT]\n"
      "  gpx, kml  the GPS track of each recording (one track per file); GPX also marks the\n"
      "            driving events as waypoints (their kind in <type>)\n"
      "  csv       the G-sensor samples, scaled by the axis levels\n"
      "  iq        the image-quality records\n");
  return 2;
}

}  // namespace

int RunExport(int argc, char** argv) {
  if (argc < 1) return Usage();
  const std::string kind = argv[0];
  if (kind != "gpx" && kind != "kml" && kind != "csv" && kind != "iq") return Usage();
  std::vector<std::string> files;
  std::string out_path;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out_path = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return Usage();
    } else {
      files.push_back(argv[i]);
    }
  }
  const bool per_file = kind == "csv" || kind == "iq";
  if (files.empty() || (per_file && files.size() != 1)) return Usage();

  std::vector<TrackInput> tracks;
  RecordingMeta single;
  for (const std::string& path : files) {
    RecordingMeta meta;
    std::string error;
    if (!LoadRecordingMeta(path, &meta, &error)) {
      std::fprintf(stderr, "export: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    if (per_file) {
      single = std::move(meta);
      continue;
    }
    TrackInput track;
    track.name = std::filesystem::path(path).filename().string();
    if (meta.header) {
      std::memcpy(track.start, meta.header->start, sizeof track.start);
      track.fps = meta.header->fps;
    }
    if (kind == "gpx") {
      track.waypoints =
          EventWaypoints(RecordingEvents(SensorsFromMeta(meta, path),
                                         static_cast<int32_t>(tracks.size()), EventThresholds{}),
                         track.name);
    }
    track.fixes = std::move(meta.gps);
    tracks.push_back(std::move(track));
  }

  std::ofstream file;
  if (!out_path.empty()) {
    file.open(out_path, std::ios::binary | std::ios::trunc);
    if (!file) {
      std::fprintf(stderr, "export: cannot create %s: %s\n", out_path.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  std::ostream& out = out_path.empty() ? std::cout : file;
  if (kind == "gpx") {
    WriteGpx(tracks, out);
  } else if (kind == "kml") {
    WriteKml(tracks, out);
  } else if (kind == "csv") {
    WriteGSensorCsv(single.gsensor, single.gsensor_header, out);
  } else {
    WriteIqCsv(single.iq, out);
  }
  out.flush();
  if (!out) {
    std::fprintf(stderr, "export: write failed\n");
    return 1;
  }
  return 0;
}

}  // namespace trackette::cli
