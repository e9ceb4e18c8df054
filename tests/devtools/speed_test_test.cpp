#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "devtools/card_tools.h"
#include "devtools/card_tools_fixture.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using Op = test::FaultPlan::Op;

constexpr uint64_t kLast128MiB = 128ull << 20;

uint64_t AllocatedBytes(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

// A card whose first sector and last 128 MiB hold data (everything else is a hole).
class SpeedTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_image = m_dir / "card.img";
    test::CreateSparse(m_image, test::kSmallestCard);
    test::UseImages({m_image});
    m_last = test::kSmallestCard - kLast128MiB;
    Bytes chunk(1 << 20);
    uint32_t x = 12345;
    for (uint64_t at = 0; at < kLast128MiB; at += chunk.size()) {
      for (auto& b : chunk) {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>(x >> 24);
      }
      test::PutAt(m_image, m_last + at, chunk);
    }
    test::PutAt(m_image, 0, Bytes(chunk.begin(), chunk.begin() + 512));
  }
  std::string Hash() const {
    return test::Md5sumOfRange(m_image, 0, 512) + test::Md5sumOfRange(m_image, m_last, kLast128MiB);
  }

  test::TempDir m_dir;
  fs::path m_image;
  uint64_t m_last = 0;
  std::shared_ptr<test::FaultPlan> m_plan = std::make_shared<test::FaultPlan>();
};

TEST_F(SpeedTestTest, LeavesEveryByteOfTheCardUnchanged) {
  const std::string before = Hash();
  const uint64_t allocated = AllocatedBytes(m_image);
  std::vector<int> progress;
  SpeedTestResult result;
  ASSERT_EQ(CardTools(test::FaultyOpener(m_plan))
                .SpeedTest(
                    'D', [&](int p) { progress.push_back(p); }, &result),
            0);
  EXPECT_EQ(Hash(), before);
  // Nothing written into the holes: a written-back 64 KiB block would show; a few KiB of
  // file-system bookkeeping may come and go on their own.
  EXPECT_LT(AllocatedBytes(m_image), allocated + 16 * 1024);
  // Every write lies in the last 128 MiB or is sector 0: 2000 blocks and the boot sector.
  ASSERT_EQ(m_plan->writes.size(), 2001u);
  EXPECT_EQ(m_plan->writes.front().first, m_last + 10 * 65536);
  for (const auto& [at, count] : m_plan->writes) {
    EXPECT_TRUE(at == 0 || (at >= m_last && at + count <= test::kSmallestCard)) << at;
  }
  ASSERT_EQ(progress.size(), 2000u);
  EXPECT_EQ(progress.front(), 1);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GT(result.read_kb_per_s, 0u);
  EXPECT_GT(result.write_kb_per_s, 0u);
  EXPECT_TRUE(std::regex_match(result.Text(),
                               std::regex("Read speed :[0-9]+ kB/sec  Write speed :[0-9]+ kB/sec")))
      << result.Text();
}

TEST_F(SpeedTestTest, AClockThatDoesNotMoveDividesByNoZero) {
  SpeedTestResult result;
  CardTools tools(nullptr, [] { return uint64_t{5000}; });
  ASSERT_EQ(tools.SpeedTest('D', nullptr, &result), 0);
  // Counted as one microsecond: 640 KiB and 125 MiB in 1 µs.
  EXPECT_EQ(result.read_kb_per_s, 640000000u);
  EXPECT_EQ(result.write_kb_per_s, 131072000000u);
  // The speeds follow the measured time.
  uint64_t now = 0;
  CardTools timed(nullptr, [&] { return now += 500000; });  // every reading half a second later
  ASSERT_EQ(timed.SpeedTest('D', nullptr, &result), 0);
  EXPECT_EQ(result.read_us, 500000u);
  EXPECT_EQ(result.read_kb_per_s, 1280u);     // 640 KiB in 0.5 s
  EXPECT_EQ(result.write_kb_per_s, 262144u);  // 125 MiB per 500 ms
}

TEST_F(SpeedTestTest, AFailedTransferGivesMinusOneAndChangesNothing) {
  const std::string before = Hash();
  struct Fault {
    const char* what;
    Op op;
    uint64_t sector;
  };
  const Fault faults[] = {
      {"read test", Op::kRead, m_last / 512 + 3},
      {"write test read", Op::kRead, (m_last + (64ull << 20)) / 512},
      {"write test write", Op::kWrite, (m_last + (64ull << 20)) / 512},
      {"boot sector write", Op::kWrite, 0},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    *m_plan = test::FaultPlan{};
    m_plan->op = f.op;
    m_plan->sector = f.sector;
    SpeedTestResult result;
    EXPECT_EQ(CardTools(test::FaultyOpener(m_plan)).SpeedTest('D', nullptr, &result), -1);
    EXPECT_EQ(m_plan->faults, 1);
  }
  EXPECT_EQ(Hash(), before);
}

TEST(SpeedTestSizeTest, RefusesCardsOfTwoGigabytesOrLess) {
  test::TempDir dir;
  test::CreateSparse(dir / "small.img", 2ull << 30);
  test::UseImages({dir / "small.img"});
  SpeedTestResult result;
  EXPECT_EQ(CardTools().SpeedTest('D', nullptr, &result), -1);
  EXPECT_EQ(AllocatedBytes(dir / "small.img"), 0u);
}

}  // namespace
}  // namespace trackette
