// KML export: the fixes as coordinates, the document as XML and as a track other programs read,
// and the job over the player's list of PC recordings and over the card's GPS log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/kv.h"
#include "jobs/job_fixture.h"
#include "jobs/job_records.h"
#include "jobs/kml_writer.h"
#include "platform/sound_device.h"
#include "sim/sim_test_util.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;

// Builds a GpsRecord from a status and each coordinate as whole part, fraction and number of
// fraction digits.
GpsRecord Fix(char status, uint16_t lat, uint16_t lat_f, uint8_t lat_n, char ns, uint16_t lon,
              uint16_t lon_f, uint8_t lon_n, char ew) {
  GpsRecord r{};
  r.status = status;
  r.lat_whole = lat;
  r.lat_fraction = lat_f;
  r.lat_digits = lat_n;
  r.lat_hemisphere = ns;
  r.lon_whole = lon;
  r.lon_fraction = lon_f;
  r.lon_digits = lon_n;
  r.lon_hemisphere = ew;
  return r;
}

TEST(KmlPoint, FixesBecomeDecimalDegrees) {
  struct Case {
    GpsRecord fix;
    bool valid;
    const char* line;  // as written, longitude first
  };
  // Status A and C read whole.fraction as degrees and minutes, status B as decimal degrees; S and
  // W turn negative; V and a zero status give no point.
  const Case cases[] = {
      // 31 degrees 27.1234 minutes south.
      {Fix('A', 3127, 1234, 4, 'S', 15112, 5000, 4, 'E'), true, "151.208333,-31.452057,30"},
      {Fix('B', 33, 8688, 4, 'S', 151, 2093, 4, 'E'), true, "151.209300,-33.868800,30"},
      {Fix('C', 4042, 9000, 4, 'N', 7400, 600, 3, 'W'), true, "-74.010000,40.715000,30"},
      {Fix('B', 40, 7, 1, 'N', 74, 25, 2, 'W'), true, "-74.250000,40.700000,30"},
      {Fix('V', 3127, 1234, 4, 'S', 15112, 5000, 4, 'E'), false, ""},
      {Fix(0, 0, 0, 0, 0, 0, 0, 0, 0), false, ""},
  };
  for (const Case& c : cases) {
    const auto p = KmlPointOf(c.fix);
    ASSERT_EQ(p.has_value(), c.valid) << c.line;
    if (!p) continue;
    char line[64];
    std::snprintf(line, sizeof line, "%f,%f,30", p->longitude, p->latitude);
    EXPECT_STREQ(line, c.line);
  }
  // The latitude itself agrees to 1e-12, beyond the six printed decimals.
  EXPECT_NEAR(KmlPointOf(cases[0].fix)->latitude, -(31 + 27.1234 / 60), 1e-12);
}

