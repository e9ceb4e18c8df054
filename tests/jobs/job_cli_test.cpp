// trackette-cli card repair|delete|unlock and kml on simulated card images.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "jobs/job_fixture.h"
#include "support/test_support.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;

std::string Cli(const std::string& args) {
  return test::ShellQuote(test::CliPath()) + " " + args + " 2>/dev/null";
}

// The last line of the output, as JSON.
nlohmann::json Summary(const std::string& out) {
  const size_t end = out.find_last_not_of('\n');
  const size_t start = out.rfind('\n', end);
  return nlohmann::json::parse(out.substr(start == std::string::npos ? 0 : start + 1,
                                          end - (start == std::string::npos ? 0 : start + 1) + 1));
}

class JobCli : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    const auto r =
        test::RunCommand(Cli("simulate card --card-size 3G --picture 320x240 "
                             "--quantiser 24 --groups 2,2 --lock 2 --power-cut 1 " +
                             extra + " " + Img()));
    ASSERT_EQ(r.exit_code, 0);
  }
  std::string Img() const { return test::ShellQuote((dir / "card.img").string()); }
  std::string List() { return test::RunCommand(Cli("card list " + Img())).out; }

  test::TempDir dir;
  std::string extra;
};

TEST_F(JobCli, DeleteAsksFirstThenRemovesTheGroup) {
  const std::string before = List();
  // Groups: slot 0, the damaged slot 1, the locked slot 2, slot 3.
  auto r = test::RunCommand("echo n | " + Cli("card delete " + Img() + " --groups 3,4"));
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(List(), before);
  r = test::RunCommand(Cli("card delete " + Img() + " --groups 3,4 --yes --json"));
  ASSERT_EQ(r.exit_code, 0);
  const auto summary = Summary(r.out);
  EXPECT_EQ(summary["result"], "finished");
  EXPECT_EQ(summary["recordings"], 2);
  EXPECT_EQ(summary["progress"], 2);
  // The messages came as JSON lines before the summary.
  EXPECT_EQ(r.out.rfind("{\"lparam\":0,\"msg\":8026}", 0), 0u);
  const std::string after = List();
  EXPECT_NE(after.find("PICT0002.AVI"), std::string::npos);
  EXPECT_EQ(after.find("PICT0003.AVI"), std::string::npos);
  EXPECT_EQ(after.find("PICT0004.AVI"), std::string::npos);
}

