// A card filled by the recorder simulator, read back through the card file system, the card
// recording reader, the command line and ffprobe.
#include "sim/sim_card.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "card/card_fixture.h"
#include "card/kv_card_avi_codec.h"
#include "card/qdisk_system.h"
#include "devtools/card_tools.h"
#include "format/kv_avi_codec.h"
#include "sim/card_form_recording.h"
#include "sim/sensor_tracks.h"
#include "sim/sim_test_util.h"
#include "support/test_support.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::Bytes;

constexpr uint64_t kDataRegion4G = 0x8000000 + 1024ull * 512;  // D of a 4 GiB card

std::string Cli(const std::string& args) {
  return test::ShellQuote(test::CliPath()) + " " + args;
}

// What a reader hands out, chunk by chunk.
struct Streams {
  std::vector<Bytes> video;
  std::vector<Bytes> audio;
  std::vector<UserDataIndexEntry> user_index;
  Bytes user_data;
};

Streams ReadStreams(AVIDec& reader) {
  Streams s;
  VideoChunkDesc* video = nullptr;
  while (reader.ReadVideo(&video, 0) == 0)
    s.video.emplace_back(video->buffer, video->buffer + video->size);
  reader.FreeVideo(video);
  AudioChunkDesc* audio = nullptr;
  while (reader.ReadAudio(&audio) == 0)
    s.audio.emplace_back(audio->payload, audio->payload + audio->size);
  reader.FreeAudio(audio);
  reader.ReadUserData(&s.user_index, &s.user_data);
  return s;
}

// The scenario every test here reads: slots 0, 1, 3 (group 1) and 4, 5, 6 (group 2) with slot 2
// free; slot 1 locked as an event (0x02), slot 4 by hand (0x08); slot 3 at half height, slot 6
// with two cameras; slot 5 cut by a power loss; a password.
class SimCardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new test::TempDir;
    s_scenario = new sim::SimCardScenario;
    sim::SimCardScenario& sc = *s_scenario;
    sc.base = test::SmallOptions();
    sc.base.seconds = 1;
    sc.base.user_data = {{0, 40}};
    sc.groups = {3, 3};
    sc.gap_seconds = 900;
    sc.free_slots = {2};
    sc.locks = {{1, 0x02}, {4, 0x08}};
    sc.power_cut = {5};
    sc.half_height = {3};
    sc.two_camera = {6};
    s_options = new sim::SimCardOptions;
    s_options->password = "4711";
    std::string error;
    ASSERT_TRUE(sim::BuildSimCardRecordings(sc, &s_options->recordings, &error)) << error;
    s_result = new sim::SimCardResult;
    ASSERT_TRUE(sim::WriteSimCard(*s_options, Image(), s_result, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete s_result;
    delete s_options;
    delete s_scenario;
    delete s_dir;
  }
  static fs::path Image() { return *s_dir / "card.img"; }
  static std::string Quoted() { return test::ShellQuote(Image().string()); }
  static uint64_t FileStart(uint32_t slot) { return kDataRegion4G + (1 + 4096ull * slot) * 0x8000; }
  static const sim::SimCardRecording& Recording(uint32_t slot) {
    for (const auto& r : s_options->recordings)
      if (r.slot == slot) return r;
    throw std::runtime_error("no recording in that slot");
  }
  static const sim::SimCardSlot& Result(uint32_t slot) {
    for (const auto& r : s_result->slots)
      if (r.slot == slot) return r;
    throw std::runtime_error("no recording in that slot");
  }
  // Copies one card file out of the image.
  static fs::path Extract(uint32_t slot, uint64_t bytes = 0x8000000) {
    const fs::path out = *s_dir / ("slot" + std::to_string(slot) + ".avi");
    test::WriteFileBytes(out, test::GetAt(Image(), FileStart(slot), bytes));
    return out;
  }
  void Mount() {
    test::UseImages({Image()});
    ASSERT_EQ(m_disk.Init('D'), 0);
    m_disk.StopWatcher();
  }

  static test::TempDir* s_dir;
  static sim::SimCardScenario* s_scenario;
  static sim::SimCardOptions* s_options;
  static sim::SimCardResult* s_result;
  QDiskSystem m_disk;
};

test::TempDir* SimCardTest::s_dir = nullptr;
sim::SimCardScenario* SimCardTest::s_scenario = nullptr;
sim::SimCardOptions* SimCardTest::s_options = nullptr;
sim::SimCardResult* SimCardTest::s_result = nullptr;