class KmlJob : public testing::Test {
 protected:
  void SetUp() override {
    // Points XDG_STATE_HOME at the temporary directory so nothing the player keeps under it lands
    // outside.
    setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    fs::create_directories(dir / "rec");
    fs::create_directories(dir / "out");
    // Two groups of PC recordings ten minutes apart.
    for (int i = 0; i < 3; ++i) {
      sim::SimOptions o = test::SmallOptions();
      // Recordings 0 and 1 share group key 1; recording 2 has key 2 and a later start.
      o.group_key = i < 2 ? 1 : 2;
      // 08:15:00 and 08:15:02, then 08:30:00.
      o.start = i < 2 ? DateTimeStamp{24, 5, 17, 8, 15, static_cast<uint8_t>(2 * i)}
                      : DateTimeStamp{24, 5, 17, 8, 30, 0};
      o.seed = static_cast<uint64_t>(i + 1);
      // Recording 1 carries status B, so its coordinates go through the decimal-degree form.
      o.gps_status = i == 1 ? 'B' : 'A';
      sim::SimRecording rec;
      test::WriteRecording(dir, o, &rec, "rec/r" + std::to_string(i) + ".avi");
      for (const GpsRecord& g : rec.gps) {
        // The expected points, by group key in recording order, kept only for GPS records that
        // yield a point.
        if (KmlPointOf(g)) fixes[o.group_key].push_back(*KmlPointOf(g));
      }
    }
    facade = kv::CreatePlayer();
    kv::SetNotifyWindow(facade, &sink, 0);
    kv::SetSoundDevice(facade, std::make_unique<NullSoundDevice>());
    player = kv::GetMediaPlayer(facade);
    kv::SetSource(facade, (dir / "rec").string());
    kv::SetSourceType(player, kSourcePcFiles);
    // All three recordings must list for the groups below to exist.
    ASSERT_EQ(kv::LoadFileList(player, (dir / "rec").string()), 3);
  }
  void TearDown() override {
    kv::ReleaseMediaPlayer(player);
    kv::DestroyPlayer(facade);
  }
  std::vector<Message> Run(std::vector<JobRecord>& records) {
    // Closes any earlier job before starting; StartKmlJob returns nonzero when the job has begun.
    kv::CloseJob(facade);
    EXPECT_NE(kv::StartKmlJob(records.data(), static_cast<int32_t>(records.size()), 0), 0);
    std::vector<Message> out;
    // Messages are taken until the context is no longer busy.
    for (;;) {
      if (auto m = sink.TakeFor(std::chrono::milliseconds(20))) {
        out.push_back(*m);
      } else if (!facade->JobContext().Busy()) {
        return out;
      }
    }
  }

  test::TempDir dir;
  std::map<int, std::vector<KmlPoint>> fixes;  // by group key
  QueueMessageSink sink;
  KVCtrl* facade = nullptr;
  MediaPlayCtrl* player = nullptr;
};

// The coordinates of a KML file as gpsbabel reads them.
std::vector<std::pair<double, double>> ReadTrack(const fs::path& kml) {
  const auto r = test::RunCommand("gpsbabel -t -i kml -f " + test::ShellQuote(kml.string()) +
                                  " -o unicsv -F - 2>/dev/null");
  std::vector<std::pair<double, double>> out;
  std::istringstream in(r.out);
  std::string line;
  // Each row after the names is a point number, latitude and longitude, kept as a
  // latitude-longitude pair.
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    double a = 0;
    double b = 0;
    int no = 0;
    if (std::sscanf(line.c_str(), "%d,%lf,%lf", &no, &a, &b) == 3) out.emplace_back(a, b);
  }
  return out;
}

TEST_F(KmlJob, OneWellFormedTrackPerGroupThatOtherProgramsRead) {
  const auto groups = GroupRecordingList(player->Entries());
  // Keys 1 and 2 give two groups.
  ASSERT_EQ(groups.size(), 2u);
  // The name A&B must come out escaped as A&amp;B in both name and description.
  std::vector<JobRecord> records = {MakeJobRecord(groups[0], (dir / "out/one").string(), "A&B"),
                                    MakeJobRecord(groups[1], (dir / "out/two").string())};
  // One progress message at the start and one per group, then the end.
  EXPECT_EQ(test::Numbers(Run(records)), (std::vector<uint32_t>{kMsgJobProgress, kMsgJobProgress,
                                                                kMsgJobProgress, kMsgJobFinished}));
  const std::string text = test::ReadFileText(dir / "out/one.kml");
  // The XML declaration opens the file at offset 0 and lines end in CR LF.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns='", 0), 0u);
  EXPECT_NE(text.find("<name>A&amp;B</name>\r\n<description>A&amp;B</description>"),
            std::string::npos);
  EXPECT_TRUE(
      text.ends_with("</coordinates>\r\n</LineString>\r\n</Placemark>\r\n</Folder>\r\n"
                     "</Document>\r\n</kml>\r\n"));
  if (test::HaveProgram("xmllint")) {
    EXPECT_EQ(
        test::RunCommand("xmllint --noout " + test::ShellQuote((dir / "out/one.kml").string()) +
                         " " + test::ShellQuote((dir / "out/two.kml").string()))
            .exit_code,
        0);
  }
  // The XML check has already run; only the track comparison needs gpsbabel.
  if (!test::HaveProgram("gpsbabel")) GTEST_SKIP() << "gpsbabel missing";
  const std::map<int, fs::path> files = {{1, dir / "out/one.kml"}, {2, dir / "out/two.kml"}};
  for (const auto& [key, file] : files) {
    SCOPED_TRACE(file.string());
    const auto track = ReadTrack(file);
    // Every point written is read back, in order and within 1e-6 degrees.
    ASSERT_EQ(track.size(), fixes[key].size());
    ASSERT_FALSE(track.empty());
    for (size_t i = 0; i < track.size(); ++i) {
      EXPECT_NEAR(track[i].first, fixes[key][i].latitude, 1e-6);
      EXPECT_NEAR(track[i].second, fixes[key][i].longitude, 1e-6);
    }
  }
}

