// Building the recording list from files, folders and dropped paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kv_recording_fixture.h"
#include "media_play_fixture.h"
#include "sim/sim_recording.h"

namespace trackette {
namespace {

using test::RecordingSpec;

// Builds a short three-frame recording: the minute orders it by start time, key sets its group,
// and resolution is stored in the header.
RecordingSpec At(uint8_t minute, uint8_t key, uint8_t resolution = 1) {
  RecordingSpec s;
  s.start[4] = minute;
  s.group_key = key;
  s.resolution = resolution;
  s.frames = 3;
  return s;
}

// Walks the list through FirstEntry and NextEntry, keeping only file names. FirstEntry must report
// status 0 when the list is non-empty.
std::vector<std::string> ListedNames(MediaPlayCtrl* player) {
  std::vector<std::string> out;
  int32_t status = -1;
  for (KVFileInfo* e = player->FirstEntry(&status); e != nullptr; e = player->NextEntry(e))
    out.push_back(std::filesystem::path(e->path).filename().string());
  EXPECT_EQ(status, 0);
  return out;
}

// Of six files, only the two with a full header are listed. The file with no header and the file
// with the short header are skipped, and each is named in the trace; the garbage file and the text
// file are not listed.
TEST(MediaPlayLoad, FolderListsRecordingsWithHeadersIncludingTwoCameraOnes) {
  test::PlayerFixture fx;
  test::TempDir dir;
  test::WriteKvRecording(dir / "m3.avi", At(3, 'A'));
  test::WriteKvRecording(dir / "m1-two-cameras.avi", At(1, 'A', 5));
  RecordingSpec no_header = At(0, 'A');
  no_header.header = RecordingSpec::Header::kMissing;
  test::WriteKvRecording(dir / "m0-no-header.avi", no_header);
  RecordingSpec old_header = At(2, 'A');
  old_header.header = RecordingSpec::Header::kShort;
  test::WriteKvRecording(dir / "m2-old.avi", old_header);
  test::WriteFileBytes(dir / "garbage.avi", std::vector<uint8_t>(100, 'x'));
  test::WriteFileBytes(dir / "m4.txt", std::vector<uint8_t>(10));

  EXPECT_EQ(fx.player->LoadFileList((dir.path()).string()), 2);
  // The listed entries are ordered by start minute (1 before 3), not by name.
  EXPECT_EQ(ListedNames(fx.player), (std::vector<std::string>{"m1-two-cameras.avi", "m3.avi"}));
  const KVFileInfo& two = fx.player->Entries()[0];
  EXPECT_EQ(two.resolution, 5);
  EXPECT_EQ(two.total_frames, 3u);
  // file_size counts whole MiB, so a three-frame recording rounds down to 0.
  EXPECT_EQ(two.file_size, 0u);  // far below one MiB
  EXPECT_EQ(two.lock_flags, 0);

  // The playlist follows the list, and its entries open.
  EXPECT_EQ(fx.player->OpenIndex(0), 0);
  EXPECT_EQ(fx.player->OpenIndex(1), 0);
  // Index 2 is past the two entries, so OpenIndex returns −1.
  EXPECT_EQ(fx.player->OpenIndex(2), -1);

  const std::string trace = test::ReadFileText(fx.TracePath());
  EXPECT_NE(trace.find("MediaPlayCtrl::LoadFileList - " + (dir / "m0-no-header.avi").string() +
                       " doesn't have KV AVI header \n"),
            std::string::npos);
  EXPECT_NE(trace.find("MediaPlayCtrl::LoadFileList - " + (dir / "m2-old.avi").string() +
                       " is Old KV AVI Header Format \n"),
            std::string::npos);
  EXPECT_NE(trace.find((dir / "garbage.avi").string() + " doesn't have KV AVI header"),
            std::string::npos);
}

// Four recordings alternate between groups A and B in time.
TEST(MediaPlayLoad, GroupsAlternatingInTimeComeOutGathered) {
  test::PlayerFixture fx;
  test::TempDir dir;
  // Names in the opposite order to the times, so that neither order leaks through.
  test::WriteKvRecording(dir / "1.avi", At(40, 'B'));
  test::WriteKvRecording(dir / "2.avi", At(30, 'A'));
  test::WriteKvRecording(dir / "3.avi", At(20, 'B'));
  test::WriteKvRecording(dir / "4.avi", At(10, 'A'));
  ASSERT_EQ(fx.player->LoadFileList(dir.path().string()), 4);
  // A at minutes 10 and 30 comes before B at 20 and 40, so each group stays together in time
  // order.
  EXPECT_EQ(ListedNames(fx.player), (std::vector<std::string>{"4.avi", "2.avi", "3.avi", "1.avi"}));
  std::string keys;
  for (const KVFileInfo& e : fx.player->Entries())
    keys += static_cast<char>(e.group_key);
  EXPECT_EQ(keys, "AABB");
}

TEST(MediaPlayLoad, DroppedPathsFollowTheFileAttributes) {
  test::PlayerFixture fx;
  test::TempDir dir;
  test::WriteKvRecording(dir / "late.avi", At(9, 'A'));
  test::WriteKvRecording(dir / "early.avi", At(8, 'A'));
  test::WriteKvRecording(dir / "other.avi", At(7, 'A'));
  // The early file is made read-only, and read-only shows up as lock flag 2 when listed from
  // paths.
  ASSERT_EQ(chmod((dir / "early.avi").c_str(), 0444), 0);

  // Two files: only those, the read-only one locked.
  EXPECT_EQ(fx.player->LoadFileList(std::vector<std::string>{(dir / "late.avi").string(),
                                                             (dir / "early.avi").string()}),
            2);
  EXPECT_EQ(ListedNames(fx.player), (std::vector<std::string>{"early.avi", "late.avi"}));
  EXPECT_EQ(fx.player->Entries()[0].lock_flags, 2);
  EXPECT_TRUE(fx.player->Entries()[0].IsLocked());
  EXPECT_EQ(fx.player->Entries()[1].lock_flags, 0);

  // One folder: its recordings.
  EXPECT_EQ(fx.player->LoadFileList(std::vector<std::string>{dir.path().string()}), 3);
  EXPECT_EQ(fx.player->Entries()[0].lock_flags, 0);  // the folder form takes no attributes

  // Nothing usable: nothing listed.
  EXPECT_EQ(fx.player->LoadFileList(std::vector<std::string>{(dir / "missing.avi").string()}), 0);
  // A list that only names a missing file leaves nothing, and FirstEntry then returns null with a
  // null status pointer.
  EXPECT_EQ(fx.player->FirstEntry(nullptr), nullptr);
}

// LoadFile lists and opens a single recording, leaving the player stopped on its first picture. A
// short header is refused, clears the list and is named in the trace.
TEST(MediaPlayLoad, SingleFileIsListedAndOpenedUnlessItsHeaderIsOld) {
  test::PlayerFixture fx;
  test::TempDir dir;
  test::WriteKvRecording(dir / "two.avi", At(1, 'A', 5));
  RecordingSpec old_header = At(2, 'A');
  old_header.header = RecordingSpec::Header::kShort;
  test::WriteKvRecording(dir / "old.avi", old_header);

  EXPECT_EQ(fx.player->LoadFile((dir / "two.avi").string()), 1);
  EXPECT_EQ(fx.player->PlayState(), kPlayStopped);
  EXPECT_EQ(fx.player->SourceKindValue(), kSourceSingle);
  EXPECT_EQ(fx.video.Last().index, 0);  // the first picture is shown

  // The old-header file returns 0 and leaves the list empty.
  EXPECT_EQ(fx.player->LoadFile((dir / "old.avi").string()), 0);
  EXPECT_EQ(fx.player->FirstEntry(nullptr), nullptr);
  EXPECT_NE(test::ReadFileText(fx.TracePath())
                .find("MediaPlayCtrl::LoadFile - " + (dir / "old.avi").string() +
                      " is Old KV AVI Header Format \n"),
            std::string::npos);
}

}  // namespace
}  // namespace trackette