TEST_F(SimCardTest, ListsTheRecordingsWithTheirSlotsLocksAndHeaders) {
  ASSERT_EQ(s_result->files, 30u);
  const auto r = test::RunCommand(Cli("card list --json " + Quoted()));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const json list = json::parse(r.out);
  ASSERT_EQ(list.size(), 6u) << r.out;
  struct Expected {
    uint32_t slot;
    const char* name;
    const char* start;
    uint32_t width, height;
    int resolution;
    int lock_flags;
    bool damaged;
    int group_key;
  };
  const Expected expected[] = {
      {0, "PICT0001.AVI", "2024-05-17 08:15:00", 320, 240, 0, 0, false, 1},
      {1, "PICT0002.AVI", "2024-05-17 08:15:01", 320, 240, 0, 2, false, 1},
      {3, "PICT0004.AVI", "2024-05-17 08:15:02", 720, 240, 3, 0, false, 1},
      {4, "PICT0005.AVI", "2024-05-17 08:30:03", 320, 240, 0, 8, false, 2},
      {5, "PICT0006.AVI", "2024-05-17 08:30:04", 320, 240, 0, 0, true, 2},
      {6, "PICT0007.AVI", "2024-05-17 08:30:05", 1280, 480, 5, 0, false, 2},
  };
  for (size_t i = 0; i < list.size(); ++i) {
    const Expected& e = expected[i];
    const json& j = list[i];
    SCOPED_TRACE(j.dump());
    EXPECT_EQ(j["slot"], e.slot);
    EXPECT_EQ(j["name"], e.name);
    EXPECT_EQ(j["start"], e.start);
    EXPECT_EQ(j["fps"], 15);
    EXPECT_EQ(j["frames"], e.damaged ? 0 : 15);
    EXPECT_EQ(j["width"], e.width);
    EXPECT_EQ(j["height"], e.height);
    EXPECT_EQ(j["resolution"], e.resolution);
    EXPECT_EQ(j["lock"], e.lock_flags != 0);
    EXPECT_EQ(j["lock_flags"], e.lock_flags);
    EXPECT_EQ(j["damaged"], e.damaged);
    EXPECT_EQ(j["group_key"], e.group_key);
    EXPECT_EQ(j["size_mib"], 0);  // a second of small pictures stays below 1 MiB
  }
}

// The card's own bytes, read without our code: the lock map, the index header sector after the
// movie data, sector-aligned chunks, the metadata blocks and the GPS log.
TEST_F(SimCardTest, LaysTheRecordingsOutAsTheRecorderDoes) {
  const Bytes lock_map = test::GetAt(Image(), kDataRegion4G + 8192, 512);
  for (uint32_t slot = 0; slot < 8; ++slot) {
    const uint8_t want = slot == 1 ? 0x02 : slot == 4 ? 0x08 : 0;
    EXPECT_EQ(lock_map[2 * slot + 1], want) << slot;
  }
  const Bytes free_slot = test::GetAt(Image(), FileStart(2), 512);
  EXPECT_EQ(free_slot, Bytes(512, 0));

  const uint64_t s = FileStart(0);
  const Bytes header = test::GetAt(Image(), s, 512);
  ASSERT_EQ(std::string(header.begin(), header.begin() + 4), "RIFF");
  const uint32_t m = LoadLE32(&header[504]);
  ASSERT_EQ((m + 500) % 512, 0u);
  const Bytes index_sector = test::GetAt(Image(), s + m + 500, 512);
  EXPECT_EQ(std::string(index_sector.begin(), index_sector.begin() + 4), "00dc");
  EXPECT_EQ(LoadLE32(&index_sector[4]), 16u);
  EXPECT_EQ(std::string(index_sector.begin() + 8, index_sector.begin() + 12), "idx1");
  const uint32_t index_size = LoadLE32(&index_sector[12]);
  EXPECT_EQ(index_size, 16u * (15 + 1));                           // 15 frames and one audio chunk
  EXPECT_EQ(LoadLE32(&header[4]), m + 500 + 16 + index_size - 8);  // RIFF covers the index
  const Bytes index = test::GetAt(Image(), s + m + 500 + 16, index_size);
  uint32_t previous_end = 512;
  for (uint32_t i = 0; i < index_size / 16; ++i) {
    const uint32_t offset = LoadLE32(&index[16 * i + 8]);
    const uint32_t size = LoadLE32(&index[16 * i + 12]);
    const uint64_t chunk = 508 + uint64_t{offset};
    EXPECT_EQ(chunk % 512, 0u) << i;
    EXPECT_EQ(chunk, previous_end) << i;  // no gap beyond the padding of the one before
    const Bytes head = test::GetAt(Image(), s + chunk, 8);
    EXPECT_EQ(LoadLE32(&head[0]), LoadLE32(&index[16 * i])) << i;
    EXPECT_EQ(LoadLE32(&head[4]), size) << i;
    EXPECT_EQ(LoadLE32(&index[16 * i + 4]), 0x10u);
    previous_end = static_cast<uint32_t>((chunk + 8 + size + 511) / 512 * 512);
  }
  EXPECT_EQ(previous_end, m + 500);

  const struct {
    uint32_t offset;
    const char* tag;
  } blocks[] = {{0x7FE8000, "KVIQ"}, {0x7FF0000, "KVGS"}, {0x7FF8000, "KVGI"}};
  for (const auto& b : blocks) {
    const Bytes head = test::GetAt(Image(), s + b.offset, 8);
    EXPECT_EQ(std::string(head.begin(), head.begin() + 4), b.tag);
    EXPECT_GT(LoadLE32(&head[4]), 0u);
  }
  const Bytes log = test::GetAt(Image(), FileStart(29), 4);
  EXPECT_EQ(std::string(log.begin(), log.end()), "GPSL");
}

