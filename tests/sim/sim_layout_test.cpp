// The recorder's fixed header layout, the appended recorder chunks and the options for awkward
// recordings, read back byte by byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "format/recording_model.h"
#include "sim/sim_test_util.h"

namespace trackette {
namespace {

// Returns n raw bytes starting at `at` as a string. The caller must keep at + n within f.
std::string Text(const std::vector<uint8_t>& f, size_t at, size_t n = 4) {
  return std::string(reinterpret_cast<const char*>(&f[at]), n);
}

// Every number below is a fixed file offset that the recorder layout puts in the same place in
// every recording.
TEST(SimLayout, FixedOffsetsHoldWhatTheHeadersSay) {
  sim::SimOptions o = test::SmallOptions();
  o.width = 720;
  o.height = 240;
  o.fps = 30;
  o.start = {25, 11, 30, 23, 59, 58};
  o.group_key = 0x5A;
  o.gsensor_levels = {3, 1, 4};
  test::TempDir dir;
  sim::SimRecording rec;
  const auto path = test::WriteRecording(dir, o, &rec);
  const auto f = test::ReadFileBytes(path);
  ASSERT_EQ(f.size(), rec.file_size);

  EXPECT_EQ(Text(f, 0), "RIFF");
  EXPECT_EQ(Text(f, 8), "AVI ");
  EXPECT_EQ(Text(f, 24), "avih");
  // The total frame count comes from 30 fps × 2 seconds = 60.
  EXPECT_EQ(LoadLE32(&f[48]), 60u);
  EXPECT_EQ(LoadLE32(&f[64]), 720u);
  EXPECT_EQ(LoadLE32(&f[68]), 240u);
  // The frame rate is held in a single byte.
  EXPECT_EQ(f[132], 30);
  EXPECT_EQ(Text(f, 212), "strd");
  // The strd chunk carries 136 bytes, and the private stream header starts at its payload, offset
  // 220.
  EXPECT_EQ(LoadLE32(&f[216]), 136u);
  // Private stream header at 220: tag, start stamp, G-sensor levels, group key.
  EXPECT_EQ(f[220], 0);
  EXPECT_EQ(f[221], 0);
  EXPECT_EQ(f[222], 'V');
  EXPECT_EQ(f[223], 'K');
  // The six-byte start stamp sits at 310, the three G-sensor levels at 317 to 319, and the group
  // key at 321.
  EXPECT_EQ(0, std::memcmp(&f[310], o.start.data(), 6));
  EXPECT_EQ(f[317], 3);
  EXPECT_EQ(f[318], 1);
  EXPECT_EQ(f[319], 4);
  EXPECT_EQ(f[321], 0x5A);
  // The movi LIST has its size at 504 and its type at 508, and the first picture chunk follows at
  // 512.
  EXPECT_EQ(Text(f, 500), "LIST");
  EXPECT_EQ(Text(f, 508), "movi");
  EXPECT_EQ(Text(f, 512), "00dc");
  // The movi size counts from the "movi" type at 508, so 508 + movi is the first byte after the
  // list, where idx1 begins.
  const uint32_t movi = LoadLE32(&f[504]);
  ASSERT_LT(508u + movi + 8, f.size());
  EXPECT_EQ(Text(f, 508 + movi), "idx1");
  // RIFF ends with idx1; the appended chunks follow.
  const uint32_t index_size = LoadLE32(&f[508 + movi + 4]);
  // The index has one 16-byte entry per chunk: 60 pictures plus 2 one-second sound chunks gives 62
  // × 16 = 992.
  EXPECT_EQ(index_size, (60u + 2u) * 16u);
  // The RIFF size field plus its 8-byte header ends exactly at the end of idx1. Anything after
  // that is an appended chunk outside RIFF.
  EXPECT_EQ(8u + LoadLE32(&f[4]), 508u + movi + 8 + index_size);
  EXPECT_EQ(rec.avi_size, 8u + LoadLE32(&f[4]));
}

// Each index entry holds the id, the flags, the offset from the "movi" type and the size. The test
// follows every entry back to its chunk header.
TEST(SimLayout, IndexEntriesPointAtChunksInRecorderOrder) {
  sim::SimOptions o = test::SmallOptions();
  o.user_data = {{0, 40}};
  test::TempDir dir;
  sim::SimRecording rec;
  const auto f = test::ReadFileBytes(test::WriteRecording(dir, o, &rec));
  const uint32_t movi = LoadLE32(&f[504]);
  const size_t index = 508 + movi + 8;
  const uint32_t entries = LoadLE32(&f[index - 4]) / 16;
  // With 15 fps and 2 seconds, that is 2 × 16 = 32 entries: each second has 15 pictures and then
  // one sound chunk.
  ASSERT_EQ(entries, o.seconds * (o.fps + 1));
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = &f[index + 16 * i];
    const bool audio = i % (o.fps + 1) == o.fps;  // every fps pictures one second of sound
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e), 4), audio ? "01wb" : "00dc") << i;
    EXPECT_EQ(LoadLE32(e + 4), 0x10u);
    // Entry offsets count from the "movi" type at 508, so adding 508 gives the chunk header.
    const size_t header = 508 + LoadLE32(e + 8);
    ASSERT_LT(header + 8, f.size());
    EXPECT_EQ(0, std::memcmp(&f[header], e, 4)) << i;
    // The size in the chunk header must match the size in the index entry.
    EXPECT_EQ(LoadLE32(&f[header + 4]), LoadLE32(e + 12)) << i;
    if (audio) {
      EXPECT_EQ(LoadLE32(e + 12), rec.audio_chunk_size);
    }
    if (!audio) {
      // Every picture payload begins with the byte 0xFF.
      EXPECT_EQ(f[header + 8], 0xFF);
    }
  }
  EXPECT_EQ(rec.audio_chunk_size, 32u * 256u);  // 16160 samples = 32 blocks of 505
}

