/*
 * Tests KVCardAVICodec against a card image built by MakeMiniCard with two directory entries,
 * PICT0001 at cluster 3 and PICT0002 at cluster 4099. Each test first writes an AVI header sector,
 * an index and metadata blocks into PICT0001 through Put, which addresses bytes relative to the
 * file's start. It then mounts the card with Open, which opens the file through the codec's
 * Reader, and checks what ReadHeader, ReadGSensor, ReadGps and ReadIq return. Every buffer that is
 * handed out goes back through FreeBuffer, including a null one.
 */
#include "card/kv_card_avi_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "card/card_fixture.h"
#include "card/qdisk_system.h"
#include "support/test_support.h"

namespace trackette {
namespace {

using test::Bytes;
using test::DirEntryBytes;

// The image holds the first 128 MiB plus room after the data region for PICT0001's 0x8000000-byte
// extent. That extent ends with the metadata blocks at file offsets 0x7FE8000, 0x7FF0000 and
// 0x7FF8000.
constexpr uint64_t kCardSize = 0x8000000 + 0x9000000;

// The fixed facts of a recorder's AVI header sector.
struct HeaderFacts {
  uint32_t total_frames = 90;
  uint32_t width = 1280;
  uint32_t height = 720;
  uint8_t fps = 30;
  uint8_t stamp[6] = {24, 6, 1, 12, 30, 45};
  uint8_t levels[3] = {3, 4, 5};
  uint8_t group_key = 7;
  // The codec looks for the index at 500 + movi_size, so this default puts the index header at
  // file offset 0x10000.
  uint32_t movi_size = 0x10000 - 500;  // index header sector at 0x10000
};

// Lays out the header at the byte offsets the codec reads: "RIFF" at 0, "AVI " at 8, frames at 48,
// width and height at 64 and 68, fps at 132, stamp at 310, the three levels at 317, the group key
// at 321, and the LIST/movi chunk at 500 to 511.
Bytes HeaderSector(const HeaderFacts& f) {
  Bytes s(512, 0);
  std::memcpy(&s[0], "RIFF", 4);
  std::memcpy(&s[8], "AVI ", 4);
  StoreLE32(&s[48], f.total_frames);
  StoreLE32(&s[64], f.width);
  StoreLE32(&s[68], f.height);
  s[132] = f.fps;
  std::memcpy(&s[310], f.stamp, 6);
  std::memcpy(&s[317], f.levels, 3);
  s[321] = f.group_key;
  std::memcpy(&s[500], "LIST", 4);
  StoreLE32(&s[504], f.movi_size);
  std::memcpy(&s[508], "movi", 4);
  return s;
}

// Byte appenders: the optimiser sees no fixed-size buffer indexed past its end.
void AppendLE32(Bytes* out, uint32_t v) {
  // Least significant byte first, so 16 becomes 10 00 00 00.
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void AppendTag(Bytes* out, const char* tag) {
  out->insert(out->end(), tag, tag + 4);
}

// The index header sector ("00dc", 16, "idx1", size) followed by the entries.
Bytes IndexBytes(uint32_t index_size, const std::vector<AVIINDEX_ENTRY>& entries,
                 const char* tag = "idx1") {
  // The stated index_size is written as given and is independent of the entries, so cases can
  // claim sizes that the entries do not back.
  Bytes b;
  b.reserve(16 + entries.size() * 16);
  AppendTag(&b, "00dc");
  AppendLE32(&b, 16);
  AppendTag(&b, tag);
  AppendLE32(&b, index_size);
  for (const AVIINDEX_ENTRY& e : entries) {
    AppendLE32(&b, e.chunk_id);
    AppendLE32(&b, e.flags);
    AppendLE32(&b, e.offset);
    AppendLE32(&b, e.size);
  }
  return b;
}

// An index of `count` entries whose last one ends at last_offset + last_size.
Bytes IndexWithLast(uint32_t count, uint32_t last_offset, uint32_t last_size) {
  // Zero entries give just the 16-byte index header, with a stated size of 0.
  if (count == 0) return IndexBytes(0, {});
  // The filler entries all point at offset 4 with size 1000. Only the last entry, a "01wb" chunk,
  // carries the values the codec derives the size from.
  std::vector<AVIINDEX_ENTRY> entries(count, AVIINDEX_ENTRY{FourCC("00dc"), 0x10, 4, 1000});
  entries.back() = {FourCC("01wb"), 0x10, last_offset, last_size};
  // Each entry is 16 bytes, so 100 entries state a size of 1600.
  return IndexBytes(count * 16, entries);
}

// Writes an 8-byte tag and length header, then any extra header bytes (KVIQ has 4), then the data.
// The stated length need not match the data.
Bytes Block(const char* tag, uint32_t length, const Bytes& data, const Bytes& extra = {}) {
  Bytes b;
  AppendTag(&b, tag);
  AppendLE32(&b, length);
  b.insert(b.end(), extra.begin(), extra.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The seed makes each block's content distinct, so reading the wrong block shows up. The i >> 8
// term shifts each 256-byte run, so the pattern does not repeat every 256 bytes.
Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i)
    b[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
  return b;
}

class KVCardAVICodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // PICT0001 keeps the default size. PICT0002 starts 4096 clusters later but claims only 4096
    // bytes.
    m_d = test::MakeMiniCard(
        Image(),
        {DirEntryBytes("PICT0001AVI", 0x20, 3), DirEntryBytes("PICT0002AVI", 0x20, 3 + 4096, 4096)},
        {}, {}, kCardSize);
    // Clusters are numbered from 2 and are 32 KiB each, so cluster 3 is 0x8000 past the data
    // region.
    m_file = m_d + 0x8000;  // cluster 3
  }
  std::filesystem::path Image() const { return m_dir / "card.img"; }
  void Put(uint64_t offset, const Bytes& bytes) { test::PutAt(Image(), m_file + offset, bytes); }
  void PutHeader(const HeaderFacts& f) { Put(0, HeaderSector(f)); }

  // Mounts the card and opens PICT0001 without parsing.
  KVCardAVICodec& Open(const char* name = "PICT0001") {
    test::UseImages({Image()});
    EXPECT_EQ(m_disk.Init('D'), 0);
    // The background check of the card is stopped, so resizing the image during a test is not
    // reported as a removal.
    m_disk.StopWatcher();
    // A fresh codec on each Open keeps no state from an earlier loop iteration.
    m_codec = std::make_unique<KVCardAVICodec>(&m_disk);
    EXPECT_EQ(m_codec->Reader().Open(name, false), 0);
    return *m_codec;
  }

  // Copies the 36-byte record that ReadHeader returns into a RecordingHeader. ok tells whether any
  // bytes came back at all.
  RecordingHeader Header(bool* ok = nullptr) {
    uint32_t size = 0;
    uint8_t* bytes = m_codec->ReadHeader(&size);
    RecordingHeader h{};
    if (ok != nullptr) *ok = bytes != nullptr;
    if (bytes != nullptr) {
      EXPECT_EQ(size, 36u);
      std::memcpy(&h, bytes, sizeof h);
    }
    m_codec->FreeBuffer(bytes);
    return h;
  }

  test::TempDir m_dir;
  uint64_t m_d = 0;
  uint64_t m_file = 0;
  QDiskSystem m_disk;
  std::unique_ptr<KVCardAVICodec> m_codec;
};

TEST_F(KVCardAVICodecTest, BuildsTheHeaderFromTheFixedPlaces) {
  HeaderFacts f;
  PutHeader(f);
  // Traced: (0x200000 + 0x8000 + 0x10200) >> 20 = 0x218200 >> 20 = 2 MiB.
  Put(f.movi_size + 500, IndexWithLast(100, 0x200000, 0x8000));
  Open();
  const RecordingHeader h = Header();
  // 1280x720 maps to resolution code 1.
  EXPECT_EQ(std::string(h.version, 4), "0040");
  EXPECT_EQ(h.carried_bytes[0], 0);  // byte 4
  EXPECT_EQ(h.resolution, 1);
  EXPECT_EQ(h.slot, 0);
  EXPECT_EQ(h.fps, 30);
  EXPECT_EQ(0, std::memcmp(h.start, f.stamp, 6));
  EXPECT_EQ(h.size_mib, (0x200000 + 0x8000 + 0x10200) >> 20);
  EXPECT_EQ(h.lock_flags, 0);
  EXPECT_EQ(h.damaged, 0);
  EXPECT_EQ(h.group_key, 7);
  EXPECT_EQ(h.group_key_high, 0);  // byte 29
  EXPECT_EQ(h.total_frames, 90u);
  EXPECT_EQ(m_codec->Width(), 1280u);
  EXPECT_EQ(m_codec->Height(), 720u);
}

// The size in MiB comes from the last index entry, and only from an index shorter than three
// entries per frame; a header without an index at the computed place is a damaged recording.
TEST_F(KVCardAVICodecTest, SizeAndDamageRules) {
  struct Case {
    const char* what;
    uint32_t total_frames;
    Bytes index;
    uint32_t movi_size;
    uint16_t size_mib;
    uint8_t damaged;
    uint32_t frames_out;
  };
  // With this movi size, every case's index starts at file offset 0x10000.
  const uint32_t m = 0x10000 - 500;
  // 300 entries against 100 frames is not below 3 x 100, so the size is 0. Against 101 frames it
  // is below 303, so the size is (0x7C00000 + 0x10000 + 0x10200) >> 20 = 124. For the 128 MiB cap,
  // 0x8111200 >> 20 = 129, which is clamped to 128. In the last case the index starts 512 bytes
  // before 0x7FE8000 and a claimed size of 0x100000 runs into the KVIQ block.
  const Case cases[] = {
      {"zero total frames", 0, IndexWithLast(300, 0x7C00000, 0x10000), m, 0, 1, 0},
      {"300 entries are not below 3 x 100", 100, IndexWithLast(300, 0x7C00000, 0x10000), m, 0, 0,
       100},
      {"300 entries are below 3 x 101", 101, IndexWithLast(300, 0x7C00000, 0x10000), m, 124, 0,
       101},
      {"one entry", 1, IndexWithLast(1, 4, 512), m, 0, 0, 1},
      {"at most 128 MiB", 50, IndexWithLast(3, 0x8100000, 0x1000), m, 128, 0, 50},
      {"an index of no whole entry", 50, IndexBytes(15, {}), m, 0, 1, 0},
      {"an index of size 0", 50, IndexBytes(0, {}), m, 0, 1, 0},
      {"an index claiming 0xFFFFFFFF bytes", 50, IndexBytes(0xFFFFFFFF, {}), m, 0, 1, 0},
      {"a first entry at offset 0", 50,
       IndexBytes(32, {{FourCC("00dc"), 0x10, 0, 1000}, {FourCC("01wb"), 0x10, 1016, 512}}), m, 0,
       1, 0},
      {"no idx1 at the computed place", 50, IndexBytes(48, {}, "JUNK"), m, 0, 1, 0},
      {"index place beyond the file", 50, {}, 0x7FFFFFF0, 0, 1, 0},
      {"an index reaching into the metadata blocks", 50, IndexBytes(0x100000, {}),
       0x7FE8000 - 512 - 500, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeaderFacts f;
    f.total_frames = c.total_frames;
    f.movi_size = c.movi_size;
    PutHeader(f);
    // An empty index means the index place is left blank. The sum is done in 64 bits.
    if (!c.index.empty()) Put(uint64_t{c.movi_size} + 500, c.index);
    Open();
    bool ok = false;
    const RecordingHeader h = Header(&ok);
    // Even a damaged recording still yields a header record.
    ASSERT_TRUE(ok);
    EXPECT_EQ(h.size_mib, c.size_mib);
    EXPECT_EQ(h.damaged, c.damaged);
    EXPECT_EQ(h.total_frames, c.frames_out);
    // Zeroes the index again, so the next case at the same place does not find this case's bytes.
    Put(uint64_t{c.movi_size} + 500, Bytes(c.index.size(), 0));
  }
}

TEST_F(KVCardAVICodecTest, ResolutionCodeFollowsThePictureSize) {
  const struct {
    uint32_t w, h;
    uint8_t code;
  } sizes[] = {{640, 480, 2}, {1280, 480, 5},  {1440, 240, 5},
               {720, 240, 3}, {1920, 1080, 8}, {100, 100, 0}};
  for (const auto& s : sizes) {
    HeaderFacts f;
    f.width = s.w;
    f.height = s.h;
    PutHeader(f);
    Put(f.movi_size + 500, IndexWithLast(10, 4, 512));
    Open();
    EXPECT_EQ(Header().resolution, s.code) << s.w << "x" << s.h;
  }
}

TEST_F(KVCardAVICodecTest, ReadsTheGSensorBlockWithTheLevelsOfTheHeader) {
  PutHeader({});
  const Bytes samples = Pattern(800, 1);
  // The KVGS block lives at 0x7FF0000.
  Put(0x7FF0000, Block("KVGS", 800, samples));
  Open();
  uint32_t size = 0;
  GSensorHeader header{};
  uint8_t* data = m_codec->ReadGSensor(&size, &header);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 800u);
  // 800 bytes hold 100 samples, so each sample is 8 bytes.
  EXPECT_EQ(size / sizeof(GSensorSample), 100u);
  EXPECT_EQ(Bytes(data, data + size), samples);
  EXPECT_EQ(header.data_size, 800u);
  // The levels come from header bytes 317 to 319, not from the block.
  EXPECT_EQ(header.x_level, 3);
  EXPECT_EQ(header.y_level, 4);
  EXPECT_EQ(header.z_level, 5);
  m_codec->FreeBuffer(data);
}

TEST_F(KVCardAVICodecTest, ReadsGpsAndImageQualityBlocksAcrossSectors) {
  PutHeader({});
  const Bytes gps = Pattern(32 * 61, 9);  // spans five sectors
  Put(0x7FF8000, Block("KVGI", static_cast<uint32_t>(gps.size()), gps));
  const Bytes iq = Pattern(22 * 90, 17);
  const Bytes iq_extra = {0xA1, 0xA2, 0xA3, 0xA4};
  // The 4 extra bytes after the KVIQ header come back in header.unread and are not part of the
  // data.
  Put(0x7FE8000, Block("KVIQ", static_cast<uint32_t>(iq.size()), iq, iq_extra));
  Open();

  uint32_t size = 0;
  uint8_t* data = m_codec->ReadGps(&size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Bytes(data, data + size), gps);
  m_codec->FreeBuffer(data);

  IqHeader header{};
  data = m_codec->ReadIq(&size, &header);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Bytes(data, data + size), iq);
  EXPECT_EQ(std::string(header.tag, 4), "KVIQ");
  EXPECT_EQ(header.length, iq.size());
  EXPECT_EQ(Bytes(header.unread, header.unread + 4), iq_extra);
  m_codec->FreeBuffer(data);
}

TEST_F(KVCardAVICodecTest, MissingOrEmptyBlocksGiveNoData) {
  PutHeader({});
  // A KVGS tag at the KVGI place means ReadGps finds no GPS block there.
  Put(0x7FF8000, Block("KVGS", 64, Pattern(64, 1)));  // another block's tag
  Put(0x7FF0000, Block("KVGS", 0, {}));
  Open();
  // The 99 and x_level 9 sentinels show that size and the GSensor header are cleared on failure.
  uint32_t size = 99;
  GSensorHeader gs{};
  gs.x_level = 9;
  EXPECT_EQ(m_codec->ReadGps(&size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(m_codec->ReadGSensor(&size, &gs), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(gs.x_level, 0);
  IqHeader iq{};
  EXPECT_EQ(m_codec->ReadIq(&size, &iq), nullptr);
  EXPECT_EQ(size, 0u);
}

// A stated length beyond the 32 KiB block gives what the block holds, not the next block.
TEST_F(KVCardAVICodecTest, BlockLengthIsBoundedByTheBlock) {
  PutHeader({});
  // A length of 0xFFFFFFFF is capped at the 32 KiB block minus its 8-byte header. KVIQ loses 12
  // bytes because of its 4 extra header bytes.
  Put(0x7FF0000, Block("KVGS", 0xFFFFFFFF, Pattern(0x8000 - 8, 3)));
  Put(0x7FE8000, Block("KVIQ", 0x40000, Pattern(0x8000 - 12, 5), {0, 0, 0, 0}));
  Put(0x7FF8000, Block("KVGI", 0x8000, Pattern(0x8000 - 8, 7)));
  Open();
  uint32_t size = 0;
  // A null header pointer is accepted.
  uint8_t* data = m_codec->ReadGSensor(&size, nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 0x8000u - 8);
  EXPECT_EQ(Bytes(data, data + size), Pattern(0x8000 - 8, 3));
  m_codec->FreeBuffer(data);
  data = m_codec->ReadIq(&size, nullptr);
  EXPECT_EQ(size, 0x8000u - 12);
  m_codec->FreeBuffer(data);
  // The last block ends with the file.
  data = m_codec->ReadGps(&size);
  EXPECT_EQ(size, 0x8000u - 8);
  EXPECT_EQ(Bytes(data, data + size), Pattern(0x8000 - 8, 7));
  m_codec->FreeBuffer(data);
}

// A directory entry that claims a small file: the blocks lie outside it and are not read.
TEST_F(KVCardAVICodecTest, BlocksOutsideASmallFileAreNotRead) {
  // PICT0002 at cluster 4099 starts at D + 4097 x 32 KiB. Its directory entry claims only 4096
  // bytes, so the block at 0x7FF0000 lies outside it.
  test::PutAt(Image(), m_d + (3 + 4096 - 2) * 0x8000ull, HeaderSector({}));
  test::PutAt(Image(), m_d + (3 + 4096 - 2) * 0x8000ull + 0x7FF0000,
              Block("KVGS", 8, Pattern(8, 1)));
  Open("PICT0002");
  uint32_t size = 0;
  EXPECT_EQ(m_codec->ReadGSensor(&size, nullptr), nullptr);
  bool ok = false;
  const RecordingHeader h = Header(&ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(h.damaged, 1);  // the index place lies beyond the 4096-byte file
}

TEST_F(KVCardAVICodecTest, NothingIsReadBeforeTheReaderIsOpen) {
  test::UseImages({Image()});
  ASSERT_EQ(m_disk.Init('D'), 0);
  m_disk.StopWatcher();
  KVCardAVICodec codec(&m_disk);
  // The 5 shows that size is reset even when no reader is open.
  uint32_t size = 5;
  EXPECT_EQ(codec.ReadHeader(&size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(codec.ReadGps(&size), nullptr);
  // PICT0003 has no directory entry.
  EXPECT_NE(codec.Reader().Open("PICT0003", false), 0);  // no such card file
  // A card file that does not begin with "RIFF" is not a recording.
  EXPECT_NE(codec.Reader().Open("PICT0001", false), 0);
  EXPECT_EQ(codec.ReadHeader(&size), nullptr);
}

TEST_F(KVCardAVICodecTest, TruncatedImageFailsTheHeaderWithoutACrash) {
  HeaderFacts f;
  // This puts the index at 0x100000, and the image is cut at 0x80000 into the file, before the
  // index.
  f.movi_size = 0x100000 - 500;
  PutHeader(f);
  Open();
  // The card image ends inside the recording, before its index place.
  std::filesystem::resize_file(Image(), m_file + 0x80000);
  uint32_t size = 0;
  EXPECT_EQ(m_codec->ReadHeader(&size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(m_codec->ReadGps(&size), nullptr);
}

}  // namespace
}  // namespace trackette