// Frames, sound and user data read from the card through the card reader equal those of the same
// recording written on the PC, and so do its sensor data.
TEST_F(SimCardTest, CardRecordingsReadBackAsTheSimulatorWroteThem) {
  Mount();
  for (uint32_t slot : {0u, 3u, 6u}) {
    SCOPED_TRACE(slot);
    const sim::SimCardRecording& r = Recording(slot);
    sim::SimRecording pc_rec;
    const fs::path pc_path = test::WriteRecording(*s_dir, r.options, &pc_rec, "pc.avi");
    KVAVICodec pc;
    ASSERT_EQ(pc.Reader().Open(pc_path, true), 0);
    const Streams want = ReadStreams(pc);

    KVCardAVICodec card(&m_disk);
    ASSERT_EQ(card.Reader().Open("PICT000" + std::to_string(slot + 1), true), 0);
    EXPECT_EQ(card.GetTotalFrames(), 15u);
    const Streams got = ReadStreams(card);
    ASSERT_EQ(got.video.size(), 15u);
    EXPECT_EQ(got.video, want.video);
    ASSERT_EQ(got.audio.size(), 1u);
    EXPECT_EQ(got.audio, want.audio);
    EXPECT_EQ(got.user_data, want.user_data);
    EXPECT_EQ(got.user_data.size(), 40u);

    uint32_t size = 0;
    uint8_t* gps = card.ReadGps(&size);
    ASSERT_NE(gps, nullptr);
    EXPECT_EQ(Bytes(gps, gps + size),
              Bytes(reinterpret_cast<const uint8_t*>(pc_rec.gps.data()),
                    reinterpret_cast<const uint8_t*>(pc_rec.gps.data() + pc_rec.gps.size())));
    card.FreeBuffer(gps);
    GSensorHeader gs_header{};
    uint8_t* gs = card.ReadGSensor(&size, &gs_header);
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(size, pc_rec.gsensor.size() * sizeof(GSensorSample));
    EXPECT_EQ(0, std::memcmp(gs, pc_rec.gsensor.data(), size));
    EXPECT_EQ(0, std::memcmp(&gs_header, &pc_rec.gsensor_header, sizeof gs_header));
    card.FreeBuffer(gs);
    IqHeader iq_header{};
    uint8_t* iq = card.ReadIq(&size, &iq_header);
    ASSERT_NE(iq, nullptr);
    EXPECT_EQ(size, pc_rec.iq.size() * sizeof(IqRecord));
    EXPECT_EQ(0, std::memcmp(iq, pc_rec.iq.data(), size));
    EXPECT_EQ(std::string(iq_header.tag, 4), "KVIQ");
    card.FreeBuffer(iq);
  }
}

