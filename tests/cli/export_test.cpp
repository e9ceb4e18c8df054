// The recorder facts of `info --json` and the `export` command, read back by other programs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace trackette {
namespace {

// Each test gets a fresh three-second recording, made in SetUp by the CLI's own simulate command
// at 640x480 with group key 7, GPS status B and a local start of 2024-05-17 08:15:00. The tests
// then run the CLI through the shell and check what it prints or writes. info --json is parsed as
// one JSON document. The gpx and kml files are checked by xmllint and gpsbabel when both are
// installed. The csv and iq exports are checked by their header lines and row counts, and bad
// input and bad usage by exit status alone.
class CliExport : public ::testing::Test {
 protected:
  void SetUp() override {
    recording_ = dir_ / "rec.avi";
    const auto made = test::RunCommand(
        Cli() + " simulate file --seconds 3 --size 640x480 --group-key 7 --gps-status B " +
        "--start '2024-05-17 08:15:00' " + test::ShellQuote(recording_.string()) + " >/dev/null");
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a missing
    // recording.
    ASSERT_EQ(made.exit_code, 0);
  }
  static std::string Cli() { return test::ShellQuote(test::CliPath()); }
  std::string Rec() const { return test::ShellQuote(recording_.string()); }

  test::TempDir dir_;
  std::filesystem::path recording_;
};

TEST_F(CliExport, InfoJsonCarriesTheRecorderData) {
  const auto result = test::RunCommand(Cli() + " info --json " + Rec());
  ASSERT_EQ(result.exit_code, 0);
  const auto j = nlohmann::json::parse(result.out);
  ASSERT_TRUE(j["header"].is_object());
  EXPECT_EQ(j["header"]["version"], "0040");
  EXPECT_EQ(j["header"]["start"], "2024-05-17 08:15:00");
  EXPECT_EQ(j["header"]["group_key"], 7);
  EXPECT_EQ(j["header"]["fps"], 30);
  // Three seconds at 30 fps gives 90 frames.
  EXPECT_EQ(j["header"]["total_frames"], 90);
  EXPECT_EQ(j["header"]["damaged"], 0);
  // One fix per second of the recording gives three fixes; the second fix is keyed to frame 30,
  // one second in at 30 fps.
  ASSERT_EQ(j["gps"].size(), 3u);
  EXPECT_EQ(j["gps"][1]["time_key"], 30);
  EXPECT_EQ(j["gps"][1]["valid"], 1);
  EXPECT_NEAR(j["gps"][0]["lat"].get<double>(), 25.04, 0.5);
  // Samples are scaled and clamped for display.
  ASSERT_FALSE(j["gsensor"].empty());
  for (const auto& s : j["gsensor"])
    EXPECT_LE(std::abs(s["z"].get<int>()), 1024);
  // The iq list has one entry per frame, 90 in all.
  EXPECT_EQ(j["iq"].size(), 90u);
}

TEST_F(CliExport, GpxAndKmlAreReadByGpsbabel) {
  if (!test::HaveProgram("gpsbabel") || !test::HaveProgram("xmllint")) GTEST_SKIP();
  const auto info = nlohmann::json::parse(test::RunCommand(Cli() + " info --json " + Rec()).out);
  for (const char* kind : {"gpx", "kml"}) {
    const auto out = dir_ / (std::string("track.") + kind);
    // The start stamp is local time; GPX times are UTC.
    ASSERT_EQ(test::RunCommand("TZ=Asia/Taipei " + Cli() + " export " + kind + " " + Rec() +
                               " -o " + test::ShellQuote(out.string()))
                  .exit_code,
              0);
    EXPECT_EQ(test::RunCommand("xmllint --noout " + test::ShellQuote(out.string())).exit_code, 0);
    const auto csv = test::RunCommand(std::string("gpsbabel -t -i ") + kind + " -f " +
                                      test::ShellQuote(out.string()) + " -o unicsv -F -");
    ASSERT_EQ(csv.exit_code, 0) << kind;
    // Header line plus one line per fix; the first fix agrees with the recording's.
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits on newlines; on the last piece find returns npos, and substr clamps the too-large
    // length to the rest of the text.
    while (start < csv.out.size()) {
      const size_t end = csv.out.find('\n', start);
      std::string line = csv.out.substr(start, end - start);
      // Drops a carriage return in case the output uses CRLF line ends.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // Trailing blank lines are dropped so that the count measures only the header and the fixes.
    while (!lines.empty() && lines.back().empty())
      lines.pop_back();
    // One unicsv header line plus the three fixes.
    ASSERT_EQ(lines.size(), 4u) << csv.out;
    char lat[32];
    std::snprintf(lat, sizeof lat, "%.5f", info["gps"][0]["lat"].get<double>());
    // For a latitude of 25.041234 the text is "25.04123", and its first seven characters "25.0412"
    // must appear in the first fix line; this leaves room for gpsbabel to round the last digits
    // differently.
    EXPECT_NE(lines[1].find(std::string(lat).substr(0, 7)), std::string::npos) << lines[1];
    if (std::string(kind) == "gpx") {
      EXPECT_NE(csv.out.find("2024/05/17,00:15:00"), std::string::npos) << csv.out;
      EXPECT_NE(test::ReadFileText(out).find("2024-05-17T00:15:00Z"), std::string::npos);
    }
  }
}

TEST_F(CliExport, CsvExports) {
  const auto gs = test::RunCommand(Cli() + " export csv " + Rec());
  ASSERT_EQ(gs.exit_code, 0);
  // rfind(prefix, 0) == 0 is a starts-with test.
  EXPECT_EQ(gs.out.rfind("key,x,y,z\n", 0), 0u);
  const auto iq = test::RunCommand(Cli() + " export iq " + Rec());
  ASSERT_EQ(iq.exit_code, 0);
  EXPECT_EQ(iq.out.rfind("video_idx,IQEvRank,IQGlobeGain,IQRealRawY,IQNightVisionRealRawY,IQgB,"
                         "IQgG,IQgR,Reserve1,Reserve2\n0,",
                         0),
            0u);
  // The header plus one row per frame gives 91 newlines.
  EXPECT_EQ(std::count(iq.out.begin(), iq.out.end(), '\n'), 91);
}

TEST_F(CliExport, UnreadableInputAndBadUsage) {
  // 100 bytes of one repeated value, which is not a recording.
  test::WriteFileBytes(dir_ / "junk.avi", std::vector<uint8_t>(100, 0x55));
  // Unreadable input gives status 1, while the usage errors below give 2.
  EXPECT_EQ(test::RunCommand(Cli() + " export gpx " +
                             test::ShellQuote((dir_ / "junk.avi").string()) + " 2>/dev/null")
                .exit_code,
            1);
  EXPECT_EQ(test::RunCommand(Cli() + " export svg " + Rec() + " 2>/dev/null").exit_code, 2);
  // export takes a single input, so two recordings count as bad usage.
  EXPECT_EQ(
      test::RunCommand(Cli() + " export csv " + Rec() + " " + Rec() + " 2>/dev/null").exit_code, 2);
}

}  // namespace
}  // namespace trackette