// Each user_data pair names a second and a block length. Here second 0 has no block, second 1 has
// 498 bytes and second 2 has 7 bytes.
TEST(SimLayout, UserDataFollowsTheAudioPayloadOutsideTheChunk) {
  sim::SimOptions o = test::SmallOptions();
  o.seconds = 3;
  o.user_data = {{1, 498}, {2, 7}};
  test::TempDir dir;
  sim::SimRecording rec;
  const auto f = test::ReadFileBytes(test::WriteRecording(dir, o, &rec));
  const uint32_t movi = LoadLE32(&f[504]);
  const size_t index = 508 + movi + 8;
  int second = 0;
  for (uint32_t i = 0; i < LoadLE32(&f[index - 4]) / 16; ++i) {
    const uint8_t* e = &f[index + 16 * i];
    if (std::memcmp(e, "01wb", 4) != 0) continue;
    // This is the first byte after the sound payload. A USR1 block sits here outside the chunk's
    // declared size, so a RIFF walker skips past it.
    const size_t after = 508 + LoadLE32(e + 8) + 8 + LoadLE32(e + 12);
    const std::string tag = Text(f, after);
    if (second == 0) {
      EXPECT_NE(tag, "USR1");
      EXPECT_EQ(Text(f, after), "00dc");
    } else {
      ASSERT_EQ(tag, "USR1") << second;
      const uint16_t length = LoadLE16(&f[after + 4]);
      EXPECT_EQ(length, second == 1 ? 498 : 7);
      // The block text is the start of "SIM USER DATA", cut to the block length: 7 gives "SIM
      // USE".
      EXPECT_EQ(Text(f, after + 6, std::min<size_t>(length, 13)),
                std::string("SIM USER DATA").substr(0, length));
      // The next chunk follows the block; the last block ends the movi list.
      if (second == 1) {
        EXPECT_EQ(Text(f, after + 6 + length), "00dc");
      }
      if (second == 2) {
        EXPECT_EQ(after + 6 + length, 508u + movi);
      }
    }
    ++second;
  }
  // Three seconds give three sound chunks, and each one has been visited.
  EXPECT_EQ(second, 3);
}

