/*
 * Checks the lookup of chunks stored after a file's RIFF chunk: each case built by FileWith is
 * written to a temporary file and opened through DiskFileIO, and FindAppendedChunk and
 * ReadAppendedChunk must agree on where the payload is, or that there is none. Chunks written with
 * WriteAppendedChunk must be found again through the same handle, and a handle that was never
 * opened finds and writes nothing.
 */
#include "format/appended_chunks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "format/disk_file_io.h"
#include "support/test_support.h"

namespace trackette {
namespace {

// Keeping the declared and stored sizes apart lets a case write a header that claims more payload
// than actually follows it.
struct Chunk {
  std::string id;
  uint32_t declared_size;  // what the header says
  uint32_t stored_size;    // payload bytes actually present
};

// "RIFF", riff_size, riff_size bytes of body, then the chunks; chunk payload byte i is i + 1.
std::vector<uint8_t> FileWith(uint32_t riff_size, const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> bytes(8 + riff_size, 0xAA);
  StoreLE32(bytes.data(), FourCC("RIFF"));
  StoreLE32(bytes.data() + 4, riff_size);
  // Chunks follow the body back to back with no pad byte. With riff_size 13, gsrh starts at 21 and
  // ends at 21 + 8 + 7 = 36, so gsr1's payload begins at 44.
  for (const Chunk& c : chunks) {
    const size_t at = bytes.size();
    bytes.resize(at + 8 + c.stored_size);
    std::copy(c.id.begin(), c.id.end(), bytes.begin() + static_cast<long>(at));
    StoreLE32(bytes.data() + at + 4, c.declared_size);
    for (uint32_t i = 0; i < c.stored_size; ++i)
      bytes[at + 8 + i] = static_cast<uint8_t>(i + 1);
  }
  return bytes;
}

TEST(AppendedChunks, FindsChunksAfterTheRiffChunk) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* wanted;
    bool found;
    uint32_t position, size;  // of the payload, when found
  };
  // A zero declared size ends the search before any later chunk is reached. A chunk counts only
  // when its whole declared payload lies inside the file.
  const Case cases[] = {
      {"second chunk", FileWith(12, {{"kvh1", 36, 36}, {"gps1", 64, 64}}), "gps1", true,
       20 + 44 + 8, 64},
      {"odd RIFF size", FileWith(13, {{"gsrh", 7, 7}, {"gsr1", 16, 16}}), "gsr1", true, 21 + 15 + 8,
       16},
      {"wanted chunk absent", FileWith(12, {{"kvh1", 36, 36}}), "gps1", false, 0, 0},
      {"size 0 ends the search", FileWith(12, {{"gps1", 0, 0}, {"kvh1", 36, 36}}), "kvh1", false, 0,
       0},
      {"size beyond the file", FileWith(12, {{"kvh1", 0xFFFFFF00u, 36}}), "kvh1", false, 0, 0},
      {"payload one byte short", FileWith(12, {{"kvh1", 36, 35}}), "kvh1", false, 0, 0},
      {"RIFF size beyond the file", FileWith(12, {{"kvh1", 36, 36}}), "kvh1", false, 0, 0},
      {"truncated chunk header", FileWith(12, {{"kvh1", 36, 36}}), "gps1", false, 0, 0},
      {"not a RIFF file", FileWith(12, {{"kvh1", 36, 36}}), "kvh1", false, 0, 0},
      {"empty file", {}, "kvh1", false, 0, 0},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = c.file;
    const std::string name = c.name;
    // These three cases patch the copy with bytes that FileWith cannot express.
    if (name == "RIFF size beyond the file") StoreLE32(file.data() + 4, 0xFFFFFFF0u);
    if (name == "truncated chunk header") file.insert(file.end(), {'g', 'p', 's', '1', 9});
    if (name == "not a RIFF file") file[3] = 'X';
    test::WriteFileBytes(dir / "f.avi", file);

    DiskFileIO io;
    ASSERT_NE(io.Open(dir / "f.avi", "rb"), nullptr);
    const uint32_t id = LoadLE32(c.wanted);
    AppendedChunkPlace place;
    ASSERT_EQ(FindAppendedChunk(&io, id, &place), c.found);
    // Starting at 99 shows that a failed read resets size to 0.
    uint32_t size = 99;
    uint8_t* payload = ReadAppendedChunk(&io, id, &size);
    if (!c.found) {
      EXPECT_EQ(payload, nullptr);
      EXPECT_EQ(size, 0u);
      continue;
    }
    EXPECT_EQ(place.payload_position, c.position);
    EXPECT_EQ(place.size, c.size);
    ASSERT_NE(payload, nullptr);
    ASSERT_EQ(size, c.size);
    for (uint32_t i = 0; i < size; ++i)
      ASSERT_EQ(payload[i], static_cast<uint8_t>(i + 1));
    // The payload is a heap buffer owned by the caller, so it is released with std::free.
    std::free(payload);
  }
}

TEST(AppendedChunks, WrittenChunksAreFoundAgain) {
  test::TempDir dir;
  DiskFileIO io;
  ASSERT_NE(io.Open(dir / "w.avi", "w+b"), nullptr);
  const std::vector<uint8_t> riff = FileWith(5, {});  // odd size: no alignment after it
  ASSERT_EQ(io.Write(riff.data(), static_cast<int32_t>(riff.size())), 13);
  const std::string gps(64, 'g');
  const std::string header(36, 'h');
  EXPECT_EQ(WriteAppendedChunk(&io, FourCC("gps1"), gps.data(), 64), 0);
  EXPECT_EQ(WriteAppendedChunk(&io, FourCC("gsr1"), nullptr, 0), 0);  // nothing written
  EXPECT_EQ(WriteAppendedChunk(&io, FourCC("gsr1"), nullptr, 8), -1);
  EXPECT_EQ(WriteAppendedChunk(&io, FourCC("kvh1"), header.data(), 36), 0);
  // Position(2) must report 13 + 72 + 44, the RIFF part plus gps1 and kvh1 with their 8-byte
  // headers. The empty gsr1 write and the refused null one added no bytes.
  EXPECT_EQ(io.Position(2), 13 + 72 + 44);

  for (const auto& [id, text] : {std::pair{"gps1", gps}, std::pair{"kvh1", header}}) {
    uint32_t size = 0;
    uint8_t* payload = ReadAppendedChunk(&io, LoadLE32(id), &size);
    ASSERT_NE(payload, nullptr) << id;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), size), text);
    std::free(payload);
  }
}

// An io that was never opened gives no chunk and refuses writes with -1.
TEST(AppendedChunks, ClosedFileHasNoChunks) {
  DiskFileIO io;
  AppendedChunkPlace place;
  EXPECT_FALSE(FindAppendedChunk(&io, FourCC("kvh1"), &place));
  EXPECT_EQ(WriteAppendedChunk(&io, FourCC("kvh1"), "x", 1), -1);
}

}  // namespace
}  // namespace trackette