namespace trackette {
namespace {

// The same rules on recordings laid out exactly as the recorder writes them.
TEST(MediaPlayLoad, SimulatedFolderListsEveryRecordingWithAUsableHeader) {
  test::PlayerFixture fx;
  test::TempDir dir;
  struct File {
    const char* name;
    uint8_t minute;
    uint32_t width, height;
    bool header_chunk;
    uint32_t header_size;
    bool listed;
  };
  // Only the files with a header chunk of 36 bytes are listed: "no-kvh1" lacks the chunk and
  // "short-header" has 20 bytes.
  const File files[] = {
      {"c.avi", 12, 320, 240, true, 36, true},
      {"two-cameras.avi", 11, 1280, 480, true, 36, true},
      {"no-kvh1.avi", 10, 320, 240, false, 36, false},
      {"short-header.avi", 13, 320, 240, true, 20, false},
      {"a.avi", 14, 640, 480, true, 36, true},
  };
  for (const File& f : files) {
    sim::SimOptions o;
    o.width = f.width;
    o.height = f.height;
    o.seconds = 1;
    o.quantiser = 20;
    // Every file shares the same date and hour, so the minute alone sets the order: 11, 12, then
    // 14.
    o.start = {24, 5, 17, 9, f.minute, 0};
    o.write_header_chunk = f.header_chunk;
    o.header_chunk_size = f.header_size;
    std::string error;
    ASSERT_TRUE(sim::WriteSimRecording(o, dir / f.name, nullptr, &error)) << error;
  }
  ASSERT_EQ(fx.player->LoadFileList(dir.path().string()), 3);
  EXPECT_EQ(ListedNames(fx.player),
            (std::vector<std::string>{"two-cameras.avi", "c.avi", "a.avi"}));
  // The two-camera recording's 1280×480 frame is listed with resolution 5, and the 640×480 one
  // with resolution 2.
  EXPECT_EQ(fx.player->Entries()[0].resolution, 5);
  EXPECT_EQ(fx.player->Entries()[2].resolution, 2);
  // The two-camera recording opens and shows its first picture like any other.
  ASSERT_EQ(fx.player->OpenIndex(0), 0);
  EXPECT_EQ(fx.player->CurrentVideoInfo().width, 1280u);
  EXPECT_EQ(fx.video.Last().index, 0);
  EXPECT_GT(fx.video.Last().fsize, 0);
}

}  // namespace
}  // namespace trackette
