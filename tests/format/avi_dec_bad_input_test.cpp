// Hostile and broken files: the reader opens or refuses them and ends its reads cleanly, without
// crashing, hanging or allocating more than the file holds. Each case goes through the same pass
// the fuzzer makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "avi_decoder_harness.h"
#include "common/byte_order.h"
#include "support/avi_builder.h"
#include "support/test_support.h"

namespace trackette {
namespace {

using test::AviBuilder;
using test::Bytes;

// Three seconds of 30 video frames, each second followed by one audio chunk with a user-data
// trailer, so an intact read delivers 90 video frames.
Bytes Recording() {
  AviBuilder builder;
  for (int s = 0; s < 3; ++s) {
    for (int i = 0; i < 30; ++i)
      builder.AddVideo();
    builder.AddAudio(1010, AviBuilder::UserDataTrailer(Bytes(20, 0x55)));
  }
  return builder.Build();
}

// Gives the offset of an id's first occurrence. Callers step back 4 to reach a list's size field,
// or forward 4 to reach a chunk's. A missing id fails the test and returns the end offset.
size_t Find(const Bytes& bytes, const char* id) {
  const auto it = std::search(bytes.begin(), bytes.end(), id, id + 4);
  EXPECT_NE(it, bytes.end()) << id;
  return static_cast<size_t>(it - bytes.begin());
}

void SetLE32At(Bytes* bytes, size_t pos, uint32_t v) {
  StoreLE32(bytes->data() + pos, v);
}

// A video_frames of -1 leaves the frame count unchecked, for inputs where only a clean end
// matters.
struct BadCase {
  const char* name;
  std::function<Bytes()> make;
  bool opens;
  int video_frames;  // -1: any number
};

class BadInputTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInputTest, EndsCleanly) {
  const BadCase& c = GetParam();
  const Bytes bytes = c.make();
  // The harness makes the fuzzer's pass. A case passes when that pass ends and both its open
  // result and its frame count match.
  const AviHarnessResult result = RunAviDecoderHarness(bytes.data(), bytes.size());
  EXPECT_EQ(result.opened, c.opens);
  if (c.video_frames >= 0) {
    EXPECT_EQ(result.video_frames, c.video_frames);
  }
}

// Wraps a JUNK chunk in depth LIST chunks and adds an empty movi list, so depth alone sets how far
// a walker must descend.
Bytes Nested(int depth) {
  Bytes inner = test::Chunk("JUNK", Bytes(4, 0));
  for (int i = 0; i < depth; ++i)
    inner = test::ListChunk("LIST", "deep", inner);
  return test::ListChunk("RIFF", "AVI ",
                         test::Concat({inner, test::ListChunk("LIST", "movi", {})}));
}

const BadCase kCases[] = {
    {"intact", [] { return Recording(); }, true, 90},
    {"empty", [] { return Bytes{}; }, false, 0},
    {"riff_only",
     [] {
       // Only the RIFF header and its form type remain, which the reader refuses.
       const Bytes b = Recording();
       return Bytes(b.begin(), b.begin() + 12);
     },
     false, 0},
    {"riff_size_huge",
     [] {
       Bytes b = Recording();
       SetLE32At(&b, 4, 0xFFFFFFFF);
       return b;
     },
     true, 90},
    {"hdrl_size_huge",
     [] {
       Bytes b = Recording();
       SetLE32At(&b, Find(b, "hdrl") - 4, 0xFFFFFFF0);
       return b;
     },
     true, 90},  // the list is cut at the file's end and movi is found inside it
    {"movi_size_huge",
     [] {
       Bytes b = Recording();
       SetLE32At(&b, Find(b, "movi") - 4, 0xFFFFFFF0);
       return b;
     },
     true, -1},
    {"idx1_larger_than_file",
     [] {
       Bytes b = Recording();
       // Find + 4 is the size field of idx1.
       SetLE32At(&b, Find(b, "idx1") + 4, 0x7FFFFFF0);
       return b;
     },
     true, 90},  // no index: the chunks are walked
    {"idx1_size_max",
     [] {
       Bytes b = Recording();
       SetLE32At(&b, Find(b, "idx1") + 4, 0xFFFFFFFF);
       return b;
     },
     true, 90},
    {"zero_size_lists",
     [] {
       Bytes body;
       // A thousand bare LIST headers of size 0, without even a form type, come before the movi
       // list. The reader still opens the file and finds no frames.
       for (int i = 0; i < 1000; ++i) {
         test::AppendId(&body, "LIST");
         test::AppendLE32(&body, 0);
       }
       return test::ListChunk("RIFF", "AVI ",
                              test::Concat({body, test::ListChunk("LIST", "movi", {})}));
     },
     true, 0},
    {"empty_lists",
     [] {
       Bytes body;
       for (int i = 0; i < 1000; ++i)
         body = test::Concat({body, test::ListChunk("LIST", "LIST", {})});
       return test::ListChunk("RIFF", "AVI ",
                              test::Concat({body, test::ListChunk("LIST", "movi", {})}));
     },
     true, 0},
    {"deep_nesting", [] { return Nested(2000); }, true, 0},
    {"shallow_nesting", [] { return Nested(8); }, true, 0},
    {"zero_size_plain_chunk_stops_walk",
     [] {
       Bytes b = Recording();
       const size_t strl = Find(b, "strl");
       std::memcpy(b.data() + strl + 4, "JUNK", 4);  // strh -> JUNK of size 0
       SetLE32At(&b, strl + 8, 0);
       return b;
     },
     true, 90},  // only that list's walk stops
    {"avih_size_zero",
     [] {
       Bytes b = Recording();
       SetLE32At(&b, Find(b, "avih") + 4, 0);
       return b;
     },
     true, 1},  // no total frames: one frame, as for a damaged recording
    {"index_all_same_chunk",
     [] {
       AviBuilder builder;
       builder.AddVideo();
       builder.AddAudio();
       // Twenty thousand index entries all name the same chunk. Each one is delivered, so 20001
       // frames come out even though the header claims 1.
       for (int i = 0; i < 20000; ++i)
         builder.extra_index.push_back(AVIINDEX_ENTRY{FourCC("00dc"), 0x10, 4, 100});
       builder.total_frames = 1;
       return builder.Build();
     },
     true, 20001},
    {"index_sizes_lie",
     [] {
       AviBuilder builder;
       builder.AddVideo();
       // Entries whose offsets or sizes lie far past the file are not delivered; only the one real
       // frame is.
       builder.extra_index = {AVIINDEX_ENTRY{FourCC("00dc"), 0, 4, 0xFFFFFFF0},
                              AVIINDEX_ENTRY{FourCC("01wb"), 0, 4, 0x7FFFFFFF},
                              AVIINDEX_ENTRY{FourCC("00dc"), 0, 0xFFFFFFFC, 8}};
       return builder.Build();
     },
     true, 1},
    {"huge_picture",
     [] {
       AviBuilder builder;
       // Even with the largest picture size, the file opens and its single frame is delivered.
       builder.width = 0x7FFFFFFF;
       builder.height = 0x7FFFFFFF;
       builder.AddVideo();
       return builder.Build();
     },
     true, 1},
    {"user_data_cut_off",
     [] {
       AviBuilder builder;
       builder.AddVideo();
       builder.AddAudio(1010, AviBuilder::UserDataTrailer(498, Bytes(10, 1)));
       // Without an index the chunks are walked, so the cut-off trailer must end the walk without
       // losing the one video frame.
       builder.with_index = false;
       builder.total_frames = 1;
       Bytes b = builder.Build();
       return b;
     },
     true, 1},
};

// Each test is named after its case, so names must stay unique and be made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AVIDecBadInput, TruncatedAnywhere) {
  const Bytes whole = Recording();
  const AviHarnessResult full = RunAviDecoderHarness(whole.data(), whole.size());
  ASSERT_EQ(full.video_frames, 90);
  // Every 97th prefix length, starting from zero, is fed in. A cut file must never yield more
  // frames than the whole one.
  for (size_t cut = 0; cut < whole.size(); cut += 97) {
    const AviHarnessResult result = RunAviDecoderHarness(whole.data(), cut);
    EXPECT_LE(result.video_frames, 90) << cut;
  }
  // Cut inside the index: the chunks before it are still all delivered by walking.
  const size_t idx1 = Find(whole, "idx1");
  const AviHarnessResult cut_index = RunAviDecoderHarness(whole.data(), idx1 + 100);
  EXPECT_TRUE(cut_index.opened);
  EXPECT_EQ(cut_index.video_frames, 90);
}

// Every input the fuzzer once crashed on stays in the repository and keeps passing.
TEST(AVIDecBadInput, FuzzRegressions) {
  const std::filesystem::path dir =
      std::filesystem::path(TRACKETTE_SOURCE_DIR) / "tests/data/fuzz-regressions/avi_decoder";
  // Missing inputs skip the test. Inputs that are present only have to run through without
  // crashing, and at least one regular file must be there.
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no regression inputs";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const Bytes bytes = test::ReadFileBytes(entry.path());
    SCOPED_TRACE(entry.path().filename().string());
    RunAviDecoderHarness(bytes.data(), bytes.size());
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace trackette
