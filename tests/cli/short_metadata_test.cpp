// A recording whose GPS and G-sensor chunks are shorter than one record: the readers find no
// records, and info, kml and play go on without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "common/byte_order.h"
#include "sim/sim_test_util.h"
#include "support/json_lines.h"
#include "support/test_support.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;

// Writes a one-second simulated recording, then rebuilds it with its gps1 chunk cut to 20 payload
// bytes and its gsr1 chunk cut to 5. info, kml and play must all still succeed. info must report
// empty gps and gsensor lists while the later iq data is still found, and kml must write a
// coordinates element with no points. WithShortChunks keeps the RIFF part as it is and writes each
// appended chunk again with a header that states its new size, so the chunks after a cut one still
// start where a reader walking the headers expects them.
std::string Cli(const std::string& args) {
  return test::ShellQuote(test::CliPath()) + " " + args + " 2>/dev/null";
}

// The recording with every appended chunk named in `cut` shortened to the given payload size.
std::vector<uint8_t> WithShortChunks(const std::vector<uint8_t>& file,
                                     const std::map<std::string, uint32_t>& cut) {
  const auto chunks = test::AppendedChunks(file);
  // Keeps the 8-byte RIFF header and the little-endian size stored at offset 4; everything after
  // that is rewritten chunk by chunk.
  std::vector<uint8_t> out(file.begin(), file.begin() + 8 + LoadLE32(&file[4]));
  for (const auto& c : chunks) {
    const auto it = cut.find(c.id);
    // min keeps a cut from growing a chunk past its real payload.
    const uint32_t size = it != cut.end() ? std::min(it->second, c.size) : c.size;
    const size_t at = out.size();
    out.resize(at + 8);
    std::memcpy(&out[at], c.id.data(), 4);
    // The new header states the cut size, and only that many payload bytes follow from the chunk's
    // payload offset.
    StoreLE32(&out[at + 4], size);
    out.insert(out.end(), file.begin() + static_cast<long>(c.offset),
               file.begin() + static_cast<long>(c.offset + size));
  }
  return out;
}

TEST(ShortMetadataChunks, ReadersFindNoRecordsAndTheCommandsGoOn) {
  test::TempDir dir;
  // Set in this process so the commands it starts inherit it and keep their state inside the
  // temporary folder.
  setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
  const fs::path rec = dir / "rec.avi";
  ASSERT_EQ(
      test::RunCommand(Cli("simulate file --size 640x480 --fps 15 --seconds 1 --quantiser 24 " +
                           test::ShellQuote(rec.string())))
          .exit_code,
      0);
  const std::vector<uint8_t> full = test::ReadFileBytes(rec);
  // Both chunks must exist before the cut, so the test cannot pass just because they were never
  // there.
  ASSERT_NE(test::FindChunk(test::AppendedChunks(full), "gps1"), nullptr);
  ASSERT_NE(test::FindChunk(test::AppendedChunks(full), "gsr1"), nullptr);
  const std::vector<uint8_t> cut = WithShortChunks(full, {{"gps1", 20}, {"gsr1", 5}});
  // A later chunk is still found in the rewritten file, so the rebuilt chunk chain holds together.
  ASSERT_NE(test::FindChunk(test::AppendedChunks(cut), "iqd1"), nullptr);
  test::WriteFileBytes(rec, cut);

  const auto info = test::RunCommand(Cli("info --json " + test::ShellQuote(rec.string())));
  ASSERT_EQ(info.exit_code, 0);
  // at(0) throws if info printed no JSON line.
  const auto j = test::JsonLines(info.out).at(0);
  EXPECT_EQ(j["gps"].size(), 0u);
  EXPECT_EQ(j["gsensor"].size(), 0u);
  EXPECT_GT(j["iq"].size(), 0u);  // the chunks after them are still found

  const fs::path out = dir / "kml";
  const auto kml = test::RunCommand(Cli("kml " + test::ShellQuote(rec.string()) + " --out " +
                                        test::ShellQuote(out.string()) + " --json"));
  ASSERT_EQ(kml.exit_code, 0) << kml.out;
  // The last JSON line of kml is its summary.
  const auto summary = test::JsonLines(kml.out).back();
  EXPECT_EQ(summary["result"], "finished");
  ASSERT_EQ(summary["files"].size(), 1u);
  const std::string text = test::ReadFileText(summary["files"][0].get<std::string>());
  // The coordinates element holds only a CRLF line break and no points.
  EXPECT_NE(text.find("<coordinates>\r\n</coordinates>"), std::string::npos) << text;

  const auto play =
      test::RunCommand(Cli("play " + test::ShellQuote(rec.string()) + " --seconds 1 --json"));
  EXPECT_EQ(play.exit_code, 0);
}

}  // namespace
}  // namespace trackette
