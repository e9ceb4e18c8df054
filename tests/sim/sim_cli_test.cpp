// trackette-cli simulate file: options reach the recording; bad options leave no file behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/sim_test_util.h"

namespace trackette {
namespace {

TEST(SimulateCommand, OptionsReachTheRecording) {
  test::TempDir dir;
  const auto out = dir / "cli.avi";
  const test::CommandResult r = test::RunCommand(
      test::ShellQuote(test::CliPath()) +
      " simulate file --size 720x240 --fps 15 --seconds 2 --sample-rate 8080 --gps-status C"
      " --start '2023-01-02 03:04:05' --group-key 7 --gsensor-levels 1,2,3 --seed 9"
      " --user-data 1:10 --resolution-code 5 --header-size 30 " +
      test::ShellQuote(out.string()));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // 15 fps for 2 seconds gives the 30 frames the command reports.
  EXPECT_NE(r.out.find("30 frames"), std::string::npos) << r.out;
  const auto f = test::ReadFileBytes(out);
  ASSERT_GT(f.size(), 512u);
  // AVI main header fields: total frames at 48, width at 64, height at 68.
  EXPECT_EQ(LoadLE32(&f[48]), 30u);
  EXPECT_EQ(LoadLE32(&f[64]), 720u);
  EXPECT_EQ(LoadLE32(&f[68]), 240u);
  // Low byte of the video stream header's rate.
  EXPECT_EQ(f[132], 15);
  // The start time as year minus 2000, month, day, hour, minute and second, then the three
  // G-sensor levels and the group key.
  EXPECT_EQ(std::vector<uint8_t>(&f[310], &f[316]), (std::vector<uint8_t>{23, 1, 2, 3, 4, 5}));
  EXPECT_EQ(std::vector<uint8_t>(&f[317], &f[320]), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(f[321], 7);
  EXPECT_EQ(LoadLE32(&f[0x1B0 + 8 + 4]), 8080u);  // audio strf: samples per second
  const auto chunks = test::AppendedChunks(f);
  const auto* kvh1 = test::FindChunk(chunks, "kvh1");
  ASSERT_NE(kvh1, nullptr);
  // --header-size 30 sets the kvh1 chunk size; byte 15 from its offset holds the resolution code
  // 5.
  EXPECT_EQ(kvh1->size, 30u);
  EXPECT_EQ(f[kvh1->offset + 15], 5);
  const auto* gps1 = test::FindChunk(chunks, "gps1");
  ASSERT_NE(gps1, nullptr);
  EXPECT_EQ(f[gps1->offset + 2], 'C');
  const std::string bytes(f.begin(), f.end());
  // Six bytes are searched so the zero byte is part of the pattern: the tag, then the length 10
  // from --user-data 1:10 as a little-endian 16-bit value.
  EXPECT_EQ(bytes.find("USR1\x0a\x00", 0, 6) != std::string::npos, true);
}

TEST(SimulateCommand, BadArgumentsFailWithoutAFile) {
  const struct {
    const char* args;
    int status;
  } cases[] = {
      {"--fps abc", 2},      {"--size 12", 2},      {"--seconds -1", 2},
      {"--bogus", 2},        {"--user-data x", 2},  {"--start 2023-13-01", 2},
      {"--gps-status Q", 1}, {"--size 641x480", 1}, {"--fps 0", 1},
  };
  test::TempDir dir;
  const auto out = dir / "bad.avi";
  for (const auto& c : cases) {
    const test::CommandResult r =
        test::RunCommand(test::ShellQuote(test::CliPath()) + " simulate file " + c.args + " " +
                         test::ShellQuote(out.string()) + " 2>/dev/null");
    // The table expects 2 where the option text fails to parse and 1 where it parses but the
    // simulator refuses it; either way no file may be left behind.
    EXPECT_EQ(r.exit_code, c.status) << c.args;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
  }
  // No output path, then an unknown simulate target: both exit with 2.
  EXPECT_EQ(
      test::RunCommand(test::ShellQuote(test::CliPath()) + " simulate file 2>/dev/null").exit_code,
      2);
  EXPECT_EQ(test::RunCommand(test::ShellQuote(test::CliPath()) + " simulate tape x 2>/dev/null")
                .exit_code,
            2);
}

}  // namespace
}  // namespace trackette
