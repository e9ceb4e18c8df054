// The backup when things go wrong: a full output disk, a card that fails a read, a volume that
// is not there, no recordings, and a stop request from the program.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "format/kv_avi_codec.h"
#include "jobs/backup_by_group.h"
#include "jobs/backup_fixture.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;
using test::CardJobEnv;
using test::SimulatedCard;

// Two tiny recordings of two seconds each in one group.
class BackupFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenTraceFile(m_dir / "trace.txt"));
    sim::SimCardScenario sc;
    sc.base = test::TinyOptions(4, 2);
    sc.groups = {2};
    ASSERT_TRUE(test::MakeCard(m_dir, sc, &m_card));
    ASSERT_TRUE(m_env.Load(m_card.image, m_card.result.data_region));
  }
  void TearDown() override { CloseTraceFile(); }

  std::string TraceText() const { return test::ReadFileText(m_dir / "trace.txt"); }
  fs::path Base() const { return m_dir / "G"; }

  test::TempDir m_dir;
  SimulatedCard m_card;
  CardJobEnv m_env;
};

// Files of this process may grow no larger than the limit while it lives; writes past it fail.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_old_handler);
  }
  bool ok() const { return m_ok; }

 private:
  rlimit m_old{};
  void (*m_old_handler)(int) = nullptr;
  bool m_ok = false;
};

TEST_F(BackupFaults, FullOutputDiskTellsThePersonFailsTheJobAndLeavesNoCutFile) {
  JobRecord record = test::GroupRecord(0, 2, Base());
  bool done = true;
  {
    FileSizeLimit limit(60000);
    ASSERT_TRUE(limit.ok());
    done = FATSaveByGroup(m_env, &record, 1);
  }
  EXPECT_FALSE(done);  // the group was not saved: the dispatcher reports the failure
  EXPECT_EQ(m_env.notices, std::vector<int>{353});
  ASSERT_FALSE(m_env.messages.empty());
  EXPECT_EQ(m_env.messages.front().msg, kMsgBackupStarted);
  EXPECT_EQ(m_env.CountOf(kMsgJobFinished), 0);
  EXPECT_EQ(m_env.end_jobs, 1);
  // The output is buffered: the disk's refusal shows when a full buffer goes out or, for this
  // small group, when the output is closed after its last second.
  EXPECT_LE(m_env.CountOf(kMsgJobProgress), 4);
  EXPECT_NE(TraceText().find("FATSaveByGroup - AVI Write file Fail, Please check your disk !! \n"),
            std::string::npos);
  // Neither the final name nor the temporary one is left behind.
  EXPECT_FALSE(fs::exists(Base().string() + "-0.avi"));
  EXPECT_FALSE(fs::exists(Base().string() + "-0.avi.part"));
  EXPECT_EQ(m_env.Card().writes, 0);
}

TEST_F(BackupFaults, AnOutputNeverReplacesAnExistingFile) {
  test::WriteFileBytes(Base().string() + "-0.avi", {'o', 'l', 'd'});
  JobRecord record = test::GroupRecord(0, 2, Base());
  EXPECT_FALSE(FATSaveByGroup(m_env, &record, 1));
  EXPECT_EQ(test::ReadFileText(Base().string() + "-0.avi"), "old");
  EXPECT_FALSE(fs::exists(Base().string() + "-0.avi.part"));
}

TEST_F(BackupFaults, AKilledBackupLeavesOnlyItsTemporaryName) {
  // While a recording is being copied, only the temporary name exists.
  bool seen_part_only = false;
  m_env.on_progress = [&] {
    if (fs::exists(Base().string() + "-0.avi.part") && !fs::exists(Base().string() + "-0.avi"))
      seen_part_only = true;
  };
  JobRecord record = test::GroupRecord(0, 2, Base());
  ASSERT_TRUE(FATSaveByGroup(m_env, &record, 1));
  EXPECT_TRUE(seen_part_only);
  EXPECT_TRUE(fs::exists(Base().string() + "-0.avi"));
  EXPECT_FALSE(fs::exists(Base().string() + "-0.avi.part"));
}