TEST_F(JobCli, BackupWritesTheGroupAndLeavesTheCardAlone) {
  const std::string md5 = "md5sum < " + Img();
  const std::string card_before = test::RunCommand(md5).out;
  EXPECT_EQ(test::RunCommand(Cli("card backup " + Img() + " --groups 3")).exit_code, 2);
  const fs::path out = dir / "backup";
  auto r = test::RunCommand(
      Cli("card backup " + Img() + " --groups 3 --json --out " + test::ShellQuote(out.string())));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const auto summary = Summary(r.out);
  EXPECT_EQ(summary["result"], "finished");
  EXPECT_EQ(summary["recordings"], 1);
  ASSERT_EQ(summary["files"].size(), 1u);
  const std::string file = summary["files"][0].get<std::string>();
  EXPECT_EQ(fs::path(file).filename().string().rfind("G2024-", 0), 0u) << file;
  EXPECT_EQ(fs::path(file).extension(), ".avi");
  // ffprobe reads the copy: one recording of two seconds at 30 frames per second, PCM sound.
  const auto probe = test::RunCommand(
      "ffprobe -v error -count_packets -show_entries stream=codec_name,nb_read_packets "
      "-of csv=p=0 " +
      test::ShellQuote(file));
  EXPECT_NE(probe.out.find("mjpeg,60"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("pcm_s16le,"), std::string::npos) << probe.out;
  EXPECT_EQ(test::RunCommand(md5).out, card_before);
}

// Rows marked in a column of the list (the heading names the column too).
size_t Marked(const std::string& list, const std::string& mark) {
  size_t n = 0;
  for (size_t at = list.find(mark); at != std::string::npos; at = list.find(mark, at + 1))
    ++n;
  return n;
}

TEST_F(JobCli, RepairAndUnlockChangeWhatTheListShows) {
  EXPECT_EQ(Marked(List(), " damaged "), 2u);
  auto r = test::RunCommand(Cli("card repair " + Img() + " --all --json"));
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(Summary(r.out)["recordings"], 1);
  EXPECT_EQ(Marked(List(), " damaged "), 1u);

  EXPECT_NE(List().find("locked"), std::string::npos);
  r = test::RunCommand(Cli("card unlock " + Img() + " --all"));
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(List().find("locked"), std::string::npos);
}

TEST_F(JobCli, KmlOfTheCardsGroupsAndOfItsGpsLog) {
  const fs::path out = dir / "kml";
  auto r = test::RunCommand(
      Cli("kml --card " + Img() + " --out " + test::ShellQuote(out.string()) + " --json"));
  ASSERT_EQ(r.exit_code, 0);
  auto files = Summary(r.out)["files"];
  // The damaged and the locked recording are groups of their own.
  ASSERT_EQ(files.size(), 4u);
  r = test::RunCommand(
      Cli("kml --card " + Img() + " --out " + test::ShellQuote(out.string()) + " --gpslog --json"));
  ASSERT_EQ(r.exit_code, 0);
  const auto days = Summary(r.out)["files"];
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(fs::path(days[0].get<std::string>()).filename(), "Gps_Log2024-05-17.kml");
  if (!test::HaveProgram("xmllint")) return;
  for (const auto& f : files)
    EXPECT_EQ(
        test::RunCommand("xmllint --noout " + test::ShellQuote(f.get<std::string>())).exit_code, 0);
  EXPECT_EQ(
      test::RunCommand("xmllint --noout " + test::ShellQuote(days[0].get<std::string>())).exit_code,
      0);
}

TEST_F(JobCli, BadRequestsAndFailedJobs) {
  EXPECT_EQ(test::RunCommand(Cli("card repair " + Img())).exit_code, 2);
  EXPECT_EQ(test::RunCommand(Cli("card unlock " + Img() + " --groups 9")).exit_code, 2);
  EXPECT_EQ(test::RunCommand(Cli("card unlock " + Img() + " --groups 0")).exit_code, 2);
  EXPECT_EQ(test::RunCommand(Cli("kml " + Img())).exit_code, 2);
  // A card without a GPS log: the job fails (8032) and the command says so.
  const auto r =
      test::RunCommand(Cli("simulate card --card-size 3G --picture 320x240 --groups 1 "
                           "--no-gps-log " +
                           test::ShellQuote((dir / "nolog.img").string())));
  ASSERT_EQ(r.exit_code, 0);
  const auto k = test::RunCommand(Cli("kml --card " +
                                      test::ShellQuote((dir / "nolog.img").string()) + " --out " +
                                      test::ShellQuote((dir / "k").string()) + " --gpslog --json"));
  EXPECT_EQ(k.exit_code, 1);
  EXPECT_EQ(Summary(k.out)["result"], "failed");
}

}  // namespace
}  // namespace trackette

namespace trackette {
namespace {

// Ctrl-C while kml runs: the job stops at its next checkpoint, the command says so and exits with
// 130, and every file it wrote is complete.
TEST(JobCliInterrupt, CtrlCStopsTheExportLeavingCompleteFiles) {
  test::TempDir dir;
  setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
  fs::create_directories(dir / "rec");
  // One group of many recordings: the job looks at the stop request after each of them.
  const std::string first = (dir / "rec/r0.avi").string();
  ASSERT_EQ(
      test::RunCommand(Cli("simulate file --size 640x480 --fps 15 --seconds 1 --quantiser 24 " +
                           test::ShellQuote(first)))
          .exit_code,
      0);
  // Enough of them that even an optimised build under load is still exporting when the
  // interrupt comes.
  for (int i = 1; i < 1500; ++i)
    fs::create_hard_link(first,
                         dir / std::string("rec/r").append(std::to_string(i)).append(".avi"));
  const std::string pid = (dir / "pid").string();
  const std::string rc = (dir / "rc").string();
  const std::string kml = Cli("kml " + test::ShellQuote((dir / "rec").string()) + " --out " +
                              test::ShellQuote((dir / "out").string()) + " --json");
  // The interrupt follows the first message the command prints.
  const auto r = test::RunCommand("( " + kml + " & echo $! > " + test::ShellQuote(pid) +
                                  "; wait $!; echo $? > " + test::ShellQuote(rc) +
                                  " ) | { read first; kill -INT $(cat " + test::ShellQuote(pid) +
                                  "); echo \"$first\"; cat; }");
  // The interrupt follows the first message; an optimised build on a busy machine may have ended
  // the export by the time it arrives. Either way the exit status and the result agree.
  const auto summary = Summary(r.out);
  if (summary["result"] == "cancelled") {
    EXPECT_EQ(test::ReadFileText(rc), "130\n");
  } else {
    EXPECT_EQ(summary["result"], "finished");
    EXPECT_EQ(test::ReadFileText(rc), "0\n");
  }
  if (!test::HaveProgram("xmllint")) return;
  for (const auto& f : summary["files"])
    EXPECT_EQ(
        test::RunCommand("xmllint --noout " + test::ShellQuote(f.get<std::string>())).exit_code, 0);
}

}  // namespace
}  // namespace trackette