TEST(SimLayout, AppendedChunksCarryTheRecorderData) {
  sim::SimOptions o = test::SmallOptions();
  o.seconds = 6;
  o.start = {24, 2, 29, 23, 59, 57};
  o.group_key = 9;
  test::TempDir dir;
  sim::SimRecording rec;
  const auto f = test::ReadFileBytes(test::WriteRecording(dir, o, &rec));
  const auto chunks = test::AppendedChunks(f);
  std::vector<std::string> ids;
  for (const auto& c : chunks)
    ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"kvh1", "gps1", "gsrh", "gsr1", "iqdh", "iqd1"}));
  // The last appended chunk ends exactly at the end of the file, so nothing trails it.
  size_t end = chunks.empty() ? 0 : chunks.back().offset + chunks.back().size;
  EXPECT_EQ(end, f.size());

  const auto* kvh1 = test::FindChunk(chunks, "kvh1");
  ASSERT_NE(kvh1, nullptr);
  // The header chunk is 36 bytes. The memcpy below fills RecordingHeader from it.
  ASSERT_EQ(kvh1->size, 36u);
  RecordingHeader h;
  std::memcpy(&h, &f[kvh1->offset], sizeof h);
  EXPECT_EQ(std::string(h.version, 4), "0040");
  EXPECT_EQ(h.resolution, 0);  // 320 x 240 has no code of its own
  EXPECT_EQ(h.fps, 15);
  EXPECT_EQ(0, std::memcmp(h.start, o.start.data(), 6));
  // The size is rounded up to whole MiB: a file of 1 byte to 1 MiB counts as 1, and 1 MiB + 1 byte
  // counts as 2.
  EXPECT_EQ(h.size_mib, (f.size() + (1u << 20) - 1) >> 20);
  EXPECT_EQ(h.lock_flags, 0);
  EXPECT_EQ(h.damaged, 0);
  EXPECT_EQ(h.group_key, 9);
  // The frame count is 6 seconds × 15 fps = 90.
  EXPECT_EQ(h.total_frames, 90u);

  // One fix per second, keyed by the frame it applies from, stamped a second apart across the
  // leap day's midnight.
  const auto* gps1 = test::FindChunk(chunks, "gps1");
  ASSERT_NE(gps1, nullptr);
  // Six fixes of 32 bytes each.
  ASSERT_EQ(gps1->size, 6u * 32u);
  const auto fixes = DecodeGps(&f[gps1->offset], gps1->size);
  ASSERT_EQ(fixes.size(), 6u);
  for (size_t i = 0; i < fixes.size(); ++i) {
    // Each fix applies from frame i × 15, so the fix for second 2 is keyed 30.
    EXPECT_EQ(fixes[i].time_key, i * 15);
    EXPECT_EQ(fixes[i].valid, 1);
    EXPECT_GT(fixes[i].speed, 0.0);
    EXPECT_LT(fixes[i].speed, 90.0);
    if (i > 0) {
      // Consecutive fixes lie about speed x 1 s apart (a city drive, not a jump).
      const double dlat = (fixes[i].latitude - fixes[i - 1].latitude) * 111320;
      const double dlon = (fixes[i].longitude - fixes[i - 1].longitude) * 111320 *
                          std::cos(fixes[i].latitude * 3.14159265 / 180);
      EXPECT_LT(std::hypot(dlat, dlon), 30.0) << i;
    }
  }
  // The stamp of the sixth fix starts at byte 23 of its record. 24-02-29 23:59:57 plus 5 s crosses
  // the leap day into 24-03-01 00:00:02.
  const uint8_t* last_stamp = &f[gps1->offset + 5 * 32 + 23];
  EXPECT_EQ(std::vector<uint8_t>(last_stamp, last_stamp + 6),
            (std::vector<uint8_t>{24, 3, 1, 0, 0, 2}));

  const auto* gsrh = test::FindChunk(chunks, "gsrh");
  const auto* gsr1 = test::FindChunk(chunks, "gsr1");
  ASSERT_NE(gsrh, nullptr);
  ASSERT_NE(gsr1, nullptr);
  ASSERT_EQ(gsrh->size, 7u);
  // The first four bytes of gsrh give the size of the gsr1 payload.
  EXPECT_EQ(LoadLE32(&f[gsrh->offset]), gsr1->size);
  EXPECT_EQ(f[gsrh->offset + 4], 2);
  ASSERT_EQ(gsr1->size, 60u * 8u);  // ten samples a second
  // min_x starts at 0, so only negative x readings can lower it.
  int min_x = 0;
  for (size_t i = 0; i < 60; ++i) {
    const uint8_t* s = &f[gsr1->offset + 8 * i];
    // Each sample starts with the frame it falls in, rounded: sample 4 gives 0.4 × 15 = 6. x is at
    // +2 and z at +6.
    EXPECT_EQ(LoadLE16(s), static_cast<uint16_t>(std::lround(i * 0.1 * 15))) << i;
    min_x = std::min<int>(min_x, static_cast<int16_t>(LoadLE16(s + 2)));
    const int z = static_cast<int16_t>(LoadLE16(s + 6));
    // Gravity, as raw values that the recording's level scales to 1 g, give or take road bumps.
    EXPECT_GT(z, RawGSensorForG(0.6, rec.gsensor_header.z_level));
    EXPECT_LT(z, RawGSensorForG(1.4, rec.gsensor_header.z_level));
  }
  // The hard braking, well beyond road noise.
  EXPECT_LT(min_x, RawGSensorForG(-0.5, rec.gsensor_header.x_level));

  const auto* iqdh = test::FindChunk(chunks, "iqdh");
  const auto* iqd1 = test::FindChunk(chunks, "iqd1");
  ASSERT_NE(iqdh, nullptr);
  ASSERT_NE(iqd1, nullptr);
  // Bytes 4 to 7 of the 12-byte IQ header repeat the size of the iqd1 payload.
  ASSERT_EQ(iqdh->size, 12u);
  EXPECT_EQ(LoadLE32(&f[iqdh->offset + 4]), iqd1->size);
  // There is one 22-byte IQ record per frame, 90 in all.
  ASSERT_EQ(iqd1->size, 90u * 22u);
  const auto iq = DecodeIq(&f[iqd1->offset], iqd1->size);
  for (size_t i = 0; i < iq.size(); ++i) {
    EXPECT_EQ(iq[i].video_idx, i);
    EXPECT_GT(iq[i].IQRealRawY, 0u);
    EXPECT_GT(iq[i].IQgR, 0);
  }
  // Big-endian on file: frame 1 is stored as 00 01.
  EXPECT_EQ(f[iqd1->offset + 22], 0);
  EXPECT_EQ(f[iqd1->offset + 23], 1);
}

