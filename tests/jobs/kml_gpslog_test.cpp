// The KML export of the card's GPS log on a simulated card whose log header was made to hurt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "card/gps_log.h"
#include "jobs/backup_fixture.h"
#include "jobs/group_jobs.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;

// The points of a KML file: the lines between <coordinates> and </coordinates>.
size_t PointsIn(const fs::path& kml) {
  const std::string text = test::ReadFileText(kml);
  const size_t from = text.find("<coordinates>");
  const size_t to = text.find("</coordinates>");
  if (from == std::string::npos || to == std::string::npos || to < from) return 0;
  size_t lines = 0;
  for (size_t at = from; at < to; ++at)
    lines += text[at] == '\n' ? 1 : 0;
  return lines - 1;  // the line of <coordinates> itself
}

class KmlGpsLogJob : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::SimCardScenario sc;
    sc.base = test::TinyOptions(4, 2);
    sc.groups = {2, 1};
    ASSERT_TRUE(test::MakeCard(m_dir, sc, &m_card));
    // MakeCard leaves the log out; this card carries one.
    m_card.options.gps_log = true;
    std::string error;
    ASSERT_TRUE(sim::WriteSimCard(m_card.options, m_card.image, &m_card.result, &error)) << error;
    ASSERT_GE(m_card.result.gps_log_slot, 0);
    m_log = m_card.FileStart(static_cast<uint32_t>(m_card.result.gps_log_slot));
  }

  // Runs the export into a folder of its own; the one day file it writes.
  fs::path Export(const std::string& folder, uint64_t* bytes_read) {
    test::CardJobEnv env;
    EXPECT_TRUE(env.Load(m_card.image, m_card.result.data_region));
    fs::create_directories(m_dir / folder);
    JobRecord record = test::GroupRecord(0, 0, (m_dir / folder / "").string());
    EXPECT_TRUE(KMLByGpsLog(env, static_cast<int64_t>(m_log), &record, 1));
    *bytes_read = env.Card().bytes_read.load();
    fs::path day;
    for (const auto& e : fs::directory_iterator(m_dir / folder)) {
      EXPECT_TRUE(day.empty()) << "more than one day file";
      day = e.path();
    }
    return day;
  }

  test::TempDir m_dir;
  test::SimulatedCard m_card;
  uint64_t m_log = 0;
};

// 16380 segments each claiming the whole log: the log is read once, and every record of it is
// a point of the track at most once.
TEST_F(KmlGpsLogJob, SegmentsClaimingTheWholeLogAreReadOnce) {
  uint64_t read = 0;
  const fs::path plain = Export("plain", &read);
  ASSERT_FALSE(plain.empty());
  const size_t points = PointsIn(plain);
  ASSERT_GT(points, 0u);

  test::Bytes table(8 * kGpsLogSegments, 0);
  for (uint32_t i = 0; i < kGpsLogSegments; ++i)
    StoreLE32(&table[8 * i + 4], 0xFFFFFFFFu);
  test::PutAt(m_card.image, m_log + kGpsLogFirstSegment, table);

  const fs::path claimed = Export("claimed", &read);
  ASSERT_FALSE(claimed.empty());
  EXPECT_EQ(claimed.filename(), plain.filename());
  // The recorded fixes lie at the start of the log; the rest of it holds no fixes.
  EXPECT_EQ(PointsIn(claimed), points);
  // The header, one first record per used segment and the log once.
  EXPECT_LE(read, uint64_t{kGpsLogHeaderSize} + 1024 + kRecordingFileSize + 512);
}

}  // namespace
}  // namespace trackette
