// trackette-cli trips and trackette-cli events: the trips of the player's list (one per group)
// with their figures and driving events, or the events alone.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/list_session.h"
#include "engine/media_play_ctrl.h"
#include "engine/recording_sensors.h"
#include "engine/trips.h"

namespace trackette::cli {
namespace {

// Holds the options shared by trips and events. Either drive (a card) or sources names the
// recordings, never both.
struct TripArgs {
  bool json = false;
  std::string drive;
  std::string password;
  std::vector<std::string> sources;
  EventLimitArgs limits;
};

// The options of trips and events, the same for both.
void AddTripOptions(CLI::App* command, TripArgs* a) {
  command->add_option("SOURCE", a->sources, "recordings or folders of recordings");
  AddCardOption(command, &a->drive);
  AddPasswordOption(command, &a->password);
  AddJsonOption(command, &a->json);
  AddEventLimitOptions(command, &a->limits);
}

// index is a position in recordings and must be in range. Only the file name part of the path is
// returned.
std::string Name(const std::vector<RecordingSensors>& recordings, int32_t index) {
  return std::filesystem::path(recordings[static_cast<size_t>(index)].info.path)
      .filename()
      .string();
}

std::string Fixed(double v, int digits) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

// Rounds to the nearest second and prints the hours without a cap: 3725.6 s becomes 3726, shown as
// 1:02:06.
std::string Duration(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[48];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

nlohmann::json EventJson(const DrivingEvent& e, const std::vector<RecordingSensors>& recordings,
                         int trip) {
  // The position keys are always present and are null when the event has no position, so every
  // event object carries the same keys.
  nlohmann::json j = {
      {"trip", trip},
      {"kind", DrivingEventKindName(e.kind)},
      {"recording", recordings[static_cast<size_t>(e.recording)].info.path},
      {"index", e.recording},
      {"frame", e.frame},
      {"time", LocalTimeText(e.time)},
      {"time_utc", UtcTimeText(e.time)},
      {"latitude", nullptr},
      {"longitude", nullptr},
      {"speed_kmh", nullptr},
      {"value", e.value},
  };
  if (e.has_position) {
    j["latitude"] = e.latitude;
    j["longitude"] = e.longitude;
    j["speed_kmh"] = e.speed_kmh;
  }
  return j;
}

std::string EventText(const DrivingEvent& e, const std::vector<RecordingSensors>& recordings) {
  std::string line = LocalTimeText(e.time);
  line.append("  ").append(DrivingEventKindName(e.kind));
  line.append("  ").append(Name(recordings, e.recording));
  line.append(" frame ").append(std::to_string(e.frame));
  if (e.has_position) {
    line.append("  ").append(Fixed(e.latitude, 6)).append(",").append(Fixed(e.longitude, 6));
    line.append("  ").append(Fixed(e.speed_kmh, 1)).append(" km/h");
  }
  // For overspeed, value is printed as the peak speed in km/h. For other kinds it is printed in g,
  // and left out when it is 0 or below.
  if (e.kind == DrivingEventKind::kOverspeed) {
    line.append("  peak ").append(Fixed(e.value, 1)).append(" km/h");
  } else if (e.value > 0) {
    line.append("  ").append(Fixed(e.value, 2)).append(" g");
  }
  return line;
}

nlohmann::json TripJson(const TripSummary& t, const std::vector<RecordingSensors>& recordings) {
  nlohmann::json events = nlohmann::json::array();
  for (const DrivingEvent& e : t.events)
    events.push_back(EventJson(e, recordings, t.number));
  return {
      {"trip", t.number},
      {"first", t.first},
      {"count", t.count},
      {"locked", t.locked},
      {"start", LocalTimeText(static_cast<double>(t.start))},
      {"end", LocalTimeText(t.end)},
      {"start_utc", UtcTimeText(static_cast<double>(t.start))},
      {"end_utc", UtcTimeText(t.end)},
      {"duration_s", t.duration},
      {"distance_m", t.distance_m},
      {"max_speed_kmh", t.max_speed_kmh},
      {"average_moving_speed_kmh", t.average_moving_kmh},
      {"events", events},
  };
}

std::string TripText(const TripSummary& t, const std::vector<RecordingSensors>& recordings) {
  std::string line = "trip ";
  line.append(std::to_string(t.number)).append("  ");
  line.append(LocalTimeText(static_cast<double>(t.start))).append(" - ");
  // Drops the first 11 characters of the end time, so for a text that begins with the date and a
  // space only the time of day follows the full start.
  line.append(LocalTimeText(t.end).substr(11));
  line.append(" (UTC ").append(UtcTimeText(static_cast<double>(t.start))).append(")");
  line.append("  ").append(Duration(t.duration));
  // Divides distance_m by 1000 to print kilometres, so 12340 m shows as 12.34 km.
  line.append("  ").append(Fixed(t.distance_m / 1000, 2)).append(" km");
  line.append("  max ").append(Fixed(t.max_speed_kmh, 1)).append(" km/h");
  line.append("  avg ").append(Fixed(t.average_moving_kmh, 1)).append(" km/h");
  line.append("  ")
      .append(std::to_string(t.count))
      .append(t.count == 1 ? " recording" : " recordings");
  if (t.locked) line.append(" -Locked");
  line.append("  ").append(std::to_string(t.events.size())).append(" events");
  for (size_t i = 0; i < t.events.size(); ++i) {
    const DrivingEvent& e = t.events[i];
    line.append(i == 0 ? ": " : "; ").append(DrivingEventKindName(e.kind)).append(" ");
    line.append(LocalTimeText(e.time).substr(11)).append(" ");
    line.append(Name(recordings, e.recording)).append("#").append(std::to_string(e.frame));
  }
  return line;
}

int RunTripCommand(const char* name, bool events_only, const TripArgs& a) {
  // The test is true when both are empty or both are set, so exactly one of --card and SOURCE must
  // be given. That usage error returns 2.
  if (a.drive.empty() == a.sources.empty()) {
    std::fprintf(stderr,
                 "%s: name recordings or a card with --card, not both (see 'trackette-cli %s "
                 "--help')\n",
                 name, name);
    return 2;
  }
  const EventThresholds limits = ResolveEventLimits(a.limits, name);
  ListSession session;
  if (!session.OpenList(a.drive, a.password, a.sources)) {
    std::fprintf(stderr, "%s: no recordings found\n", name);
    return 1;
  }
  // Sensors are read once for the whole list, and this same vector is indexed by every event's
  // recording below.
  const std::vector<RecordingSensors> recordings = ReadListSensors(session.Player());
  const std::vector<TripSummary> trips = SummariseTrips(recordings, limits);
  for (const TripSummary& t : trips) {
    // trips prints one line or JSON object per trip, with its events inside. events prints each
    // event on its own, so a trip with no events prints nothing there.
    if (!events_only) {
      if (a.json) {
        PrintJson(TripJson(t, recordings));
      } else {
        std::printf("%s\n", TripText(t, recordings).c_str());
      }
      continue;
    }
    for (const DrivingEvent& e : t.events) {
      if (a.json) {
        PrintJson(EventJson(e, recordings, t.number));
      } else {
        std::printf("%s\n", EventText(e, recordings).c_str());
      }
    }
  }
  // Flushing before ferror lets a failed write of buffered output, such as to a full disk or a
  // closed pipe, show as exit status 1.
  std::fflush(stdout);
  return std::ferror(stdout) ? 1 : 0;
}

}  // namespace

void RegisterTripCommands(CLI::App& program, CommandAction* action) {
  // Each command gets its own TripArgs, so options given to one never reach the other. The two
  // differ only in the name and the events_only flag passed to RunTripCommand.
  auto trips = std::make_shared<TripArgs>();
  CLI::App* command = AddCommand(
      program, "trips",
      "The trips (groups of the list): start and end, duration, distance, maximum and average "
      "moving speed, and their driving events",
      "trips --card E --json");
  AddTripOptions(command, trips.get());
  SetAction(command, action, trips,
            [](const TripArgs& a) { return RunTripCommand("trips", false, a); });

  auto events = std::make_shared<TripArgs>();
  command = AddCommand(program, "events",
                       "The driving events of the list alone, one line or JSON object each",
                       "events --overspeed 100 ~/Videos/recorder");
  AddTripOptions(command, events.get());
  SetAction(command, action, events,
            [](const TripArgs& a) { return RunTripCommand("events", true, a); });
}

}  // namespace trackette::cli