TEST_F(KmlJob, AFileThatCannotBeCreatedIsReportedAndTheNextIsWritten) {
  const auto groups = GroupRecordingList(player->Entries());
  // The first group's folder does not exist, so its file cannot be created.
  std::vector<JobRecord> records = {MakeJobRecord(groups[0], (dir / "missing-folder/one").string()),
                                    MakeJobRecord(groups[1], (dir / "out/two").string())};
  const auto messages = Run(records);
  EXPECT_EQ(test::Numbers(messages),
            (std::vector<uint32_t>{kMsgJobProgress, kMsgNotice, kMsgJobProgress, kMsgJobProgress,
                                   kMsgJobFinished}));
  // The notice carries 353 in lparam; the job goes on to the second group, and the missing folder
  // is not created.
  EXPECT_EQ(messages[1].lparam, 353);
  EXPECT_TRUE(fs::exists(dir / "out/two.kml"));
  EXPECT_FALSE(fs::exists(dir / "missing-folder"));
}

TEST_F(KmlJob, AJobStartedRightAfterAnotherWorksOnItsOwnRecords) {
  const auto groups = GroupRecordingList(player->Entries());
  std::vector<JobRecord> first = {MakeJobRecord(groups[0], (dir / "out/first").string())};
  Run(first);
  // No CloseJob in between: the finished job's thread is still held.
  std::vector<JobRecord> second = {MakeJobRecord(groups[1], (dir / "out/second").string())};
  // Starting again while the finished job's thread is still held must run the second job's own
  // records.
  ASSERT_NE(kv::StartKmlJob(second.data(), 1, 0), 0);
  // Waits for the second job, discarding its messages.
  while (facade->JobContext().Busy())
    sink.TakeFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(fs::exists(dir / "out/second.kml"));
}

TEST_F(KmlJob, WithoutAPlayerTheJobFails) {
  // With no media player left, the job has no list to read.
  kv::ReleaseMediaPlayer(player);
  player = nullptr;
  JobRecord record =
      MakeJobRecord(RecordingGroup{0, 1, 0, false, false, 1}, (dir / "out/x").string());
  // StartJob still returns nonzero; the failure arrives as a message, not as the return value.
  ASSERT_NE(facade->StartJob(&record, 1, AVI_EVENT_KML_BY_GROUP, 0), 0);
  std::vector<Message> out;
  // Also waits for at least one message, so a job that ends before its message is taken is still
  // seen.
  while (facade->JobContext().Busy() || out.empty()) {
    if (auto m = sink.TakeFor(std::chrono::milliseconds(20))) out.push_back(*m);
  }
  EXPECT_EQ(test::Numbers(out), (std::vector<uint32_t>{kMsgJobFailed}));
}

}  // namespace
}  // namespace trackette
