// trackette-cli trips and events on simulated recordings, and the events as GPX waypoints read
// back by gpsbabel.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/drive_profile.h"
#include "support/json_lines.h"
#include "support/test_support.h"

namespace trackette {
namespace {

constexpr int kSeconds = 20;
constexpr int kFps = 15;

class CliTrips : public ::testing::Test {
 protected:
  // Two recordings of one trip (the second starts where the first ends) and a later one, made
  // once for the suite.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::TempDir>();
    Make("a.avi", "2024-05-17 08:15:00", 3);
    Make("b.avi", "2024-05-17 08:15:20", 3);
    Make("c.avi", "2024-05-17 09:00:00", 3);
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static void Make(const char* name, const char* start, int seed) {
    const auto made = test::RunCommand(
        Cli() + " simulate file --seconds " + std::to_string(kSeconds) + " --fps " +
        std::to_string(kFps) + " --size 720x240 --quantiser 31 --seed " + std::to_string(seed) +
        " --start '" + start + "' " + test::ShellQuote((*dir_ / name).string()) + " >/dev/null");
    ASSERT_EQ(made.exit_code, 0) << name;
  }
  static std::string Cli() { return test::ShellQuote(test::CliPath()); }
  static std::string Dir() { return test::ShellQuote(dir_->path().string()); }
  static std::filesystem::path File(const char* name) { return *dir_ / name; }

  static inline std::unique_ptr<test::TempDir> dir_;
};

TEST_F(CliTrips, TripsFollowTheGroupsWithTheRouteLengthAndEvents) {
  const auto result = test::RunCommand("TZ=Asia/Taipei " + Cli() + " trips --json " + Dir());
  ASSERT_EQ(result.exit_code, 0);
  const auto trips = test::JsonLines(result.out);
  ASSERT_EQ(trips.size(), 2u);
  EXPECT_EQ(trips[0]["count"], 2);
  EXPECT_EQ(trips[1]["count"], 1);
  EXPECT_EQ(trips[0]["start"], "2024-05-17 08:15:00");
  EXPECT_EQ(trips[0]["start_utc"], "2024-05-17 00:15:00Z");
  EXPECT_EQ(trips[0]["end"], "2024-05-17 08:15:40");
  EXPECT_DOUBLE_EQ(trips[0]["duration_s"].get<double>(), 2 * kSeconds);
  // The third recording alone: its fixes trace the simulated route.
  const double route = sim::DriveProfile(kSeconds, 3).DistanceAt(kSeconds - 1);
  EXPECT_NEAR(trips[1]["distance_m"].get<double>(), route, route * 0.005);
  EXPECT_GT(trips[1]["max_speed_kmh"].get<double>(), 45);
  // Each recording brakes hard once, at 60 % of its length.
  ASSERT_EQ(trips[0]["events"].size(), 2u);
  for (const auto& e : trips[0]["events"]) {
    EXPECT_EQ(e["kind"], "hard-braking");
    EXPECT_EQ(e["frame"], 12 * kFps);
    EXPECT_TRUE(e["latitude"].is_number());
  }
  EXPECT_EQ(trips[0]["events"][1]["time"], "2024-05-17 08:15:32");

  const auto text = test::RunCommand(Cli() + " trips " + Dir());
  ASSERT_EQ(text.exit_code, 0);
  EXPECT_NE(text.out.find("trip 2  2024-05-17 09:00:00 - 09:00:20"), std::string::npos) << text.out;
}

TEST_F(CliTrips, EventsListTheEventsAloneWithTheirLimits) {
  const auto all = test::RunCommand(Cli() + " events --json " + Dir());
  ASSERT_EQ(all.exit_code, 0);
  const auto events = test::JsonLines(all.out);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2]["trip"], 2);
  EXPECT_EQ(events[2]["index"], 2);

  // A limit past the braking switches it off; a low speed limit finds overspeed.
  const auto none = test::RunCommand(Cli() + " events --json --braking 0.9 " + Dir());
  ASSERT_EQ(none.exit_code, 0);
  EXPECT_TRUE(none.out.empty()) << none.out;
  const auto fast = test::RunCommand(Cli() + " events --json --braking 0 --overspeed 20 " + Dir());
  ASSERT_EQ(fast.exit_code, 0);
  const auto overspeeds = test::JsonLines(fast.out);
  ASSERT_FALSE(overspeeds.empty());
  for (const auto& e : overspeeds)
    EXPECT_EQ(e["kind"], "overspeed");

  EXPECT_EQ(test::RunCommand(Cli() + " events --braking x " + Dir() + " 2>/dev/null").exit_code, 2);
  EXPECT_EQ(test::RunCommand(Cli() + " trips 2>/dev/null").exit_code, 2);
  EXPECT_EQ(
      test::RunCommand(Cli() + " trips " + test::ShellQuote(File("none").string()) + " 2>/dev/null")
          .exit_code,
      1);
}

TEST_F(CliTrips, GpxWaypointsOfTheEventsAreReadByGpsbabel) {
  if (!test::HaveProgram("gpsbabel") || !test::HaveProgram("xmllint")) GTEST_SKIP();
  const auto out = File("events.gpx");
  ASSERT_EQ(test::RunCommand("TZ=Asia/Taipei " + Cli() + " export gpx " +
                             test::ShellQuote(File("a.avi").string()) + " -o " +
                             test::ShellQuote(out.string()))
                .exit_code,
            0);
  EXPECT_EQ(test::RunCommand("xmllint --noout " + test::ShellQuote(out.string())).exit_code, 0);
  const auto csv = test::RunCommand("gpsbabel -w -i gpx -f " + test::ShellQuote(out.string()) +
                                    " -o unicsv,utc=0 -F -");
  ASSERT_EQ(csv.exit_code, 0);
  const auto events = test::JsonLines(
      test::RunCommand(Cli() + " events --json " + test::ShellQuote(File("a.avi").string())).out);
  ASSERT_EQ(events.size(), 1u);
  // One waypoint line after the header: the braking with its fix and its UTC time.
  std::vector<std::string> lines;
  std::string line;
  for (char c : csv.out) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  ASSERT_EQ(lines.size(), 2u) << csv.out;
  EXPECT_NE(lines[1].find("hard-braking"), std::string::npos) << lines[1];
  char lat[32];
  std::snprintf(lat, sizeof lat, "%.6f", events[0]["latitude"].get<double>());
  EXPECT_NE(lines[1].find(lat), std::string::npos) << lines[1] << " " << lat;
  EXPECT_NE(lines[1].find("2024/05/17"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("00:15:12"), std::string::npos) << lines[1];
  // The type survives a GPX to GPX round trip.
  const auto gpx = test::RunCommand("gpsbabel -w -i gpx -f " + test::ShellQuote(out.string()) +
                                    " -o gpx,gpxver=1.1 -F -");
  EXPECT_NE(gpx.out.find("<type>hard-braking</type>"), std::string::npos) << gpx.out;
}

}  // namespace
}  // namespace trackette