// ffprobe takes a card recording copied raw off the card (the whole 128 MiB file) as an AVI and
// finds the same packets in it as in the PC recording.
TEST_F(SimCardTest, FfprobeAcceptsACardRecordingCopiedOffTheCard) {
  if (!test::HaveProgram("ffprobe") || !test::HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  const fs::path card_file = Extract(6);
  const json streams = test::ProbeStreams(card_file);
  ASSERT_TRUE(streams.contains("streams")) << card_file;
  ASSERT_EQ(streams["streams"].size(), 2u);
  EXPECT_EQ(streams["streams"][0]["codec_name"], "mjpeg");
  EXPECT_EQ(streams["streams"][0]["width"], 1280);
  EXPECT_EQ(streams["streams"][0]["height"], 480);
  EXPECT_EQ(streams["streams"][0]["nb_read_frames"], "15");
  EXPECT_EQ(streams["streams"][1]["codec_name"], "adpcm_ima_wav");

  const fs::path pc_path = test::WriteRecording(*s_dir, Recording(6).options, nullptr, "pc6.avi");
  auto framemd5 = [](const fs::path& p) {
    return test::RunCommand("ffmpeg -v error -i " + test::ShellQuote(p.string()) +
                            " -map 0 -c copy -f framemd5 - | grep -v '^#'")
        .out;
  };
  const std::string from_card = framemd5(card_file);
  EXPECT_FALSE(from_card.empty());
  EXPECT_EQ(from_card, framemd5(pc_path));
}

// A recording cut by a power loss: no frame count, a blank index header sector and no metadata
// blocks, while the sector-aligned chunks that made it to the card can be walked the way the
// repair job walks them, and ffprobe still finds the pictures.
TEST_F(SimCardTest, APowerCutRecordingIsDamagedButItsDataRemain) {
  const uint64_t s = FileStart(5);
  const Bytes header = test::GetAt(Image(), s, 512);
  EXPECT_EQ(LoadLE32(&header[48]), 0u);
  EXPECT_EQ(LoadLE32(&header[140]), 0u);
  const uint32_t m = LoadLE32(&header[504]);
  EXPECT_EQ(test::GetAt(Image(), s + m + 500, 512), Bytes(512, 0));
  EXPECT_EQ(test::GetAt(Image(), s + 0x7FF0000, 4), Bytes(4, 0));
  EXPECT_EQ(Result(5).index_entries, 0u);

  uint32_t video = 0, audio = 0;
  uint64_t pos = 512;
  for (;;) {
    const Bytes head = test::GetAt(Image(), s + pos, 8);
    const uint32_t id = LoadLE32(&head[0]);
    if (id == FourCC("00dc")) {
      EXPECT_EQ(audio, video < 15 ? 0u : 1u);  // a second's pictures, then its sound
      ++video;
    } else if (id == FourCC("01wb")) {
      ++audio;
    } else {
      break;
    }
    pos += (8 + uint64_t{LoadLE32(&head[4])} + 511) / 512 * 512;
  }
  EXPECT_EQ(pos, m + 500u);
  EXPECT_EQ(video, 15u + 7u);  // a whole second and half of the next one
  EXPECT_EQ(audio, 1u);
  EXPECT_EQ(Result(5).frames, video);

  Mount();
  KVCardAVICodec card(&m_disk);
  ASSERT_EQ(card.Reader().Open("PICT0006", false), 0);
  uint32_t size = 0;
  EXPECT_EQ(card.ReadGSensor(&size, nullptr), nullptr);
  EXPECT_EQ(card.ReadGps(&size), nullptr);

  if (!test::HaveProgram("ffprobe")) return;
  const json streams = test::ProbeStreams(Extract(5));
  ASSERT_TRUE(streams.contains("streams"));
  EXPECT_EQ(streams["streams"][0]["nb_read_frames"], "22");
}

TEST_F(SimCardTest, TheGpsLogListsOneSegmentPerRecording) {
  const auto r = test::RunCommand(Cli("card gpslog --json " + Quoted()));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const json log = json::parse(r.out);
  ASSERT_EQ(log.size(), 6u);
  const char* starts[] = {"2024-05-17 08:15:00", "2024-05-17 08:15:01", "2024-05-17 08:15:02",
                          "2024-05-17 08:30:03", "2024-05-17 08:30:04", "2024-05-17 08:30:05"};
  uint32_t offset = 0x20000;
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i]["start"], starts[i]);
    EXPECT_EQ(log[i]["offset"], offset);
    const uint32_t count = i == 4 ? 2 : 1;  // the cut recording's fixes reach into its 2nd second
    EXPECT_EQ(log[i]["count"], count);
    offset += 32 * count;
  }
}

TEST_F(SimCardTest, TheCardCarriesItsPassword) {
  test::UseImages({Image()});
  CardTools tools;
  EXPECT_EQ(tools.CheckCardPassword('D', "4711"), card_result::kOk);
  EXPECT_EQ(tools.CheckCardPassword('D', "0000"), card_result::kWrongPassword);
  CardSettingsState state;
  ASSERT_EQ(tools.ReadDeviceSettings('D', &state), 0);
  EXPECT_TRUE(state.has_password);
  EXPECT_TRUE(state.timezone_written);
  EXPECT_TRUE(state.device_settings_written);
}

