// Backup of card groups into AVI files, end to end over simulated cards: the files, their
// pictures and sound as ffprobe/ffmpeg see them, and the metadata as our reader reads it back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "format/kv_avi_codec.h"
#include "jobs/backup_by_group.h"
#include "jobs/backup_fixture.h"
#include "sim/sim_recording.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;
using test::CardJobEnv;
using test::SimulatedCard;

struct Metadata {
  std::vector<uint8_t> header, gps, gsensor, iq;
  GSensorHeader gsensor_header{};
  IqHeader iq_header{};
};

Metadata ReadMetadata(const fs::path& file) {
  Metadata m;
  KVAVICodec codec;
  if (codec.Reader().Open(file, false) != 0) {
    ADD_FAILURE() << "cannot open " << file;
    return m;
  }
  auto take = [&](auto read) {
    uint32_t size = 0;
    uint8_t* buffer = read(&size);
    std::vector<uint8_t> out(buffer, buffer + (buffer ? size : 0));
    codec.FreeBuffer(buffer);
    return out;
  };
  m.header = take([&](uint32_t* size) { return codec.ReadHeader(size); });
  m.gps = take([&](uint32_t* size) { return codec.ReadGps(size); });
  m.gsensor = take([&](uint32_t* size) { return codec.ReadGSensor(size, &m.gsensor_header); });
  m.iq = take([&](uint32_t* size) { return codec.ReadIq(size, &m.iq_header); });
  return m;
}

// The records of recordings [from, to) as the recorder stored them, each recording's frame
// numbers raised by the frames of the recordings before it in the output.
template <typename Record>
std::vector<uint8_t> Expected(const SimulatedCard& card, size_t from, size_t to,
                              std::vector<Record> sim::SimRecording::*records, bool big_endian) {
  std::vector<uint8_t> out;
  uint32_t shift = 0;
  for (size_t k = from; k < to; ++k) {
    for (Record r : card.Recording(k).*records) {
      auto* key = reinterpret_cast<uint8_t*>(&r);
      if (big_endian)
        StoreBE16(key, static_cast<uint16_t>(LoadBE16(key) + shift));
      else
        StoreLE16(key, static_cast<uint16_t>(LoadLE16(key) + shift));
      const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
      out.insert(out.end(), bytes, bytes + sizeof(r));
    }
    shift += card.result.slots[k].frames;
  }
  return out;
}

