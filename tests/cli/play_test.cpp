// trackette-cli play over simulated recordings: the engine messages in order, the GPS of each
// shown frame against the recordings' own fixes, the summary and the usage errors.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "format/recording_model.h"
#include "sim/sim_recording.h"
#include "support/json_lines.h"
#include "support/test_support.h"

namespace trackette {
namespace {

using test::JsonLines;

// The fix in force at a frame: the last one whose key is not past it.
const _GpsValEntry* FixAt(const std::vector<_GpsValEntry>& fixes, uint32_t frame) {
  const _GpsValEntry* in_force = nullptr;
  for (const auto& f : fixes) {
    if (f.time_key <= frame) in_force = &f;
  }
  return in_force;
}

TEST(CliPlay, MessagesOfAListInOrderWithTheFixOfEachShownFrame) {
  test::TempDir dir;
  test::TempDir state;
  std::vector<std::vector<_GpsValEntry>> fixes;
  const char* names[] = {"a.avi", "b.avi"};
  for (int i = 0; i < 2; ++i) {
    sim::SimOptions o;
    o.width = 640;
    o.height = 480;
    o.seconds = 2;
    o.quantiser = 20;
    o.seed = static_cast<uint64_t>(7 + i);
    o.start = {24, 5, 17, 8, static_cast<uint8_t>(15 + i), 0};
    o.gps_status = i == 0 ? 'A' : 'C';
    if (i == 0) o.user_data = {{1, 12}};
    sim::SimRecording rec;
    std::string error;
    ASSERT_TRUE(sim::WriteSimRecording(o, dir / names[i], &rec, &error)) << error;
    fixes.push_back(DecodeGps(rec.gps.data(), rec.gps.size() * sizeof(GpsRecord)));
  }

  const auto r = test::RunCommand("XDG_STATE_HOME=" + test::ShellQuote(state.path().string()) +
                                  " " + test::ShellQuote(test::CliPath()) + " play --json " +
                                  test::ShellQuote(dir.path().string()));
  ASSERT_EQ(r.exit_code, 0);
  const auto lines = JsonLines(r.out);
  ASSERT_GE(lines.size(), 2u);
  ASSERT_TRUE(lines.back().contains("summary"));

  int recording = 0;
  int user_data = 0;
  int gps_messages = 0;
  int64_t last_position = -1;
  std::vector<int> sequence;  // the messages that frame a recording
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto& m = lines[i];
    const int msg = m["msg"];
    if (msg == 8027) {
      EXPECT_EQ(m["lparam"], 1);
      recording = 1;
    }
    if (msg == 8038 || msg == 8039 || msg == 8027 || msg == 8024 || msg == 8045) {
      sequence.push_back(msg);
    }
    if (msg == 8037) last_position = m["lparam"];
    if (msg == 8045) {
      ++user_data;
      EXPECT_EQ(recording, 0);
      EXPECT_EQ(m["length"], 12);
      // The block comes with the second second's sound, well into the recording; sound goes out
      // ahead of its pictures and, on a loaded machine, after skipped frames, so the picture
      // then shown is not an exact frame.
      EXPECT_GE(last_position, 15);
    }
    if (msg == 8031) {
      ++gps_messages;
      const uint32_t frame = m["frame"];
      EXPECT_EQ(frame, last_position) << "8031 follows the 8037 of its frame";
      const _GpsValEntry* fix = FixAt(fixes[static_cast<size_t>(recording)], frame);
      ASSERT_NE(fix, nullptr);
      ASSERT_EQ(m["valid"], 1);
      EXPECT_NEAR(m["latitude"].get<double>(), fix->latitude, 1e-9);
      EXPECT_NEAR(m["longitude"].get<double>(), fix->longitude, 1e-9);
      EXPECT_NEAR(m["speed_kmh"].get<double>(), fix->speed, 1e-9);
    }
  }
  EXPECT_EQ(sequence, (std::vector<int>{8038, 8039, 8045, 8038, 8039, 8027, 8024}));
  EXPECT_EQ(user_data, 1);

  const auto& summary = lines.back()["summary"];
  EXPECT_EQ(summary["recordings"], 2);
  int shown = 0;
  for (const auto& rec : summary["per_recording"]) {
    EXPECT_EQ(rec["shown"].get<int>() + rec["skipped"].get<int>(), 60);
    shown += rec["shown"].get<int>();
  }
  EXPECT_EQ(summary["frames_shown"], shown);
  EXPECT_GE(gps_messages, shown);  // one per frame shown (still frames included)
  EXPECT_NEAR(summary["media_seconds"].get<double>(), 4.0, 0.01);
}

TEST(CliPlay, UsageErrorsAndEmptySources) {
  test::TempDir dir;
  const std::string cli = "XDG_STATE_HOME=" + test::ShellQuote(dir.path().string()) + " " +
                          test::ShellQuote(test::CliPath());
  EXPECT_EQ(test::RunCommand(cli + " play").exit_code, 2);
  EXPECT_EQ(test::RunCommand(cli + " play --speed 9 x.avi").exit_code, 2);
  EXPECT_EQ(test::RunCommand(cli + " play --bogus x.avi").exit_code, 2);
  std::filesystem::create_directory(dir / "empty");
  EXPECT_EQ(test::RunCommand(cli + " play " + test::ShellQuote((dir / "empty").string())).exit_code,
            1);
}

}  // namespace
}  // namespace trackette