TEST_F(BackupFaults, CardReadFailureClosesTheDeviceAndFailsTheJob) {
  struct Case {
    const char* what;
    uint64_t address;
    const char* line;
    int video_frames;  // in the first output, -1: no file
  };
  const uint64_t s0 = m_card.FileStart(0), s1 = m_card.FileStart(1);
  const uint64_t index1 = m_card.IndexEntryAt(1, 0) - 16;
  // The last byte of the third chunk's data, out of reach of the reads of the chunks before it.
  const test::Bytes third = m_card.IndexEntry(1, 2);
  const uint64_t chunk1 = s1 + 508 + LoadLE32(&third[8]) + 8 + LoadLE32(&third[12]) - 1;
  const Case cases[] = {
      {"first header", s0, "FATSaveByGroup - !CStoReader::ReadDevice 1\n", -1},
      {"second header", s1, "FATSaveByGroup - !CStoReader::ReadDevice 2\n", 8},
      {"second index", index1, "FATSaveByGroup - !CStoReader::ReadDevice 3\n", 8},
      {"second's third chunk", chunk1, "FATSaveByGroup - !CStoReader::ReadDevice 5\n", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir out;
    CardJobEnv env;
    ASSERT_TRUE(env.Load(m_card.image, m_card.result.data_region));
    env.Card().fail_at = c.address;
    JobRecord record = test::GroupRecord(0, 2, out / "G");
    EXPECT_FALSE(FATSaveByGroup(env, &record, 1));
    EXPECT_GE(env.closes, 1);
    EXPECT_FALSE(env.Card().IsOpen());
    EXPECT_EQ(env.CountOf(kMsgJobFinished), 0);
    EXPECT_TRUE(env.notices.empty());
    EXPECT_EQ(env.Card().writes, 0);
    EXPECT_NE(TraceText().find(c.line), std::string::npos);
    // What was copied before the failure is a complete file.
    const fs::path file = out / "G-0.avi";
    if (c.video_frames < 0) {
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    const nlohmann::json p = test::Probe(file, "-count_packets -show_streams");
    ASSERT_FALSE(p.is_null());
    EXPECT_EQ(p["streams"][0]["nb_read_packets"], std::to_string(c.video_frames));
  }
}

TEST_F(BackupFaults, StopRequestClosesTheOpenOutputAndEndsNormally) {
  m_env.StopAfterProgress(1);  // stop once the first second is written
  JobRecord records[] = {test::GroupRecord(0, 2, Base()), test::GroupRecord(1, 1, m_dir / "X")};
  ASSERT_TRUE(FATSaveByGroup(m_env, records, 2));
  EXPECT_EQ(m_env.messages.back().msg, kMsgJobFinished);
  EXPECT_EQ(m_env.end_jobs, 1);
  EXPECT_EQ(m_env.queue_resets, 1);
  const std::string trace = TraceText();
  for (const char* line : {"FATSaveByGroup - !m_running 3\n", "FATSaveByGroup - !m_running 4\n",
                           "FATSaveByGroup - !m_running 5\n"})
    EXPECT_NE(trace.find(line), std::string::npos) << line;
  EXPECT_FALSE(fs::exists(m_dir / "X-0.avi"));  // the second record was not started

  // The open output was closed properly: one second of pictures and sound and its header.
  const fs::path file = Base().string() + "-0.avi";
  const nlohmann::json p = test::Probe(file, "-count_packets -show_streams");
  ASSERT_FALSE(p.is_null());
  EXPECT_EQ(p["streams"][0]["nb_read_packets"], "4");
  EXPECT_EQ(test::DecodeSound(file).size(), 16160u);
  KVAVICodec codec;
  ASSERT_EQ(codec.Reader().Open(file, false), 0);
  uint32_t size = 0;
  uint8_t* header = codec.ReadHeader(&size);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(LoadLE32(header + 32), 4u);
  codec.FreeBuffer(header);
}

TEST_F(BackupFaults, RecordWithNoFirstAndNoCountTakesTheFirstRecordingAlone) {
  JobRecord record = test::GroupRecord(0, 0, Base());
  ASSERT_TRUE(FATSaveByGroup(m_env, &record, 1));
  EXPECT_NE(TraceText().find("CSourceBoxCtx record only one file"), std::string::npos);
  const nlohmann::json p = test::Probe(Base().string() + "-0.avi", "-count_packets -show_streams");
  EXPECT_EQ(p["streams"][0]["nb_read_packets"], "8");
  EXPECT_FALSE(fs::exists(Base().string() + "-1.avi"));
}

TEST_F(BackupFaults, MissingVolumeOrNoRecordingsFailTheJob) {
  {
    m_env.SetVolumePath((m_dir / "no-such-volume").string());
    JobRecord record = test::GroupRecord(0, 2, Base());
    EXPECT_FALSE(FATSaveByGroup(m_env, &record, 1));
    EXPECT_EQ(m_env.closes, 1);
    EXPECT_NE(TraceText().find("fileHandle == INVALID_HANDLE_VALUE\n"), std::string::npos);
  }
  {
    CardJobEnv empty;
    empty.SetVolumePath(m_card.image.string());
    JobRecord record = test::GroupRecord(0, 2, Base());
    EXPECT_FALSE(FATSaveByGroup(empty, &record, 1));
    EXPECT_NE(TraceText().find("FATSaveByGroup: m_fettoplay_vector.empty()\n"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(Base().string() + "-0.avi"));
}

}  // namespace
}  // namespace trackette
