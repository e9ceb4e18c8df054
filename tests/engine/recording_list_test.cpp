/*
 * Tests the recording list helpers: ordering by start time with recordings of the same key
 * gathered together, header classification by length, listing of .avi files in a folder, and
 * collecting dropped paths. The listing and dropping tests write real files into a temporary
 * folder, so their results depend on file-system facts such as permissions and whether a path is a
 * directory. Each ordering case is compared as a space-separated string of paths.
 */
#include "engine/recording_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace trackette {
namespace {

KVFileInfo Entry(const std::string& name, uint8_t minute, uint8_t key, uint8_t key_high = 0) {
  KVFileInfo e{};
  // Only the fifth byte differs between entries, so the minute alone sets their time order.
  const uint8_t start[6] = {24, 3, 9, 14, minute, 0};
  std::memcpy(e.start, start, 6);
  e.group_key = key;
  e.group_key_high = key_high;
  e.path = name;
  return e;
}

std::string Names(const std::vector<KVFileInfo>& list) {
  std::string out;
  // Each name is followed by a space, so expected strings end with one and an empty list gives "".
  for (const auto& e : list)
    out += e.path + " ";
  return out;
}

TEST(OrderRecordings, SortsByTimeThenGathersGroupsInOrderOfTheirFirstRecording) {
  struct Case {
    const char* what;
    std::vector<KVFileInfo> in;
    const char* expected;
  };
  // Example from the second case: by time the order is c4 a5 b6 a7 c9. Groups then follow the time
  // of their first recording (C, then A, then B), giving c4 c9 a5 a7 b6.
  const std::vector<Case> cases = {
      {"alternating keys",
       {Entry("b1", 1, 'B'), Entry("a0", 0, 'A'), Entry("b3", 3, 'B'), Entry("a2", 2, 'A')},
       "a0 a2 b1 b3 "},
      {"three groups, later group first in input",
       {Entry("c9", 9, 'C'), Entry("a5", 5, 'A'), Entry("b6", 6, 'B'), Entry("a7", 7, 'A'),
        Entry("c4", 4, 'C')},
       "c4 c9 a5 a7 b6 "},
      {"equal times keep their order",
       {Entry("x", 1, 1), Entry("y", 1, 1), Entry("z", 0, 1)},
       "z x y "},
      // The key is 16 bits: the byte after the group key byte tells groups apart too.
      {"high byte of the key",
       {Entry("p", 0, 7, 0), Entry("q", 1, 7, 1), Entry("r", 2, 7, 0)},
       "p r q "},
      {"empty", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Names(OrderRecordings(c.in)), c.expected);
  }
}

TEST(RecordingList, HeaderSizesTellMissingOldAndValid) {
  // The bytes are the same in every call, so only the length decides: 0 is missing, 1 to 35 is
  // old, and 36 or more is valid.
  const uint8_t bytes[40] = {};
  EXPECT_EQ(ClassifyHeader(nullptr, 0), HeaderKind::kMissing);
  EXPECT_EQ(ClassifyHeader(bytes, 0), HeaderKind::kMissing);
  EXPECT_EQ(ClassifyHeader(bytes, 1), HeaderKind::kOld);
  EXPECT_EQ(ClassifyHeader(bytes, 35), HeaderKind::kOld);
  EXPECT_EQ(ClassifyHeader(bytes, 36), HeaderKind::kValid);
  EXPECT_EQ(ClassifyHeader(bytes, 40), HeaderKind::kValid);
}

TEST(RecordingList, FolderListingTakesAviFilesOfAnyCaseAndNoFolders) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "b.avi", std::vector<uint8_t>(10));
  test::WriteFileBytes(dir / "A.AVI", std::vector<uint8_t>(3000));
  test::WriteFileBytes(dir / "notes.txt", std::vector<uint8_t>(5));
  // A name that only contains .avi is not taken, and neither is a folder named like one.
  test::WriteFileBytes(dir / "c.avi.bak", std::vector<uint8_t>(5));
  std::filesystem::create_directory(dir / "folder.avi");
  const auto found = ListAviFiles(dir.path());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path.filename(), "A.AVI");
  EXPECT_EQ(found[0].size, 3000u);
  EXPECT_EQ(found[1].path.filename(), "b.avi");
  // A folder that does not exist gives an empty list.
  EXPECT_TRUE(ListAviFiles(dir / "missing").empty());
}

TEST(RecordingList, DroppedPathsKeepRegularFilesAndMarkReadOnlyOnes) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "w.avi", std::vector<uint8_t>(7));
  test::WriteFileBytes(dir / "r.avi", std::vector<uint8_t>(9));
  // Mode 0444 makes the file read-only, which CollectDroppedFiles marks with
  // kDroppedReadOnlyFlags.
  ASSERT_EQ(chmod((dir / "r.avi").c_str(), 0444), 0);
  std::filesystem::create_directory(dir / "sub");
  const auto found =
      CollectDroppedFiles({dir / "r.avi", dir / "sub", dir / "gone.avi", dir / "w.avi"});
  // The folder and the missing path are left out; the two files keep their input order.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path.filename(), "r.avi");
  EXPECT_EQ(found[0].lock_flags, kDroppedReadOnlyFlags);
  EXPECT_EQ(found[0].size, 9u);
  EXPECT_EQ(found[1].path.filename(), "w.avi");
  EXPECT_EQ(found[1].lock_flags, 0);
}

}  // namespace
}  // namespace trackette