TEST(BackupByGroup, ThirtyRecordingsGoIntoFilesOfFourteenWithTheirSoundAndMetadata) {
  test::TempDir dir;
  ASSERT_TRUE(OpenTraceFile(dir / "trace.txt"));
  sim::SimCardScenario sc;
  sc.base = test::TinyOptions(4, 1);
  sc.base.user_data = {{0, 40}};
  sc.groups = {30};
  sc.locks = {{14, 0x02}};  // the first recording of the second file
  SimulatedCard card;
  ASSERT_TRUE(test::MakeCard(dir, sc, &card));
  const auto mtime = fs::last_write_time(card.image);

  CardJobEnv env;
  ASSERT_TRUE(env.Load(card.image, card.result.data_region));
  ASSERT_EQ(env.Recordings().size(), 30u);
  const fs::path base = dir / "G2024-05-17-08-15-00";
  JobRecord record = test::GroupRecord(0, 30, base);
  ASSERT_TRUE(FATSaveByGroup(env, &record, 1));

  // Messages: started, one progress unit per second of sound, finished.
  ASSERT_GE(env.messages.size(), 2u);
  EXPECT_EQ(env.messages.front().msg, kMsgBackupStarted);
  EXPECT_EQ(env.messages.back().msg, kMsgJobFinished);
  EXPECT_EQ(env.CountOf(kMsgJobProgress), 30);
  EXPECT_TRUE(env.notices.empty());
  EXPECT_EQ(env.end_jobs, 1);
  EXPECT_EQ(env.queue_resets, 1);
  EXPECT_EQ(env.closes, 0);
  // Nothing was written to the card.
  EXPECT_EQ(env.Card().writes, 0);
  EXPECT_EQ(fs::last_write_time(card.image), mtime);

  struct Output {
    size_t from, to;
  };
  const Output outputs[] = {{0, 14}, {14, 28}, {28, 30}};
  EXPECT_FALSE(fs::exists(dir / "G2024-05-17-08-15-00-3.avi"));
  for (size_t n = 0; n < std::size(outputs); ++n) {
    SCOPED_TRACE("output " + std::to_string(n));
    const fs::path file = base.string() + "-" + std::to_string(n) + ".avi";
    ASSERT_TRUE(fs::exists(file));
    const auto [from, to] = outputs[n];
    uint32_t frames = 0;
    for (size_t k = from; k < to; ++k)
      frames += card.result.slots[k].frames;
    const uint32_t seconds = static_cast<uint32_t>(to - from);

    const nlohmann::json probe = test::Probe(file, "-count_packets -show_streams");
    ASSERT_EQ(probe["streams"].size(), 2u) << probe.dump();
    const auto& video = probe["streams"][0];
    const auto& audio = probe["streams"][1];
    EXPECT_EQ(video["codec_name"], "mjpeg");
    EXPECT_EQ(video["width"], 320);
    EXPECT_EQ(video["height"], 240);
    EXPECT_EQ(video["nb_read_packets"], std::to_string(frames));
    EXPECT_EQ(audio["codec_name"], "pcm_s16le");
    EXPECT_EQ(audio["sample_rate"], "16160");
    EXPECT_EQ(audio["channels"], 1);
    EXPECT_EQ(test::DecodeSound(file).size(), size_t{16160} * seconds);

    const Metadata m = ReadMetadata(file);
    ASSERT_EQ(m.header.size(), 36u);
    EXPECT_EQ(std::string(m.header.begin(), m.header.begin() + 4), "0400");
    const sim::SimOptions& first = card.options.recordings[from].options;
    EXPECT_EQ(m.header[15], 0);  // resolution code of 320 x 240
    EXPECT_EQ(m.header[16], 0);  // ordinal
    EXPECT_EQ(m.header[17], 4);  // frames per second
    EXPECT_EQ(std::memcmp(&m.header[18], first.start.data(), 6), 0);
    EXPECT_EQ(m.header[26], from == 14 ? 0x02 : 0);  // lock flags of the first recording
    EXPECT_EQ(m.header[28], 1);                      // group key
    EXPECT_EQ(LoadLE32(&m.header[32]), frames);

    EXPECT_EQ(m.gps, Expected(card, from, to, &sim::SimRecording::gps, false));
    EXPECT_EQ(m.gsensor, Expected(card, from, to, &sim::SimRecording::gsensor, false));
    const uint32_t gsensor_size = m.gsensor_header.data_size;
    EXPECT_EQ(gsensor_size, m.gsensor.size());
    EXPECT_EQ(m.gsensor_header.x_level, first.gsensor_levels[0]);
    EXPECT_EQ(m.iq, Expected(card, from, to, &sim::SimRecording::iq, true));
    EXPECT_EQ(std::string(m.iq_header.tag, 4), "KVIQ");
    const uint32_t iq_length = m.iq_header.length;
    EXPECT_EQ(iq_length, m.iq.size());
    EXPECT_EQ(std::memcmp(m.iq_header.unread, card.Recording(from).iq_header.unread, 4), 0);
  }
  CloseTraceFile();
}

// The sound is the card's IMA ADPCM decoded: ffmpeg's decoding of the recorder's own file agrees
// sample for sample, and the user data block after a second's sound survives behind its chunk.
TEST(BackupByGroup, SoundIsTheDecodedRecorderSoundWithItsUserData) {
  test::TempDir dir;
  sim::SimCardScenario sc;
  sc.base = test::TinyOptions(4, 2);
  sc.base.user_data = {{1, 40}};
  sc.groups = {1};
  SimulatedCard card;
  ASSERT_TRUE(test::MakeCard(dir, sc, &card));
  CardJobEnv env;
  ASSERT_TRUE(env.Load(card.image, card.result.data_region));
  JobRecord record = test::GroupRecord(0, 1, dir / "F");
  ASSERT_TRUE(FATSaveByGroup(env, &record, 1));

  // The same recording as the recorder writes it on a PC.
  std::string error;
  sim::SimRecording pc;
  ASSERT_TRUE(
      sim::WriteSimRecording(card.options.recordings[0].options, dir / "pc.avi", &pc, &error))
      << error;
  const std::vector<int16_t> expected = test::DecodeSound(dir / "pc.avi");
  const std::vector<int16_t> got = test::DecodeSound(dir / "F-0.avi");
  ASSERT_EQ(got.size(), size_t{2 * 16160});
  ASSERT_GE(expected.size(), got.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));

  // Our reader finds the user data block after the second audio chunk.
  KVAVICodec codec;
  ASSERT_EQ(codec.Reader().Open(dir / "F-0.avi", true), 0);
  int blocks = 0;
  for (int k = 0; k < 2; ++k) {
    AudioChunkDesc* chunk = nullptr;
    ASSERT_EQ(codec.Reader().ReadAudio(&chunk), 0);
    EXPECT_EQ(chunk->size, 32320u);
    if (chunk->user_data_length > 0) {
      ++blocks;
      EXPECT_EQ(k, 1);
      EXPECT_EQ(LoadLE32(chunk->user_data + 8), 40u);  // the block's data length
    }
    codec.Reader().FreeAudio(chunk);
  }
  EXPECT_EQ(blocks, 1);
}

}  // namespace
}  // namespace trackette
