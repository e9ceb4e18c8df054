// A recording whose end was cut off (an interrupted copy) is recognised by its fixed AVI header
// and described from it; whole files and files of other writers are not taken for one.
#include "format/cut_recording.h"

// The simulator names a member "slots"; it comes first.
#include "sim/sim_recording.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "format/kv_avi_codec.h"
#include "support/test_support.h"

namespace trackette {
namespace {

std::vector<char> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFirst(const std::filesystem::path& path, const std::vector<char>& bytes, size_t count) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(count));
}

class CutRecording : public testing::Test {
 protected:
  std::filesystem::path Simulate(const std::string& name, bool header_chunk = true) {
    sim::SimOptions o;
    o.width = 640;
    o.height = 480;
    o.fps = 15;
    o.seconds = 2;
    o.quantiser = 24;
    o.start = {24, 7, 9, 13, 45, 30};
    o.group_key = 9;
    o.write_header_chunk = header_chunk;
    const auto path = dir / name;
    std::string error;
    EXPECT_TRUE(sim::WriteSimRecording(o, path, nullptr, &error)) << error;
    return path;
  }

  // The header the codec reads from the file: null when it has none.
  static std::vector<uint8_t> HeaderOf(const std::filesystem::path& path) {
    KVAVICodec codec;
    if (codec.Reader().Open(path, false) != 0) return {};
    uint32_t size = 0;
    uint8_t* bytes = codec.ReadHeader(&size);
    std::vector<uint8_t> out(bytes, bytes + (bytes != nullptr ? size : 0));
    codec.FreeBuffer(bytes);
    return out;
  }

  test::TempDir dir;
};

TEST_F(CutRecording, ACutCopyIsDescribedByItsFixedHeaderAsDamaged) {
  const auto whole = Simulate("whole.avi");
  const std::vector<char> bytes = ReadAll(whole);
  const std::vector<uint8_t> stored = HeaderOf(whole);
  ASSERT_EQ(stored.size(), sizeof(RecordingHeader));
  RecordingHeader full;
  std::memcpy(&full, stored.data(), sizeof full);

  for (size_t keep : {bytes.size() / 2, bytes.size() * 9 / 10, size_t{4096}}) {
    SCOPED_TRACE(keep);
    const auto cut = dir / "cut.avi";
    WriteFirst(cut, bytes, keep);
    const std::vector<uint8_t> read = HeaderOf(cut);
    ASSERT_EQ(read.size(), sizeof(RecordingHeader));
    RecordingHeader h;
    std::memcpy(&h, read.data(), sizeof h);
    // What the fixed header tells agrees with the stored header of the whole recording.
    EXPECT_EQ(h.resolution, full.resolution);
    EXPECT_EQ(h.fps, 15);
    EXPECT_EQ(std::memcmp(h.start, full.start, sizeof h.start), 0);
    EXPECT_EQ(h.group_key, 9);
    // Unfinished: damaged, its frames counted while it plays.
    EXPECT_EQ(h.damaged, 1);
    EXPECT_EQ(h.total_frames, 0u);
    EXPECT_GE(h.size_mib, 1);
  }
}

TEST_F(CutRecording, OnlyCutRecorderFilesAreTakenForOne) {
  // Whole, but without the recorder's header: nothing to stand in for.
  EXPECT_TRUE(HeaderOf(Simulate("bare.avi", false)).empty());
  // Cut, but another writer's file: its private stream header lacks the recorder's tag.
  std::vector<char> bytes = ReadAll(Simulate("other.avi"));
  bytes[220 + 2] = 'X';
  const auto other = dir / "other_cut.avi";
  WriteFirst(other, bytes, bytes.size() / 2);
  EXPECT_TRUE(HeaderOf(other).empty());
  // Cut inside the 512-byte fixed header: too little to tell anything.
  WriteFirst(dir / "stub.avi", ReadAll(Simulate("stub_src.avi")), 300);
  EXPECT_TRUE(HeaderOf(dir / "stub.avi").empty());
}

}  // namespace
}  // namespace trackette