namespace trackette {
namespace {

TEST(CliPlay, PlaysACardImage) {
  test::TempDir dir;
  const std::string env = "XDG_STATE_HOME=" + test::ShellQuote(dir.path().string()) + " ";
  const std::string cli = test::ShellQuote(test::CliPath());
  const auto image = test::ShellQuote((dir / "card.img").string());
  ASSERT_EQ(test::RunCommand(cli + " simulate card --seconds 1 --picture 640x480 " + image +
                             " > /dev/null")
                .exit_code,
            0);
  // One-second recordings and four seconds of play: the list moves on even on a loaded machine.
  const auto r = test::RunCommand(env + cli + " play --json --seconds 4 --card " + image);
  ASSERT_EQ(r.exit_code, 0);
  int frame_counts = 0;
  int gps = 0;
  std::istringstream lines(r.out);
  std::string line;
  nlohmann::json last;
  while (std::getline(lines, line)) {
    last = nlohmann::json::parse(line);
    if (last.contains("msg") && last["msg"] == 8038) ++frame_counts;
    if (last.contains("msg") && last["msg"] == 8031 && last["valid"] == 1) ++gps;
  }
  EXPECT_GE(frame_counts, 2);  // the first recording and the next one
  EXPECT_GT(gps, 30);          // fixes beyond the first recording's 30 frames
  ASSERT_TRUE(last.contains("summary"));
  EXPECT_GE(last["summary"]["recordings"].get<int>(), 2);
  EXPECT_EQ(last["summary"]["per_recording"][0]["path"].get<std::string>().substr(0, 8),
            "PICT0001");
}

}  // namespace
}  // namespace trackette

namespace trackette {
namespace {

// Without --json or --messages a person reads one line per second of media: the recording's
// place in the list, its name with the dot, the recorder's date and time of that second (checked
// against `card list`), the place in the recording and the car's speed.
TEST(CliPlay, PrintsALinePerSecondOfMediaForAPerson) {
  test::TempDir dir;
  const std::string env = "XDG_STATE_HOME=" + test::ShellQuote(dir.path().string()) + " ";
  const std::string cli = test::ShellQuote(test::CliPath());
  const auto image = test::ShellQuote((dir / "card.img").string());
  ASSERT_EQ(test::RunCommand(cli + " simulate card --seconds 2 --picture 320x240 --groups 2 " +
                             image + " > /dev/null")
                .exit_code,
            0);
  const auto listed = test::RunCommand(cli + " card list --json " + image);
  ASSERT_EQ(listed.exit_code, 0);
  const auto list = nlohmann::json::parse(listed.out);
  ASSERT_EQ(list.size(), 2u);

  const auto r = test::RunCommand(env + cli + " play --card " + image);
  ASSERT_EQ(r.exit_code, 0);
  std::istringstream lines(r.out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "playing 2 recordings, 0:04 of video, at 1x");
  const std::regex second_line(
      R"(\[(\d)/2\] (\S+)  (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)  0:0(\d) of 0:02  (\d+ km/h|no GPS fix)  playing 1x)");
  const std::regex numbered(R"(^80\d\d( |$))");
  std::vector<std::pair<int, int>> seconds;  // (recording, second) in the order printed
  bool ended = false;
  while (std::getline(lines, line)) {
    EXPECT_FALSE(std::regex_search(line, numbered)) << line;
    std::smatch m;
    if (std::regex_match(line, m, second_line)) {
      const int recording = std::stoi(m[1]) - 1;
      const int second = std::stoi(m[4]);
      seconds.emplace_back(recording, second);
      const auto& entry = list[static_cast<size_t>(recording)];
      EXPECT_EQ(m[2].str(), entry["name"].get<std::string>());
      // Recordings start on whole seconds: the stamp is the start plus the second.
      std::tm start{};
      ASSERT_NE(strptime(entry["start"].get<std::string>().c_str(), "%Y-%m-%d %H:%M:%S", &start),
                nullptr);
      start.tm_sec += second;
      start.tm_isdst = -1;
      const std::time_t t = std::mktime(&start);
      char expected[32];
      std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
      EXPECT_EQ(m[3].str(), expected);
    } else if (line == "end of the list") {
      ended = true;
    }
  }
  EXPECT_TRUE(ended);
  // Each second of each recording once, in order.
  EXPECT_EQ(seconds, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));

  // --messages prints the numbered engine messages instead.
  const auto messages =
      test::RunCommand(env + cli + " play --messages --seconds 1 --card " + image);
  ASSERT_EQ(messages.exit_code, 0);
  EXPECT_NE(messages.out.find("\n8037 position="), std::string::npos);
  EXPECT_EQ(messages.out.find("[1/2]"), std::string::npos);
}

}  // namespace
}  // namespace trackette
