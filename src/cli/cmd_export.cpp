// trackette-cli export: a recording's GPS track as GPX or KML, its G-sensor samples or its
// image-quality records as CSV; GPX also marks the driving events as waypoints.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "engine/trips.h"
#include "format/recording_meta.h"
#include "format/track_export.h"

namespace trackette::cli {
namespace {

// Prints the three usage forms and returns 2, so that a caller can write "return Usage();" for any
// bad file count.
int Usage() {
  std::fprintf(
      stderr,
      "usage: trackette-cli export gpx FILE... [-o OUT] [--braking G ...] [--settings FILE]\n"
      "       trackette-cli export kml FILE... [-o OUT]\n"
      "       trackette-cli export csv|iq FILE [-o OUT]\n");
  return 2;
}

struct ExportArgs {
  std::string kind;
  std::vector<std::string> files;
  std::string out;
  // Only gpx reads these thresholds; for the other kinds they must stay unset.
  EventLimitArgs limits;  // gpx: the thresholds of the event waypoints
};

int Export(const ExportArgs& args) {
  const std::string& kind = args.kind;
  const std::vector<std::string>& files = args.files;
  const std::string& out_path = args.out;
  // csv and iq describe one recording and need exactly one file. gpx and kml need at least one
  // file and write one track per file.
  const bool per_file = kind == "csv" || kind == "iq";
  if (files.empty() || (per_file && files.size() != 1)) return Usage();
  // Thresholds or --settings given with a kind other than gpx are refused with status 2, not
  // silently ignored.
  if (kind != "gpx" && (!args.limits.given.empty() || !args.limits.settings.empty())) {
    std::fprintf(stderr, "export: the event thresholds and --settings are only for gpx\n");
    return 2;
  }
  // The limits are resolved only for gpx. The other kinds keep a default EventThresholds that
  // nothing reads.
  const EventThresholds limits =
      kind == "gpx" ? ResolveEventLimits(args.limits, "export") : EventThresholds{};

  std::vector<TrackInput> tracks;
  // For csv and iq, this holds the metadata of the single file, moved out of the loop.
  RecordingMeta single;
  for (const std::string& path : files) {
    RecordingMeta meta;
    std::string error;
    // The first file that cannot be loaded stops the export with status 1. This happens before the
    // output is opened, so no partial file is created.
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
    // The start time and fps are copied only when the recording has a header. Otherwise the
    // TrackInput keeps its own defaults.
    if (meta.header) {
      std::memcpy(track.start, meta.header->start, sizeof track.start);
      track.fps = meta.header->fps;
    }
    if (kind == "gpx") {
      // tracks.size() is read before push_back, so it is this track's 0-based position. For
      // example, the third file passes 2.
      track.waypoints = EventWaypoints(
          RecordingEvents(SensorsFromMeta(meta, path), static_cast<int32_t>(tracks.size()), limits),
          track.name);
    }
    // The GPS fixes are moved only after SensorsFromMeta has read meta for the waypoints.
    track.fixes = std::move(meta.gps);
    tracks.push_back(std::move(track));
  }

  std::ofstream file;
  if (!out_path.empty()) {
    // An existing file is truncated. Without -o the output goes to std::cout instead.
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
  // The stream is flushed before its state is tested, so an error hit while writing buffered data
  // still makes the export exit with status 1.
  out.flush();
  if (!out) {
    std::fprintf(stderr, "export: write failed\n");
    return 1;
  }
  return 0;
}

}  // namespace

void RegisterExportCommand(CLI::App& program, CommandAction* action) {
  auto args = std::make_shared<ExportArgs>();
  CLI::App* command =
      AddCommand(program, "export",
                 "GPS tracks as GPX or KML, G-sensor samples or image-quality records as CSV",
                 "export gpx REC0001.avi REC0002.avi -o drive.gpx");
  command
      ->add_option("KIND", args->kind,
                   "gpx, kml: the GPS track of each recording (one track per file), GPX also "
                   "with the driving events as waypoints (their kind in <type>); csv: the "
                   "G-sensor samples, scaled by the axis levels; iq: the image-quality records")
      ->check(CLI::IsMember({"gpx", "kml", "csv", "iq"}));
  command->add_option("FILE", args->files, "the recordings; csv and iq take one");
  AddOutOption(command, &args->out, "write to this file instead of standard output");
  // The waypoints of gpx mark the same events as trips and events find.
  AddEventLimitOptions(command, &args->limits);
  SetAction(command, action, args, &Export);
}

}  // namespace trackette::cli
