// Card jobs act on the recordings the player listed, by identity: a directory that the player and
// the job read differently, or a card changed between listing and job, never makes a job delete,
// unlock or copy a neighbour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/kv.h"
#include "jobs/job_fixture.h"
#include "jobs/job_records.h"
#include "platform/sound_device.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;

std::string Cli(const std::string& args) {
  return test::ShellQuote(test::CliPath()) + " " + args;
}

nlohmann::json LastJsonLine(const std::string& out) {
  const size_t end = out.find_last_not_of('\n');
  const size_t start = out.rfind('\n', end);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  return nlohmann::json::parse(out.substr(from, end - from + 1));
}

// Groups of 2 and 3 one-second recordings; slot 1 cut by a power loss, slot 2 locked.
class CardIdentity : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    sim::SimCardScenario sc = test::SmallScenario();
    sc.base.seconds = 1;
    sc.groups = {2, 3};
    sc.power_cut = {1};
    sc.locks = {{2, 0x02}};
    std::vector<sim::SimCardRecording> recordings;
    std::string error;
    ASSERT_TRUE(sim::BuildSimCardRecordings(sc, &recordings, &error)) << error;
    ASSERT_TRUE(test::WriteCard(recordings, Image(), &card));
  }
  void TearDown() override { Close(); }

  fs::path Image() const { return dir / "card.img"; }
  fs::path Before() const { return dir / "before.img"; }
  uint64_t Start(uint32_t slot) const { return test::SlotStart(card, Image(), slot); }

  // slot -> group number, as `card list --json` shows them.
  std::map<int, int> ListedGroups() {
    const auto r = test::RunCommand(Cli("card list --json " + test::ShellQuote(Image())));
    std::map<int, int> out;
    for (const auto& e : nlohmann::json::parse(r.out)) {
      if (e.at("state") != "unreadable") out[e.at("slot").get<int>()] = e.at("group").get<int>();
    }
    return out;
  }

  void Open() { ASSERT_GT(cards.Open(Image()), 0); }
  void Close() { cards.Close(); }
  std::vector<Message> Drain() { return cards.Drain(); }

  test::TempDir dir;
  sim::SimCardResult card;
  test::CardPlayer cards;
  KVCtrl*& facade = cards.facade;
  MediaPlayCtrl*& player = cards.player;
};

TEST_F(CardIdentity, DeleteTakesTheListedGroupWhenTheJobReadsTheDirectoryDifferently) {
  // The first recording's directory entry claims no bytes: the player passes it over, the job's
  // own directory walk does not.
  test::PutAt(Image(), card.data_region + 28, test::Bytes(4, 0));
  const std::map<int, int> groups = ListedGroups();
  ASSERT_EQ(groups, (std::map<int, int>{{1, 1}, {2, 2}, {3, 3}, {4, 3}}));
  test::CopySparse(Image(), Before());

  const auto r = test::RunCommand(
      Cli("card delete " + test::ShellQuote(Image()) + " --groups 3 --yes --json"));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(LastJsonLine(r.out)["result"], "finished");
  // The first sectors of slots 3 and 4 are cleared; the locked slot 2 and the rest are untouched.
  EXPECT_EQ(test::ChangedSectors(Before(), Image()), (std::set<uint64_t>{Start(3), Start(4)}));
  EXPECT_EQ(ListedGroups(), (std::map<int, int>{{1, 1}, {2, 2}}));
}

TEST_F(CardIdentity, ARecordingChangedSinceListingIsSkippedAndTheJobFails) {
  Open();
  const std::vector<RecordingGroup> groups = GroupRecordingList(player->Entries());
  ASSERT_EQ(groups.size(), 4u);  // slot 0, damaged slot 1, locked slot 2, slots 3 and 4
  // Another recording took slot 4's place: its start stamp differs from the one listed.
  test::PutAt(Image(), Start(4) + 310, test::Bytes{30, 1, 1, 0, 0, 0});
  test::CopySparse(Image(), Before());

  std::vector<JobRecord> records = {MakeJobRecord(groups[3], "delete")};
  JobIdentities identities = {ListedIdentities(player->Entries(), groups[3].first, 2)};
  kv::CloseJob(facade);
  ASSERT_NE(facade->StartJob(records.data(), 1, AVI_EVENT_DELETE_BY_GROUP, 3, identities), 0);
  const std::vector<uint32_t> messages = test::Numbers(Drain());
  EXPECT_NE(std::find(messages.begin(), messages.end(), kMsgJobFailed), messages.end());
  const auto& skipped = facade->JobContext().SkippedRecordings();
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].identity.slot, 4);
  EXPECT_EQ(skipped[0].identity.name, "PICT0005AVI");
  // Only the recording that still matches was deleted.
  EXPECT_EQ(test::ChangedSectors(Before(), Image()), (std::set<uint64_t>{Start(3)}));
}

