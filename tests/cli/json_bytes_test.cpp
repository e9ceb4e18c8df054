// --json output of texts that are not UTF-8: a recording header's text, a card directory name and
// file paths with a 0xFF byte come out with U+FFFD in their place, and the output stays JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "card/card_fixture.h"
#include "common/byte_order.h"
#include "sim/sim_test_util.h"
#include "support/json_lines.h"
#include "support/test_support.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;

constexpr const char* kReplacement = "\xEF\xBF\xBD";

std::string Cli(const std::string& args) {
  return test::ShellQuote(test::CliPath()) + " " + args + " 2>/dev/null";
}

std::string Q(const fs::path& path) {
  return test::ShellQuote(path.string());
}

// The data region D of a card image, from the recorder volume's boot sector.
uint64_t DataRegion(const fs::path& image) {
  const test::Bytes b = test::GetAt(image, 0x8000000, 512);
  return 0x8000000 + (uint64_t{LoadLE16(&b[14])} + b[16] * uint64_t{LoadLE32(&b[36])}) * 512;
}

class JsonOfForeignBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", m_dir.path().c_str(), 1);
    fs::create_directories(m_odd);
    for (const fs::path& folder : {m_dir.path(), m_odd}) {
      ASSERT_EQ(test::RunCommand(Cli("simulate file --size 640x480 --fps 15 --seconds 1 "
                                     "--quantiser 24 " +
                                     Q(folder / "rec.avi")))
                    .exit_code,
                0);
      ASSERT_EQ(test::RunCommand(Cli("simulate card --card-size 2049M --picture 320x240 "
                                     "--quantiser 24 --seconds 1 --groups 1 " +
                                     Q(folder / "card.img")))
                    .exit_code,
                0);
    }
    // The header's version text and the first directory name get a 0xFF byte.
    test::Bytes rec = test::ReadFileBytes(m_dir / "rec.avi");
    const auto chunks = test::AppendedChunks(rec);
    const auto* kvh1 = test::FindChunk(chunks, "kvh1");
    ASSERT_NE(kvh1, nullptr);
    rec[kvh1->offset + 1] = 0xFF;
    test::WriteFileBytes(m_dir / "rec.avi", rec);
    const uint8_t ff = 0xFF;
    test::PutAt(m_dir / "card.img", DataRegion(m_dir / "card.img") + 6, &ff, 1);
  }

  test::TempDir m_dir;
  const fs::path m_odd = m_dir / "card\xFF";
};

TEST_F(JsonOfForeignBytes, EveryJsonOutputStaysValid) {
  struct Case {
    const char* what;
    std::string args;
    bool lines;  // one object per line, else one indented document
  };
  const std::vector<Case> cases = {
      {"header text", "info --json " + Q(m_dir / "rec.avi"), true},
      {"directory name", "card list --json " + Q(m_dir / "card.img"), false},
      {"directory name, playing", "play --card " + Q(m_dir / "card.img") + " --seconds 1 --json",
       true},
      {"file path", "info --json " + Q(m_odd / "rec.avi"), true},
      {"image path", "drives --json --card " + Q(m_odd / "card.img"), false},
      {"image path, settings", "card settings --json " + Q(m_odd / "card.img"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = test::RunCommand(Cli(c.args));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    std::vector<nlohmann::json> docs;
    try {
      docs = c.lines ? test::JsonLines(r.out)
                     : std::vector<nlohmann::json>{nlohmann::json::parse(r.out)};
    } catch (const nlohmann::json::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << r.out;
    }
    ASSERT_FALSE(docs.empty());
    bool replaced = false;
    for (const auto& d : docs)
      replaced = replaced || d.dump().find(kReplacement) != std::string::npos;
    EXPECT_TRUE(replaced) << r.out;
  }
}

}  // namespace
}  // namespace trackette