// The same card read through a real block device gives the same listing.
TEST_F(SimCardTest, ListsTheSameCardThroughALoopDevice) {
  if (::geteuid() != 0 || !test::HaveProgram("losetup")) GTEST_SKIP() << "needs root and losetup";
  const auto attach = test::RunCommand("losetup -f --show -r " + Quoted() + " 2>/dev/null");
  if (attach.exit_code != 0 || attach.out.empty()) GTEST_SKIP() << "no loop device available";
  const std::string loop = attach.out.substr(0, attach.out.find('\n'));
  const auto from_image = test::RunCommand(Cli("card list --json " + Quoted()));
  const auto from_device = test::RunCommand(Cli("card list --json " + loop));
  test::RunCommand("losetup -d " + loop);
  ASSERT_EQ(from_device.exit_code, 0) << from_device.out;
  const json a = json::parse(from_image.out);
  EXPECT_EQ(a, json::parse(from_device.out));
  EXPECT_EQ(a.size(), 6u);
}

TEST(SimCardCliTest, RefusesScenariosItCannotRecord) {
  test::TempDir dir;
  const std::string out = test::ShellQuote((dir / "card.img").string());
  const struct {
    const char* args;
    int exit_code;
  } cases[] = {
      {"--lock 7", 2},                    // the default groups fill slots 0..4
      {"--power-cut 1,9", 2},             //
      {"--free x", 2},                    //
      {"--lock 1:300", 2},                // flags are one byte
      {"--groups ''", 2},                 //
      {"--card-size 2G", 1},              // 2 GiB cards are refused
      {"--card-size 5000", 1},            // not whole sectors
      {"--picture 7x7", 1},               // the simulator cannot record it
      {"--groups 40 --card-size 4G", 1},  // 30 files, the last one the GPS log
  };
  for (const auto& c : cases) {
    const auto r = test::RunCommand(Cli(std::string("simulate card ") + c.args + " " + out));
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
  }
}

TEST(SimCardScenarioTest, SlotOptionsMustNameARecording) {
  sim::SimCardScenario sc;
  sc.groups = {2};
  sc.free_slots = {0};
  std::vector<sim::SimCardRecording> recordings;
  std::string error;
  ASSERT_TRUE(sim::BuildSimCardRecordings(sc, &recordings, &error));
  ASSERT_EQ(recordings.size(), 2u);
  EXPECT_EQ(recordings[0].slot, 1u);
  EXPECT_EQ(recordings[1].slot, 2u);
  sc.locks = {{0, 0x02}};
  EXPECT_FALSE(sim::BuildSimCardRecordings(sc, &recordings, &error));
  EXPECT_NE(error.find("slot 0"), std::string::npos) << error;
}

// A recording's card form: every chunk on a sector boundary, the user data block inside the
// audio chunk's padding, and refusals where the recorder's layout cannot hold the recording.
TEST(CardFormRecordingTest, RefusesWhatACardFileCannotHold) {
  test::TempDir dir;
  sim::SimOptions o = test::SmallOptions();
  o.seconds = 1;
  struct Case {
    const char* what;
    uint16_t user_data;
    bool ok;
  } cases[] = {{"largest user data block", 0, true}, {"user data past the padding", 0, false}};
  sim::SimRecording rec;
  // The audio chunk of 8192 bytes leaves 504 bytes of its last sector: 6 + 498 fit.
  cases[0].user_data = 498;
  cases[1].user_data = 499;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o.user_data = {{0, c.user_data}};
    const fs::path path = test::WriteRecording(dir, o, &rec);
    sim::CardFormRecording card;
    std::string error;
    EXPECT_EQ(sim::LayOutCardRecording(test::ReadFileBytes(path), rec, {}, &card, &error), c.ok)
        << error;
  }
  o.user_data.clear();
  o.write_index = false;
  const fs::path path = test::WriteRecording(dir, o, &rec);
  sim::CardFormRecording card;
  std::string error;
  EXPECT_FALSE(sim::LayOutCardRecording(test::ReadFileBytes(path), rec, {}, &card, &error));
  EXPECT_FALSE(sim::LayOutCardRecording(Bytes(100, 0), rec, {}, &card, &error));
}

}  // namespace
}  // namespace trackette
