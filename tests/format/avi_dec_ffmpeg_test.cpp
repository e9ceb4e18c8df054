// The reader against files made by the ffmpeg program, with ffprobe's view of the same file as
// the oracle: stream facts, every video payload (size and Adler-32) and every audio chunk size.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "format/avi_dec.h"
#include "format/disk_file_io.h"
#include "format/memory_file_io.h"
#include "support/test_support.h"

namespace trackette {
namespace {

// Computes Adler-32 over the payload: a starts at 1, both sums run modulo 65521, and b sits in the
// high 16 bits. This is the value ffprobe prints as its adler32 hash.
uint32_t Adler32(const uint8_t* data, size_t size) {
  uint32_t a = 1;
  uint32_t b = 0;
  for (size_t i = 0; i < size; ++i) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

struct Packet {
  int stream;
  uint32_t size;
  std::string hash;
};

std::vector<Packet> ProbePackets(const std::filesystem::path& file) {
  // Each packet is parsed as one line of stream index, size and hash, separated by commas.
  const auto result = test::RunCommand(
      "ffprobe -v error -show_packets -show_data_hash adler32 -show_entries "
      "packet=stream_index,size,data_hash -of csv=p=0 " +
      test::ShellQuote(file.string()));
  EXPECT_EQ(result.exit_code, 0);
  std::vector<Packet> packets;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    Packet p;
    std::istringstream fields(line);
    std::string stream, size, hash;
    std::getline(fields, stream, ',');
    std::getline(fields, size, ',');
    std::getline(fields, hash, ',');
    p.stream = std::stoi(stream);
    p.size = static_cast<uint32_t>(std::stoul(size));
    // The hash text carries a prefix up to a colon, and only what follows it is kept. Without a
    // colon, npos + 1 wraps to 0 and the whole text is kept.
    p.hash = hash.substr(hash.find(':') + 1);
    packets.push_back(p);
  }
  return packets;
}

std::string Hex8(uint32_t v) {
  char text[9];
  // Gives eight lowercase, zero-padded hex digits, the form the hash text takes after its prefix.
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

class AviFromFfmpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveProgram("ffmpeg") || !test::HaveProgram("ffprobe"))
      GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    m_file = m_dir / "clip.avi";
    // Makes a fresh two-second 320x180 clip at 30 fps for each test, with MJPEG video and IMA
    // ADPCM audio at 16160 Hz. A missing program skips the test instead.
    const auto made = test::RunCommand(
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc2=size=320x180:rate=30 -f lavfi -i sine=sample_rate=16160 -t 2 -c:v mjpeg "
        "-c:a adpcm_ima_wav " +
        test::ShellQuote(m_file.string()));
    ASSERT_EQ(made.exit_code, 0);
    m_packets = ProbePackets(m_file);
    ASSERT_FALSE(m_packets.empty());
  }

  // Reads every chunk and checks it against ffprobe's packets.
  void ExpectSameChunks(AVIDec* reader) {
    size_t v = 0;
    VideoChunkDesc* video = nullptr;
    std::vector<const Packet*> video_packets, audio_packets;
    // Stream 0 is treated as the video; every other packet is counted as audio.
    for (const Packet& p : m_packets)
      (p.stream == 0 ? video_packets : audio_packets).push_back(&p);
    // The same descriptor is passed back into each ReadVideo call and freed once after the loop.
    // The count check then makes sure no packet is left unread.
    while (reader->ReadVideo(&video, 0) == 0) {
      ASSERT_LT(v, video_packets.size());
      EXPECT_EQ(video->size, video_packets[v]->size) << "frame " << v;
      EXPECT_EQ(Hex8(Adler32(video->buffer, video->size)), video_packets[v]->hash) << v;
      ++v;
    }
    reader->FreeVideo(video);
    EXPECT_EQ(v, video_packets.size());

    size_t a = 0;
    AudioChunkDesc* audio = nullptr;
    while (reader->ReadAudio(&audio) == 0) {
      ASSERT_LT(a, audio_packets.size());
      EXPECT_EQ(audio->size, audio_packets[a]->size) << "audio chunk " << a;
      EXPECT_EQ(Hex8(Adler32(audio->payload, audio->size)), audio_packets[a]->hash) << a;
      // ffmpeg writes no recorder trailer, so each audio chunk must report no user data.
      EXPECT_EQ(audio->user_data_length, 0u);
      ++a;
    }
    reader->FreeAudio(audio);
    EXPECT_EQ(a, audio_packets.size());
  }