// Four recordings share seed 77 and differ only in GPS status. The status byte is at offset 2 of
// the first record.
TEST(SimLayout, GpsStatusesEncodeTheSameRoute) {
  // The same seed drives the same route; each status stores it in its own units.
  std::vector<std::vector<_GpsValEntry>> routes;
  for (char status : {'A', 'B', 'C', 'V'}) {
    sim::SimOptions o = test::SmallOptions();
    o.seconds = 4;
    o.gps_status = status;
    o.seed = 77;
    sim::SimRecording rec;
    test::TempDir dir;
    const auto f = test::ReadFileBytes(test::WriteRecording(dir, o, &rec));
    const auto chunks = test::AppendedChunks(f);
    const auto* gps1 = test::FindChunk(chunks, "gps1");
    ASSERT_NE(gps1, nullptr);
    EXPECT_EQ(f[gps1->offset + 2], status);
    routes.push_back(DecodeGps(&f[gps1->offset], gps1->size));
  }
  // Only statuses 'B' and 'C' are compared with 'A'. The tolerances allow for rounding when each
  // status stores the route in its own units. 'V' is checked only for invalid fixes.
  for (size_t s = 1; s < 3; ++s) {
    ASSERT_EQ(routes[s].size(), routes[0].size());
    for (size_t i = 0; i < routes[0].size(); ++i) {
      EXPECT_NEAR(routes[s][i].latitude, routes[0][i].latitude, 2e-4) << s << " " << i;
      EXPECT_NEAR(routes[s][i].longitude, routes[0][i].longitude, 2e-4) << s << " " << i;
      EXPECT_NEAR(routes[s][i].speed, routes[0][i].speed, 0.05) << s << " " << i;
      EXPECT_EQ(routes[s][i].course, routes[0][i].course);
    }
  }
  for (const auto& fix : routes[3])
    EXPECT_EQ(fix.valid, 0);
}