TEST_F(CardIdentity, NothingIsWrittenWhenNoChosenRecordingMatches) {
  Open();
  const std::vector<RecordingGroup> groups = GroupRecordingList(player->Entries());
  ASSERT_EQ(groups.size(), 4u);
  test::PutAt(Image(), Start(2) + 310, test::Bytes{30, 1, 1, 0, 0, 0});
  test::CopySparse(Image(), Before());
  std::vector<JobRecord> records = {MakeJobRecord(groups[2], "unlock")};
  JobIdentities identities = {ListedIdentities(player->Entries(), groups[2].first, 1)};
  kv::CloseJob(facade);
  EXPECT_EQ(facade->StartJob(records.data(), 1, AVI_EVENT_UNLOCK_BY_GROUP, 3, identities), 0);
  EXPECT_EQ(facade->JobContext().SkippedRecordings().size(), 1u);
  EXPECT_TRUE(test::ChangedSectors(Before(), Image()).empty());
}

// A recording whose index is damaged is listed as damaged, is never half copied by a backup that
// then claims success, and is made whole by the repair.
TEST_F(CardIdentity, ADamagedIndexIsListedRepairedAndNeverHalfCopied) {
  const uint64_t header = Start(3);
  const uint64_t index = header + 500 + LoadLE32(test::GetAt(Image(), header + 504, 4).data());
  ASSERT_EQ(test::GetAt(Image(), index + 8, 4), (test::Bytes{'i', 'd', 'x', '1'}));
  test::CopySparse(Image(), Before());
  struct Case {
    const char* what;
    uint64_t at;
    test::Bytes bytes;
  };
  const Case cases[] = {
      {"index size 0", index + 12, {0, 0, 0, 0}},
      {"index size 0xFFFFFFFF", index + 12, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"first entry at offset 0", index + 16 + 8, {0, 0, 0, 0}},
  };
  const std::string img = test::ShellQuote(Image());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CopySparse(Before(), Image());
    test::PutAt(Image(), c.at, c.bytes);
    auto listed = nlohmann::json::parse(test::RunCommand(Cli("card list --json " + img)).out);
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed[3]["state"], "damaged");

    const fs::path out = dir / "backup";
    fs::remove_all(out);
    const std::string backup =
        "card backup " + img + " --groups 4 --json --out " + test::ShellQuote(out.string());
    auto r = test::RunCommand(Cli(backup));
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(LastJsonLine(r.out)["result"], "failed");

    r = test::RunCommand(Cli("card repair " + img + " --groups 4 --json"));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    listed = nlohmann::json::parse(test::RunCommand(Cli("card list --json " + img)).out);
    EXPECT_EQ(listed[3]["state"], "ok");
    EXPECT_EQ(listed[3]["frames"], 30);

    // The repaired group copies whole: ffprobe counts both recordings' pictures.
    fs::remove_all(out);
    r = test::RunCommand(Cli(backup));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const auto files = LastJsonLine(r.out)["files"];
    ASSERT_EQ(files.size(), 1u);
    const auto probe = test::RunCommand(
        "ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets "
        "-of csv=p=0 " +
        test::ShellQuote(files[0].get<std::string>()));
    EXPECT_EQ(std::stoi(probe.out), 60) << probe.out;
  }
}

// A directory entry whose recording the card reader cannot read is listed as unreadable, not
// counted among the other directory entries.
TEST_F(CardIdentity, ARecordingTheReaderFailsOnIsListedAsUnreadable) {
  // Slot 4's first cluster points past the end of the card.
  test::PutAt(Image(), card.data_region + 32 * 4 + 20, test::Bytes{0xFF, 0x7F});
  const auto r = test::RunCommand(Cli("card list --json " + test::ShellQuote(Image())));
  ASSERT_EQ(r.exit_code, 0);
  const auto listed = nlohmann::json::parse(r.out);
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_EQ(listed[4]["name"], "PICT0005.AVI");
  EXPECT_EQ(listed[4]["state"], "unreadable");
  const auto text = test::RunCommand(Cli("card list " + test::ShellQuote(Image())));
  EXPECT_NE(text.out.find("5 recordings (1 unreadable)"), std::string::npos) << text.out;
}

TEST_F(CardIdentity, JobsOnAFileThatIsNotACardSayIt) {
  const fs::path not_card = dir / "zeros.img";
  test::CreateSparse(not_card, 3ull << 30);
  // Only delete asks for a confirmation.
  for (const char* job : {"delete --yes", "repair", "unlock"}) {
    const auto r = test::RunCommand(Cli(std::string("card ") + job + " " +
                                        test::ShellQuote(not_card.string()) + " --all 2>&1"));
    EXPECT_EQ(r.exit_code, 1) << job;
    EXPECT_NE(r.out.find("not a recorder card"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("wrong password"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace trackette
