// The card jobs on cards whose stored values were made to hurt: sizes and positions read from
// the card never become allocations, reads or writes beyond what a recording can hold.
#include <gtest/gtest.h>

#include <filesystem>

#include "jobs/backup_by_group.h"
#include "jobs/backup_fixture.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;
using test::CardJobEnv;
using test::SimulatedCard;

class HostileCardJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::SimCardScenario sc;
    sc.base = test::TinyOptions(4, 1);
    sc.groups = {1};
    ASSERT_TRUE(test::MakeCard(m_dir, sc, &m_card));
  }

  // Sets the 32-bit value at a byte address of the card.
  void Put32(uint64_t address, uint32_t value) const {
    test::Bytes b(4);
    StoreLE32(b.data(), value);
    test::PutAt(m_card.image, address, b);
  }

  test::TempDir m_dir;
  SimulatedCard m_card;
};

// The index header's size decides how much index the backup reads. Stated sizes up to the end of
// the recording's file are taken in pieces that fit the job's work buffer, and the real entries
// (ended by a zero offset) are copied as usual.
TEST_F(HostileCardJobs, BackupReadsAnIndexOfAnyStatedSizeInWorkBufferPieces) {
  const uint64_t index_size_at = m_card.IndexEntryAt(0, 0) - 4;
  for (uint32_t stated : {0x07000000u, 0x07F00000u, 0x00400000u}) {
    SCOPED_TRACE(stated);
    Put32(index_size_at, stated);
    CardJobEnv env;
    ASSERT_TRUE(env.Load(m_card.image, m_card.result.data_region));
    const fs::path base = m_dir / std::string("G").append(std::to_string(stated));
    JobRecord record = test::GroupRecord(0, 1, base);
    ASSERT_TRUE(FATSaveByGroup(env, &record, 1));
    EXPECT_LE(env.Card().largest_read.load(), kJobWorkBufferBytes);
    const nlohmann::json p = test::Probe(base.string() + "-0.avi", "-count_packets -show_streams");
    ASSERT_FALSE(p.is_null());
    EXPECT_EQ(p["streams"][0]["nb_read_packets"], std::to_string(m_card.Recording(0).frames));
  }
}

}  // namespace
}  // namespace trackette
