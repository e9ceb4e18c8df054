// Trips and driving events on simulator drives: distance against the simulated route, the
// simulator's braking event, the median filter, overspeed runs, gaps without a fix, locked
// recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/driving_events.h"
#include "engine/trips.h"
#include "format/recording_model.h"
#include "sim/drive_profile.h"
#include "sim/sensor_tracks.h"

namespace trackette {
namespace {

constexpr uint32_t kFps = 30;
const DateTimeStamp kStart = {24, 5, 17, 8, 15, 0};
// The G-sensor levels of the simulated recordings (the recorder's default sensitivity).
const GSensorHeader kLevels = {0, 2, 2, 2};

struct Drive {
  sim::DriveProfile profile;
  std::vector<GpsRecord> gps;
  std::vector<GSensorSample> gsensor;  // raw, as recorded with kLevels
  std::vector<GSensorSample> scaled;   // scaled by kLevels
  Drive(uint32_t seconds, uint64_t seed, char status = 'A')
      : profile(seconds, seed),
        gps(sim::MakeGpsTrack(profile, seconds, kFps, status, kStart)),
        gsensor(sim::MakeGSensorTrack(profile, seconds, kFps, seed, kLevels)),
        scaled(ScaleGSensorSamples(gsensor, kLevels)) {}
};

KVFileInfo InfoAt(uint32_t offset_seconds, uint32_t seconds, uint8_t lock_flags = 0) {
  KVFileInfo info;
  std::memset(static_cast<KVFileInfoHead*>(&info), 0, sizeof(KVFileInfoHead));
  const DateTimeStamp stamp = sim::AddSeconds(kStart, offset_seconds);
  std::memcpy(info.start, stamp.data(), sizeof info.start);
  info.fps = kFps;
  info.total_frames = seconds * kFps;
  info.group_key = 1;
  info.lock_flags = lock_flags;
  info.path = std::string("rec").append(std::to_string(offset_seconds)).append(".avi");
  return info;
}

// The drive cut into consecutive recordings of `length` seconds, each with its own time keys.
std::vector<RecordingSensors> Split(const Drive& drive, uint32_t length) {
  std::vector<RecordingSensors> out;
  const uint32_t seconds = static_cast<uint32_t>(drive.gps.size());
  for (uint32_t from = 0; from < seconds; from += length) {
    const uint32_t n = std::min(length, seconds - from);
    RecordingSensors rec;
    rec.info = InfoAt(from, n);
    std::vector<GpsRecord> part(drive.gps.begin() + from, drive.gps.begin() + from + n);
    for (GpsRecord& g : part)
      g.time_key = static_cast<uint16_t>(g.time_key - from * kFps);
    rec.fixes = DecodeGps(part.data(), part.size() * sizeof(GpsRecord));
    rec.gsensor_header = kLevels;
    for (const GSensorSample& s : drive.gsensor) {
      if (s.time_key < from * kFps || s.time_key >= (from + n) * kFps) continue;
      GSensorSample moved = s;
      moved.time_key = static_cast<uint16_t>(s.time_key - from * kFps);
      rec.gsensor.push_back(moved);
    }
    out.push_back(std::move(rec));
  }
  return out;
}

TEST(Trips, DistanceOfASimulatedRouteWithinHalfAPercent) {
  for (const uint64_t seed : {3u, 7u, 11u}) {
    const Drive drive(600, seed);
    const std::vector<TripSummary> trips = SummariseTrips(Split(drive, 60), EventThresholds{});
    ASSERT_EQ(trips.size(), 1u) << "seed " << seed;
    const double route = drive.profile.DistanceAt(599);
    ASSERT_GT(route, 1000) << "seed " << seed;
    EXPECT_NEAR(trips[0].distance_m, route, route * 0.005) << "seed " << seed;
    EXPECT_EQ(trips[0].count, 10);
    EXPECT_DOUBLE_EQ(trips[0].duration, 600);
    double top = 0;
    for (uint32_t s = 0; s < 600; ++s)
      top = std::max(top, drive.profile.At(s).speed_kmh);
    EXPECT_NEAR(trips[0].max_speed_kmh, top, 0.05);
    EXPECT_GT(trips[0].average_moving_kmh, 15);
    EXPECT_LT(trips[0].average_moving_kmh, trips[0].max_speed_kmh);
  }
}

TEST(Trips, SimulatorBrakingFoundAtItsFrameAndNothingElse) {
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    const Drive drive(240, seed);
    const std::vector<GSensorEvent> events = DetectGSensorEvents(drive.scaled, EventThresholds{});
    ASSERT_EQ(events.size(), 1u) << "seed " << seed;
    EXPECT_EQ(events[0].kind, DrivingEventKind::kHardBraking);
    EXPECT_EQ(drive.gsensor[events[0].sample].time_key,
              static_cast<uint32_t>(drive.profile.brake_time() * kFps))
        << "seed " << seed;
    EXPECT_GT(events[0].peak_g, 0.6);

    // The calm part of the drive before the braking holds no event at all.
    std::vector<GSensorSample> calm;
    for (const GSensorSample& s : drive.scaled)
      if (s.time_key + kFps < drive.profile.brake_time() * kFps) calm.push_back(s);
    EXPECT_TRUE(DetectGSensorEvents(calm, EventThresholds{}).empty()) << "seed " << seed;
    // With room to spare: the calm drive's strongest horizontal reading (unfiltered) stays under
    // the lowest limit (acceleration, 0.35 g).
    double calm_peak = 0;
    for (const GSensorSample& s : calm)
      calm_peak =
          std::max({calm_peak, std::abs(ScaledGSensorG(s.x)), std::abs(ScaledGSensorG(s.y))});
    EXPECT_LT(calm_peak, 0.34) << "seed " << seed;
  }
}

TEST(Trips, BrakingEventCarriesItsRecordingFrameTimeAndPosition) {
  const Drive drive(120, 4);
  const std::vector<RecordingSensors> recordings = Split(drive, 60);
  const std::vector<TripSummary> trips = SummariseTrips(recordings, EventThresholds{});
  ASSERT_EQ(trips.size(), 1u);
  ASSERT_EQ(trips[0].events.size(), 1u);
  const DrivingEvent& e = trips[0].events[0];
  const uint32_t at = static_cast<uint32_t>(drive.profile.brake_time());  // 72 s: second recording
  EXPECT_EQ(e.recording, 1);
  EXPECT_EQ(e.frame, (at - 60) * kFps);
  EXPECT_DOUBLE_EQ(e.time, static_cast<double>(trips[0].start) + at);
  ASSERT_TRUE(e.has_position);
  EXPECT_NEAR(e.latitude, drive.profile.At(at).latitude, 1e-5);
  EXPECT_NEAR(e.longitude, drive.profile.At(at).longitude, 1e-5);
  EXPECT_NEAR(e.speed_kmh, drive.profile.At(at).speed_kmh, 0.1);
}

// A scaled sample of the given acceleration.
GSensorSample Sample(uint16_t key, double x_g, double y_g = 0, double z_g = 1) {
  return {key, static_cast<int16_t>(x_g * kScaledGSensorPerG),
          static_cast<int16_t>(y_g * kScaledGSensorPerG),
          static_cast<int16_t>(z_g * kScaledGSensorPerG)};
}

TEST(Trips, OneNoisySampleIsNoEventButTwoAreAndImpactsNeedNoSecond) {
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, GSensorSample>> changes;  // sample index -> reading
    std::vector<DrivingEventKind> expected;
  };
  const Case cases[] = {
      {"one braking spike", {{10, Sample(0, -0.9)}}, {}},
      {"two braking samples",
       {{10, Sample(0, -0.5)}, {11, Sample(0, -0.5)}},
       {DrivingEventKind::kHardBraking}},
      {"acceleration",
       {{10, Sample(0, 0.4)}, {11, Sample(0, 0.4)}},
       {DrivingEventKind::kHardAcceleration}},
      {"acceleration under its limit", {{10, Sample(0, 0.3)}, {11, Sample(0, 0.3)}}, {}},
      {"cornering left",
       {{10, Sample(0, 0, -0.5)}, {11, Sample(0, 0, -0.5)}},
       {DrivingEventKind::kHardCornering}},
      {"one impact sample", {{10, Sample(0, 1.8)}}, {DrivingEventKind::kImpact}},
      {"vertical jolt", {{10, Sample(0, 0, 0, -0.6)}}, {DrivingEventKind::kImpact}},
      {"top of the range upwards", {{10, Sample(0, 0, 0, 2)}}, {}},
      {"spike at the first sample", {{0, Sample(0, -0.9)}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<GSensorSample> samples;
    for (uint16_t i = 0; i < 40; ++i)
      samples.push_back(Sample(static_cast<uint16_t>(i * 3), 0.02));
    for (const auto& [at, reading] : c.changes) {
      const uint16_t key = samples[at].time_key;
      samples[at] = reading;
      samples[at].time_key = key;
    }
    std::vector<DrivingEventKind> kinds;
    for (const GSensorEvent& e : DetectGSensorEvents(samples, EventThresholds{}))
      kinds.push_back(e.kind);
    EXPECT_EQ(kinds, c.expected) << c.name;
  }
}

// The events of a recording read its raw samples through its header's levels: the same stored
// braking is under the limit at level 0 and past it at level 4 (x 1.2).
TEST(Trips, RecordingEventsReadTheSamplesThroughTheirLevels) {
  RecordingSensors rec;
  rec.info = InfoAt(0, 10);
  const int16_t raw_braking = static_cast<int16_t>(-0.38 * kScaledGSensorPerG);
  for (uint16_t i = 0; i < 40; ++i) {
    const bool braking = i >= 20 && i < 25;
    rec.gsensor.push_back({static_cast<uint16_t>(i * 3), braking ? raw_braking : int16_t{10}, 0,
                           static_cast<int16_t>(kScaledGSensorPerG)});
  }
  struct Case {
    uint8_t level;
    size_t events;
  };
  for (const Case c : {Case{0, 0}, Case{4, 1}}) {
    rec.gsensor_header = {0, c.level, 0, 0};
    const std::vector<DrivingEvent> events = RecordingEvents(rec, 0, EventThresholds{});
    ASSERT_EQ(events.size(), c.events) << "level " << int{c.level};
    if (c.events == 0) continue;
    EXPECT_EQ(events[0].kind, DrivingEventKind::kHardBraking);
    EXPECT_EQ(events[0].frame, 60u);
    EXPECT_NEAR(events[0].value, 0.38 * 1.2, 0.01);
  }
}

TEST(Trips, OverspeedOnlyWhenTheRunLastsThreeSeconds) {
  struct Case {
    int seconds_above;
    double limit;
    size_t expected;
  };
  const Case cases[] = {{2, 60, 0}, {3, 60, 1}, {4, 60, 1}, {5, 0, 0}, {0, 60, 0}};
  for (const Case& c : cases) {
    std::vector<_GpsValEntry> fixes;
    for (uint32_t s = 0; s < 20; ++s) {
      const bool fast = s >= 5 && s < 5 + static_cast<uint32_t>(c.seconds_above);
      fixes.push_back({s * kFps, 1, 25.0, 121.0, fast ? 75.0 : 50.0, 0});
    }
    EventThresholds limits;
    limits.overspeed_kmh = c.limit;
    const std::vector<OverspeedEvent> events = DetectOverspeed(fixes, kFps, limits);
    ASSERT_EQ(events.size(), c.expected) << c.seconds_above << " s above " << c.limit;
    if (!events.empty()) {
      EXPECT_EQ(events[0].fix, 5u);
      EXPECT_DOUBLE_EQ(events[0].seconds, c.seconds_above);
      EXPECT_DOUBLE_EQ(events[0].peak_kmh, 75.0);
    }
  }
  // A run that reaches the end of the data lasts to one second past its last fix.
  std::vector<_GpsValEntry> tail;
  for (uint32_t s = 0; s < 6; ++s)
    tail.push_back({s * kFps, 1, 25.0, 121.0, s >= 3 ? 90.0 : 40.0, 0});
  EventThresholds limits;
  limits.overspeed_kmh = 80;
  EXPECT_EQ(DetectOverspeed(tail, kFps, limits).size(), 1u);
}

TEST(Trips, NoDistanceAcrossALongGapOfInvalidFixes) {
  const Drive drive(180, 6);
  struct Case {
    uint32_t gap_from;
    uint32_t gap_seconds;
    bool bridged;
  };
  // Gaps that span a recording boundary (60 s) as well as ones inside a recording.
  const Case cases[] = {{55, 8, true}, {100, 9, true}, {55, 15, false}, {100, 40, false}};
  for (const Case& c : cases) {
    Drive copy = drive;
    for (uint32_t s = c.gap_from; s < c.gap_from + c.gap_seconds; ++s)
      copy.gps[s].status = 'V';
    const std::vector<TripSummary> trips = SummariseTrips(Split(copy, 60), EventThresholds{});
    ASSERT_EQ(trips.size(), 1u);
    const double before = drive.profile.DistanceAt(c.gap_from - 1);
    const double after =
        drive.profile.DistanceAt(179) - drive.profile.DistanceAt(c.gap_from + c.gap_seconds);
    const double across = drive.profile.DistanceAt(c.gap_from + c.gap_seconds) - before;
    const double expected = c.bridged ? before + after + across : before + after;
    ASSERT_GT(across, 20) << c.gap_from;
    // Bridging cuts a bend short: allow the chord's shortfall but not the missing stretch.
    EXPECT_NEAR(trips[0].distance_m, expected, c.bridged ? across * 0.3 : expected * 0.005)
        << "gap " << c.gap_from << "+" << c.gap_seconds;
    if (!c.bridged) {
      EXPECT_LT(trips[0].distance_m, before + after + across * 0.5);
    }
  }
}

// A glitch (one fix kilometres off the road) is dropped by the map's filter with its neighbours,
// and the trip measures the route the map draws: the two distances agree, glitch or not.
TEST(Trips, TripDistanceIsTheDistanceOfTheMapsRoute) {
  const Drive drive(180, 9);
  for (const bool glitch : {false, true}) {
    Drive copy = drive;
    if (glitch) {
      copy.gps[70].lat_whole = static_cast<uint16_t>(copy.gps[70].lat_whole + 30);
    }
    const std::vector<RecordingSensors> recordings = Split(copy, 60);
    const std::vector<TripSummary> trips = SummariseTrips(recordings, EventThresholds{});
    ASSERT_EQ(trips.size(), 1u);
    std::vector<RouteRecording> group;
    for (const RecordingSensors& r : recordings)
      group.push_back({r.fixes, r.info.total_frames});
    const MapRoute route = BuildMapRoute(group, 0);
    EXPECT_EQ(route.points.size(), glitch ? 177u : 180u);
    EXPECT_NEAR(trips[0].distance_m, RouteDistanceTo(route, 180 * kFps), 1e-6) << glitch;
    EXPECT_NEAR(trips[0].distance_m, drive.profile.DistanceAt(179),
                drive.profile.DistanceAt(179) * 0.005)
        << glitch;
  }
}

// A receiver that jumps to another place and stays there (the first fixes after a cold start,
// a recording whose fixes come from elsewhere): the jump adds nothing, the driving on both sides
// counts.
TEST(Trips, NoDistanceAcrossAJumpNoCarCanMake) {
  const Drive drive(120, 4);
  Drive copy = drive;
  for (uint32_t s = 60; s < 120; ++s)
    copy.gps[s].lat_whole = static_cast<uint16_t>(copy.gps[s].lat_whole + 10);
  const std::vector<TripSummary> trips = SummariseTrips(Split(copy, 60), EventThresholds{});
  ASSERT_EQ(trips.size(), 1u);
  const double driven = drive.profile.DistanceAt(119);
  // The route's filter drops the fix on each side of the jump (their neighbours jump); the step
  // from second 58 to 61 is the jump itself and adds nothing.
  const double left_out = drive.profile.DistanceAt(61) - drive.profile.DistanceAt(58);
  EXPECT_NEAR(trips[0].distance_m, driven - left_out, driven * 0.005);
}

TEST(Trips, TripsFollowTheGroupsAndLockedRecordingsAreProtected) {
  const Drive drive(120, 8);
  std::vector<RecordingSensors> recordings = Split(drive, 30);
  // The last two recordings were locked by the recorder: a group of their own.
  recordings[2].info.lock_flags = 0x02;
  recordings[3].info.lock_flags = 0x08;
  const std::vector<TripSummary> trips = SummariseTrips(recordings, EventThresholds{});
  ASSERT_EQ(trips.size(), 2u);
  EXPECT_EQ(trips[0].number, 1);
  EXPECT_EQ(trips[0].count, 2);
  EXPECT_FALSE(trips[0].locked);
  EXPECT_EQ(trips[1].first, 2);
  EXPECT_TRUE(trips[1].locked);
  std::vector<std::pair<DrivingEventKind, int32_t>> protected_events;
  for (const TripSummary& t : trips)
    for (const DrivingEvent& e : t.events)
      if (e.kind == DrivingEventKind::kProtected) protected_events.push_back({e.kind, e.recording});
  EXPECT_EQ(protected_events,
            (std::vector<std::pair<DrivingEventKind, int32_t>>{{DrivingEventKind::kProtected, 2},
                                                               {DrivingEventKind::kProtected, 3}}));
  EXPECT_NEAR(trips[0].distance_m + trips[1].distance_m, drive.profile.DistanceAt(119),
              drive.profile.DistanceAt(119) * 0.02);
}

TEST(Trips, NextAndPreviousEventAcrossRecordings) {
  std::vector<DrivingEvent> events(3);
  events[0].recording = 0;
  events[0].frame = 300;
  events[1].recording = 2;
  events[1].frame = 30;
  events[2].recording = 2;
  events[2].frame = 900;
  struct Case {
    int32_t recording;
    uint32_t frame;
    int next;
    int previous;
  };
  const Case cases[] = {
      {0, 0, 0, -1}, {0, 300, 1, -1}, {1, 5, 1, 0}, {2, 30, 2, 0}, {2, 31, 2, 1}, {3, 0, -1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextEventIndex(events, c.recording, c.frame, true), c.next)
        << c.recording << ":" << c.frame;
    EXPECT_EQ(NextEventIndex(events, c.recording, c.frame, false), c.previous)
        << c.recording << ":" << c.frame;
  }
  EXPECT_EQ(NextEventIndex({}, 0, 0, true), -1);
}

TEST(Trips, ThresholdTextsAreReadStrictly) {
  EXPECT_EQ(ParseThreshold("0.45"), 0.45);
  EXPECT_EQ(ParseThreshold("0"), 0.0);
  for (const char* bad : {"", "abc", "-0.4", "0.4g", "nan", "inf"})
    EXPECT_FALSE(ParseThreshold(bad).has_value()) << bad;
}

TEST(Trips, GreatCircleMatchesAKnownDistance) {
  // One degree of latitude along a meridian, and Paris to London.
  EXPECT_NEAR(GreatCircleMetres(0, 0, 1, 0), 111195, 5);
  EXPECT_NEAR(GreatCircleMetres(48.8566, 2.3522, 51.5074, -0.1278), 343500, 1500);
}

}  // namespace
}  // namespace trackette