// name becomes the test name, apply changes the options before writing, and check inspects the raw
// bytes and the appended chunk list.
struct AwkwardCase {
  const char* name;
  void (*apply)(sim::SimOptions*);
  void (*check)(const std::vector<uint8_t>& file, const std::vector<test::AppendedChunk>& chunks);
};

const AwkwardCase kAwkward[] = {
    {"NoHeaderChunk", [](sim::SimOptions* o) { o->write_header_chunk = false; },
     [](const std::vector<uint8_t>&, const std::vector<test::AppendedChunk>& c) {
       EXPECT_EQ(test::FindChunk(c, "kvh1"), nullptr);
       EXPECT_NE(test::FindChunk(c, "gps1"), nullptr);
     }},
    {"ShortHeader", [](sim::SimOptions* o) { o->header_chunk_size = 20; },
     [](const std::vector<uint8_t>& f, const std::vector<test::AppendedChunk>& c) {
       const auto* k = test::FindChunk(c, "kvh1");
       ASSERT_NE(k, nullptr);
       EXPECT_EQ(k->size, 20u);
       EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[k->offset]), 4), "0040");
     }},
    {"ResolutionCode5", [](sim::SimOptions* o) { o->resolution_code = 5; },
     [](const std::vector<uint8_t>& f, const std::vector<test::AppendedChunk>& c) {
       const auto* k = test::FindChunk(c, "kvh1");
       ASSERT_NE(k, nullptr);
       // The resolution code is byte 15 of the header chunk.
       EXPECT_EQ(f[k->offset + 15], 5);
     }},
    {"ZeroTotalFrames", [](sim::SimOptions* o) { o->zero_total_frames = true; },
     [](const std::vector<uint8_t>& f, const std::vector<test::AppendedChunk>& c) {
       EXPECT_EQ(LoadLE32(&f[48]), 0u);
       const auto* k = test::FindChunk(c, "kvh1");
       ASSERT_NE(k, nullptr);
       EXPECT_EQ(f[k->offset + 27], 1);  // damaged
       EXPECT_EQ(LoadLE32(&f[k->offset + 32]), 0u);
       EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[512]), 4), "00dc");  // data kept
     }},
    {"NoIndex", [](sim::SimOptions* o) { o->write_index = false; },
     [](const std::vector<uint8_t>& f, const std::vector<test::AppendedChunk>& c) {
       EXPECT_EQ(LoadLE32(&f[44]) & 0x10u, 0u);  // main header flags: no index
       EXPECT_EQ(test::FindChunk(c, "idx1"), nullptr);
       ASSERT_FALSE(c.empty());
       EXPECT_EQ(c.front().id, "kvh1");
       // With no index, the first appended chunk's id (8 bytes before its payload) starts right
       // where the movi list ends.
       EXPECT_EQ(c.front().offset - 8, 508u + LoadLE32(&f[504]));
     }},
    {"SizeAndKey",
     [](sim::SimOptions* o) {
       o->size_mib = 117;
       o->group_key = 200;
     },
     [](const std::vector<uint8_t>& f, const std::vector<test::AppendedChunk>& c) {
       const auto* k = test::FindChunk(c, "kvh1");
       ASSERT_NE(k, nullptr);
       // The size in MiB is a 16-bit value at 24. The group key appears both at 28 and in the
       // private stream header at 321.
       EXPECT_EQ(LoadLE16(&f[k->offset + 24]), 117);
       EXPECT_EQ(f[k->offset + 28], 200);
       EXPECT_EQ(f[321], 200);
     }},
};