  test::TempDir m_dir;
  std::filesystem::path m_file;
  std::vector<Packet> m_packets;
};

TEST_F(AviFromFfmpeg, StreamFactsMatchFfprobe) {
  const auto probe = test::RunCommand(
      "ffprobe -v error -count_packets -show_entries "
      "stream=codec_name,width,height,r_frame_rate,nb_read_packets,sample_rate,channels "
      "-of json " +
      test::ShellQuote(m_file.string()));
  ASSERT_EQ(probe.exit_code, 0);
  const auto json = nlohmann::json::parse(probe.out);
  const auto& video = json["streams"][0];
  const auto& audio = json["streams"][1];
  ASSERT_EQ(video["codec_name"], "mjpeg");

  DiskFileIO io;
  AVIDec reader(&io);
  ASSERT_EQ(reader.Open(m_file, true), 0);
  const VideoFormat* format = reader.GetVideoFormat();
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->codec_id, kVideoMjpeg);
  EXPECT_EQ(format->width, video["width"].get<uint32_t>());
  EXPECT_EQ(format->height, video["height"].get<uint32_t>());
  // The frame rate is compared as an integer over 1, so the file's rate must be a whole number.
  EXPECT_EQ(std::to_string(reader.GetFrameRate()) + "/1", video["r_frame_rate"]);
  EXPECT_EQ(std::to_string(reader.GetTotalFrames()), video["nb_read_packets"]);
  const AudioFormat* sound = reader.GetAudioFormat();
  ASSERT_NE(sound, nullptr);
  // format_id is expected to be 1 for one channel and 2 otherwise.
  EXPECT_EQ(sound->format_id, audio["channels"] == 1 ? 1u : 2u);
  EXPECT_EQ(std::to_string(sound->samples_per_second), audio["sample_rate"]);
  EXPECT_EQ(reader.GetWaveFormat()->format_tag, 17);
}

TEST_F(AviFromFfmpeg, IndexModeReadsEveryPacket) {
  DiskFileIO io;
  AVIDec reader(&io);
  ASSERT_EQ(reader.Open(m_file, true), 0);
  ASSERT_FALSE(reader.Index().empty());
  ExpectSameChunks(&reader);
}

TEST_F(AviFromFfmpeg, WalkingModeReadsEveryPacket) {
  // The same file without its index (ffmpeg writes idx1 last): the chunks are walked, over the
  // pad bytes ffmpeg puts after odd-sized chunks.
  DiskFileIO disk;
  AVIDec indexed(&disk);
  ASSERT_EQ(indexed.Open(m_file, true), 0);
  ASSERT_FALSE(indexed.Index().empty());
  std::vector<uint8_t> bytes = test::ReadFileBytes(m_file);
  // Dropping the 8-byte idx1 header and its 16-byte entries removes the index, which ffmpeg writes
  // as the file's last chunk.
  bytes.resize(indexed.Index().empty() ? bytes.size()
                                       : bytes.size() - 8 - indexed.Index().size() * 16);
  // The disk reader is closed before the trimmed copy is read from memory.
  indexed.Close();
  MemoryFileIO memory(bytes);
  AVIDec reader(&memory);
  ASSERT_EQ(reader.Open("clip-without-index.avi", true), 0);
  // The memory copy must open with an empty index, so the packets checked next come from the
  // walking path.
  ASSERT_TRUE(reader.Index().empty());
  ExpectSameChunks(&reader);
}

}  // namespace
}  // namespace trackette
