// trackette-cli trips and events on simulated recordings, and the events as GPX waypoints read
// back by gpsbabel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
// A braking limit low enough to count the milder decelerations of the simulated drive.
constexpr const char* kLowBraking = "0.25";

class CliTrips : public ::testing::Test {
 protected:
  // Two recordings of one trip (the second starts where the first ends) and a later one, made
  // once for the suite.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::TempDir>();
    std::filesystem::create_directories(*dir_ / "config" / "trackette");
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
  // The program with a settings folder of the suite's own: no settings file unless a test
  // writes one.
  static std::string Cli() {
    return "XDG_CONFIG_HOME=" + test::ShellQuote((*dir_ / "config").string()) + " " +
           test::ShellQuote(test::CliPath());
  }
  static std::filesystem::path Settings() {
    return *dir_ / "config" / "trackette" / "Default_Folder.ini";
  }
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

void WriteText(const std::filesystem::path& path, const std::string& text) {
  test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The frames of the --json events of a command line.
std::vector<int> EventFrames(const std::string& command_line) {
  const auto r = test::RunCommand(command_line);
  EXPECT_EQ(r.exit_code, 0) << command_line;
  std::vector<int> frames;
  for (const auto& e : test::JsonLines(r.out))
    frames.push_back(e["frame"].get<int>());
  return frames;
}

TEST_F(CliTrips, TheSettingsFileSetsTheThresholdsAndTheOptionsOverrideIt) {
  const std::string a = test::ShellQuote(File("a.avi").string());
  const std::string events = Cli() + " events --json ";
  const std::vector<int> braking = {12 * kFps};
  ASSERT_EQ(EventFrames(events + a), braking);
  // A low braking limit in the settings file finds the stop at the light as well.
  WriteText(Settings(),
            std::string("[GoogleMap]\r\nEnable=1\r\n[Events]\r\nBraking=") + kLowBraking + "\r\n");
  const std::vector<int> low = EventFrames(events + a);
  EXPECT_GT(low.size(), braking.size());
  EXPECT_NE(std::find(low.begin(), low.end(), braking[0]), low.end());
  // The option wins over the file.
  EXPECT_EQ(EventFrames(events + "--braking 0.4 " + a), braking);
  // A file named by --settings replaces the usual one.
  const auto other = File("other.ini");
  WriteText(other, "[Events]\nBraking=0\n");
  EXPECT_TRUE(
      EventFrames(events + "--settings " + test::ShellQuote(other.string()) + " " + a).empty());
  const auto missing = test::RunCommand(
      events + "--settings " + test::ShellQuote(File("none.ini").string()) + " " + a + " 2>&1");
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.out.find("none.ini"), std::string::npos) << missing.out;

  // A value that is no number keeps its default, with a warning that names the key.
  WriteText(Settings(), "[Events]\r\nBraking=strong\r\n");
  EXPECT_EQ(EventFrames(events + a + " 2>/dev/null"), braking);
  const auto warning = test::RunCommand(events + a + " 2>&1 >/dev/null");
  EXPECT_NE(warning.out.find("[Events] Braking='strong' is not a number"), std::string::npos)
      << warning.out;
  std::filesystem::remove(Settings());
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

  // The thresholds of events hold for the waypoints too: at a low braking limit from the
  // settings file, gpsbabel reads as many waypoints as events lists; an option overrides it.
  WriteText(Settings(), std::string("[Events]\nBraking=") + kLowBraking + "\n");
  for (const std::string options : {"", "--braking 0.4 "}) {
    SCOPED_TRACE(options);
    ASSERT_EQ(test::RunCommand(Cli() + " export gpx " + options +
                               test::ShellQuote(File("a.avi").string()) + " -o " +
                               test::ShellQuote(out.string()))
                  .exit_code,
              0);
    const auto listed = test::JsonLines(test::RunCommand(Cli() + " events --json " + options +
                                                         test::ShellQuote(File("a.avi").string()))
                                            .out);
    const auto read = test::RunCommand("gpsbabel -w -i gpx -f " + test::ShellQuote(out.string()) +
                                       " -o unicsv,utc=0 -F - | grep -c hard-");
    EXPECT_EQ(read.out, std::to_string(listed.size()) + "\n");
    EXPECT_EQ(listed.size() > 1, options.empty());
  }
  std::filesystem::remove(Settings());
  EXPECT_EQ(test::RunCommand(Cli() + " export csv --braking 0.2 " +
                             test::ShellQuote(File("a.avi").string()) + " 2>/dev/null")
                .exit_code,
            2);
}

}  // namespace
}  // namespace trackette