class SimAwkward : public ::testing::TestWithParam<AwkwardCase> {};

// One second keeps each file small. The size check keeps the fixed offsets up to 512 that the
// checks read inside the file.
TEST_P(SimAwkward, OptionShowsInTheFile) {
  sim::SimOptions o = test::SmallOptions();
  o.seconds = 1;
  GetParam().apply(&o);
  test::TempDir dir;
  const auto f = test::ReadFileBytes(test::WriteRecording(dir, o));
  ASSERT_GT(f.size(), 512u);
  GetParam().check(f, test::AppendedChunks(f));
}

// Each case is named by its name field, so a failure names the option at fault.
INSTANTIATE_TEST_SUITE_P(Cases, SimAwkward, ::testing::ValuesIn(kAwkward),
                         [](const ::testing::TestParamInfo<AwkwardCase>& info) {
                           return std::string(info.param.name);
                         });

// Same options and seed must give identical bytes across files. A different seed must change them.
TEST(SimLayout, SameSeedSameBytesOtherSeedOtherDrive) {
  sim::SimOptions o = test::SmallOptions();
  o.seconds = 1;
  test::TempDir dir;
  const auto a = test::ReadFileBytes(test::WriteRecording(dir, o, nullptr, "a.avi"));
  const auto b = test::ReadFileBytes(test::WriteRecording(dir, o, nullptr, "b.avi"));
  o.seed = 2;
  const auto c = test::ReadFileBytes(test::WriteRecording(dir, o, nullptr, "c.avi"));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

// Each bad option must fail with a message and leave no file behind.
TEST(SimLayout, UnusableOptionsAreRefusedWithoutAFile) {
  const std::pair<const char*, void (*)(sim::SimOptions*)> bad[] = {
      {"odd width", [](sim::SimOptions* o) { o->width = 321; }},
      {"zero fps", [](sim::SimOptions* o) { o->fps = 0; }},
      {"zero seconds", [](sim::SimOptions* o) { o->seconds = 0; }},
      {"frames beyond 16-bit keys",
       [](sim::SimOptions* o) {
         o->fps = 30;
         // 30 × 2185 = 65550 frames, which is more than a 16-bit key can hold (65535).
         o->seconds = 2185;
       }},
      {"gps status", [](sim::SimOptions* o) { o->gps_status = 'X'; }},
      {"sample rate", [](sim::SimOptions* o) { o->sample_rate = 100; }},
      {"user data second",
       [](sim::SimOptions* o) {
         // SmallOptions records 2 seconds, so second 5 does not exist.
         o->user_data = {{5, 10}};
       }},
  };
  test::TempDir dir;
  for (const auto& [name, apply] : bad) {
    sim::SimOptions o = test::SmallOptions();
    apply(&o);
    std::string error;
    EXPECT_FALSE(sim::WriteSimRecording(o, dir / "x.avi", nullptr, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
    EXPECT_FALSE(std::filesystem::exists(dir / "x.avi")) << name;
  }
  std::string error;
  // A missing parent folder must fail with a "cannot create" message.
  EXPECT_FALSE(
      sim::WriteSimRecording(test::SmallOptions(), dir / "no" / "such" / "x.avi", nullptr, &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

}  // namespace
}  // namespace trackette
