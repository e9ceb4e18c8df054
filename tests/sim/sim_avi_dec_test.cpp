// Simulated recordings read back through our own AVI reader: formats, every frame and audio
// chunk with its user data, the private stream header, seeking to a second's start, and reading
// by walking the chunks when there is no index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "format/avi_dec.h"
#include "format/disk_file_io.h"
#include "format/kv_avi_codec.h"
#include "sim/sim_test_util.h"

namespace trackette {
namespace {

// The reader keeps a pointer to io, so io is declared first: members are built in declaration
// order and destroyed in reverse, which keeps io alive for the reader's whole life.
struct OpenedRecording {
  DiskFileIO io;
  AVIDec reader{&io};
};

TEST(SimAviDec, ReaderDeliversEverythingTheSimulatorWrote) {
  sim::SimOptions o = test::SmallOptions();
  o.seconds = 3;
  o.fps = 15;
  // One 21-byte user data block tied to audio chunk 1, the second chunk; the audio loop and the
  // index check below both look for it there.
  o.user_data = {{1, 21}};
  test::TempDir dir;
  sim::SimRecording rec;
  const auto path = test::WriteRecording(dir, o, &rec);

  OpenedRecording r;
  ASSERT_EQ(r.reader.Open(path, true), 0);
  ASSERT_NE(r.reader.GetVideoFormat(), nullptr);
  EXPECT_EQ(r.reader.GetVideoFormat()->codec_id, kVideoMjpeg);
  EXPECT_EQ(r.reader.GetVideoFormat()->width, o.width);
  EXPECT_EQ(r.reader.GetVideoFormat()->height, o.height);
  ASSERT_NE(r.reader.GetAudioFormat(), nullptr);
  EXPECT_EQ(r.reader.GetAudioFormat()->format_id, 1u);  // IMA ADPCM, 4 bits, mono
  EXPECT_EQ(r.reader.GetAudioFormat()->samples_per_second, o.sample_rate);
  EXPECT_EQ(r.reader.GetFrameRate(), o.fps);
  // 15 fps for 3 seconds gives 45 frames.
  EXPECT_EQ(r.reader.GetTotalFrames(), o.fps * o.seconds);
  ASSERT_NE(r.reader.PrivateStreamHeader(), nullptr);
  EXPECT_EQ(0, std::memcmp(r.reader.PrivateStreamHeader(), rec.private_header.data(), 136));

  uint32_t frames = 0;
  VideoChunkDesc* video = nullptr;
  // ReadVideo returns 0 for each frame in order; frame n must carry a pts of n times the frame
  // duration.
  while (r.reader.ReadVideo(&video, 0) == 0) {
    EXPECT_EQ(video->frame_number, frames);
    EXPECT_EQ(video->pts_ns, static_cast<uint64_t>(frames) * r.reader.GetFrameDuration());
    // Checking the size first keeps the two byte reads inside the buffer; FF D8 is the JPEG
    // start-of-image marker.
    ASSERT_GE(video->size, 20u);
    EXPECT_EQ(video->buffer[0], 0xFF);
    EXPECT_EQ(video->buffer[1], 0xD8);
    ++frames;
  }
  // The same pointer variable goes to every call and is handed back once here, guarded in case it
  // was never set.
  if (video != nullptr) r.reader.FreeVideo(video);
  EXPECT_EQ(frames, o.fps * o.seconds);

  uint32_t chunks = 0;
  AudioChunkDesc* audio = nullptr;
  while (r.reader.ReadAudio(&audio) == 0) {
    EXPECT_EQ(audio->size, rec.audio_chunk_size);
    // One audio chunk per second, so chunk n starts at n seconds in nanoseconds, 3 chunks in all.
    EXPECT_EQ(audio->pts_ns, chunks * 1000000000ull);
    if (chunks == 1) {
      // The block arrives with 12 bytes ahead of its 21 payload bytes, so the simulator's text is
      // read from offset 12.
      ASSERT_EQ(audio->user_data_length, 12u + 21u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(audio->user_data) + 12, 15),
                "SIM USER DATA 1");
    } else {
      EXPECT_EQ(audio->user_data_length, 0u) << chunks;
    }
    ++chunks;
  }
  if (audio != nullptr) r.reader.FreeAudio(audio);
  EXPECT_EQ(chunks, o.seconds);

  std::vector<UserDataIndexEntry> index;
  std::vector<uint8_t> data;
  // The index entry gives the payload length alone, 21, without the 12 bytes seen on the audio
  // chunk.
  ASSERT_EQ(r.reader.ReadUserData(&index, &data), 0);
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].audio_ordinal, 1u);
  EXPECT_EQ(index[0].length, 21u);

  // Seeking lands on the start of the recorded second, with the audio clock in step.
  EXPECT_EQ(r.reader.SeekVideo(2 * o.fps + 4), static_cast<int>(2 * o.fps));
  // Frame 2*15+4 = 34 lies in second 2, so the seek returns frame 30 and the audio counter moves
  // to chunk 2.
  EXPECT_EQ(r.reader.AudioCounter(), 2);
  EXPECT_EQ(r.reader.DummyFrames(), 0);
}

TEST(SimAviDec, WalksTheChunksWithoutAnIndexPastUserData) {
  sim::SimOptions o = test::SmallOptions();
  o.write_index = false;
  o.user_data = {{0, 20}};  // a block between chunks that the walk must pass over
  test::TempDir dir;
  const auto path = test::WriteRecording(dir, o);
  OpenedRecording r;
  ASSERT_EQ(r.reader.Open(path, true), 0);
  // With write_index false the file has no index, so every frame read below has to come from
  // walking the chunks.
  EXPECT_TRUE(r.reader.Index().empty());
  uint32_t frames = 0;
  VideoChunkDesc* video = nullptr;
  while (r.reader.ReadVideo(&video, 0) == 0)
    ++frames;
  if (video != nullptr) r.reader.FreeVideo(video);
  EXPECT_EQ(frames, o.fps * o.seconds);
}

TEST(SimAviDec, MetadataCodecReadsTheRecorderData) {
  sim::SimOptions o = test::SmallOptions();
  o.gsensor_levels = {4, 5, 6};
  test::TempDir dir;
  sim::SimRecording rec;
  const auto path = test::WriteRecording(dir, o, &rec);
  KVAVICodec codec;
  ASSERT_EQ(codec.Reader().Open(path, false), 0);
  uint32_t size = 0;
  uint8_t* header = codec.ReadHeader(&size);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(size, 36u);
  EXPECT_EQ(0, std::memcmp(header, &rec.header, 36));
  codec.FreeBuffer(header);
  GSensorHeader levels{};
  uint8_t* samples = codec.ReadGSensor(&size, &levels);
  ASSERT_NE(samples, nullptr);
  EXPECT_EQ(size, rec.gsensor.size() * sizeof(GSensorSample));
  EXPECT_EQ(levels.x_level, 4);
  EXPECT_EQ(levels.z_level, 6);
  codec.FreeBuffer(samples);
  uint8_t* gps = codec.ReadGps(&size);
  ASSERT_NE(gps, nullptr);
  EXPECT_EQ(DecodeGps(gps, size).size(), o.seconds);
  codec.FreeBuffer(gps);
}

}  // namespace
}  // namespace trackette
