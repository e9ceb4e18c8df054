/*
 * Round-trip tests of KVAVICodec: a recording is written with pictures, sound, user data, a
 * repeated picture, padding and trailing metadata chunks, then read back frame by frame and chunk
 * by chunk. Other tests append hand-built chunks after an AVI made by AVIEnc. They check how the
 * metadata readers treat short, empty or old chunks. They check that metadata reads leave frame
 * reads where they were. They check that a file split into parts by a size limit is read from its
 * first part, with its header found after the last part.
 */
#include "format/kv_avi_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "format/appended_chunks.h"
#include "support/test_support.h"

namespace trackette {
namespace {

const VideoFormat kMjpeg{kVideoMjpeg, 64, 48, 0};
const VideoCodecInfo kMjpgCodec{FourCC("MJPG"), FourCC("MJPG"), 3};
const AudioFormat kPcm{3, 16160};
// This is twice the 16160 samples per second of kPcm; each WriteAudio call below writes this many
// bytes as one second of sound.
constexpr uint32_t kSecondOfPcm = 32320;

struct Picture {
  // size is the picture itself; the vector holds three bytes more.
  std::vector<uint8_t> bytes;  // with room for the rounding
  uint32_t size;
};

// Pictures of assorted sizes, most of them not a multiple of 4.
std::vector<Picture> MakePictures(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Picture> pictures;
  for (int i = 0; i < count; ++i) {
    // Picture sizes run from 500 to 2999 bytes.
    const uint32_t size = 500 + random() % 2500;
    Picture p{std::vector<uint8_t>(size + 3), size};
    for (auto& b : p.bytes)
      b = static_cast<uint8_t>(random());
    pictures.push_back(std::move(p));
  }
  return pictures;
}

int WritePicture(AVIEnc& writer, Picture& picture) {
  VideoChunkDesc frame;
  frame.buffer = picture.bytes.data();
  frame.size = picture.size;
  // The capacity covers the three spare bytes, so the writer can round the picture up to a
  // multiple of 4 without leaving the buffer.
  frame.capacity = static_cast<uint32_t>(picture.bytes.size());
  return writer.WriteVideo(&frame);
}

std::vector<uint8_t> UserBlock(const std::string& text) {
  // The layout is a USR1 tag, the text length as a little-endian 16-bit value at offset 4, then
  // the text. The reader hands the block back in another shape.
  std::vector<uint8_t> block{'U', 'S', 'R', '1', 0, 0};
  StoreLE16(block.data() + 4, static_cast<uint16_t>(text.size()));
  block.insert(block.end(), text.begin(), text.end());
  return block;
}

struct Metadata {
  std::vector<uint8_t> gps = std::vector<uint8_t>(64, 'G');
  std::vector<uint8_t> gsensor = std::vector<uint8_t>(24, 'S');
  GSensorHeader gsensor_header{24, 1, 2, 3};
  std::vector<uint8_t> iq = std::vector<uint8_t>(44, 'Q');
  IqHeader iq_header{{'K', 'V', 'I', 'Q'}, 44, {9, 9, 9, 9}};
  // Nine 32-bit words, 36 bytes. The first is read back as version "0400" and the last, 61, as
  // total_frames, the count of pictures written before the padding.
  uint32_t header[9] = {0x30303430, 1, 2, 3, 4, 5, 6, 7, 61};
};

std::vector<uint8_t> Bytes(const uint8_t* data, uint32_t size) {
  return data == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(data, data + size);
}

// Two seconds of a recording as the backup job writes it: pictures, sound with a user data block
// after the first second, a repeated picture, the index and the metadata chunks.
TEST(KVAVICodec, WhatTheWriterWritesTheReaderReadsBack) {
  test::TempDir dir;
  const auto path = dir / "r-0.avi";
  // 60 pictures make two seconds at 30 frames per second.
  auto pictures = MakePictures(60, 7);
  std::vector<uint8_t> sound(kSecondOfPcm);
  for (size_t i = 0; i < sound.size(); ++i)
    sound[i] = static_cast<uint8_t>(i % 251);
  auto user_block = UserBlock("hello, card");
  const Metadata meta;

  KVAVICodec codec;
  ASSERT_EQ(codec.Writer().Open(path, &kMjpeg, &kMjpgCodec, 30, &kPcm), 0);
  for (int second = 0; second < 2; ++second) {
    for (int f = 0; f < 30; ++f)
      ASSERT_EQ(WritePicture(codec, pictures[static_cast<size_t>(second * 30 + f)]), 0);
    AudioChunkDesc audio;
    audio.payload = sound.data();
    audio.size = kSecondOfPcm;
    if (second == 0) {
      audio.user_data = user_block.data();
      audio.user_data_length = static_cast<uint32_t>(user_block.size());
    }
    ASSERT_EQ(codec.Writer().WriteAudio(&audio), 0);
  }
  // The repeated picture becomes frame 61. PadToSecond then returns 29, the empty frames that
  // bring the count to 90, three whole seconds.
  ASSERT_EQ(codec.RepeatLastVideo(), 0);
  ASSERT_EQ(codec.PadToSecond(), 29);
  // The metadata chunks are written after Finish and before Close.
  ASSERT_EQ(codec.Finish(), 0);
  EXPECT_EQ(codec.WriteGps(meta.gps.data(), 64), 0);
  EXPECT_EQ(codec.WriteGSensor(meta.gsensor.data(), 24, &meta.gsensor_header), 0);
  EXPECT_EQ(codec.WriteIq(meta.iq.data(), 44, &meta.iq_header), 0);
  EXPECT_EQ(codec.WriteHeader(meta.header), 0);
  ASSERT_EQ(codec.Writer().Close(), 0);

  ASSERT_EQ(codec.Reader().Open(path, true), 0);
  AVIDec& reader = codec.Reader();
  EXPECT_EQ(reader.GetTotalFrames(), 90u);
  EXPECT_EQ(reader.GetFrameRate(), 30u);
  ASSERT_NE(reader.GetVideoFormat(), nullptr);
  EXPECT_EQ(reader.GetVideoFormat()->codec_id, kVideoMjpeg);
  EXPECT_EQ(reader.GetVideoFormat()->width, 64u);
  ASSERT_NE(reader.GetAudioFormat(), nullptr);
  EXPECT_EQ(reader.GetAudioFormat()->format_id, 3u);
  EXPECT_EQ(reader.GetAudioFormat()->samples_per_second, 16160u);

  // Every picture, rounded up to 4 bytes with the bytes that followed it in its buffer; the
  // repeated picture; then the empty frames of the padding.
  VideoChunkDesc* frame = nullptr;
  for (size_t i = 0; i < 90; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(reader.ReadVideoNext(&frame), 0);
    // Frame 60 is the repeat of picture 59, hence the min. Frames 61 to 89 are the padding.
    const Picture& p = pictures[std::min<size_t>(i, 59)];
    if (i > 60) {
      EXPECT_EQ(frame->size, 0u);
      continue;
    }
    // Example: a 501-byte picture comes back as 504 bytes, the last three taken from the spare
    // bytes of its buffer.
    const uint32_t rounded = (p.size + 3) & ~3u;
    ASSERT_EQ(frame->size, rounded);
    EXPECT_EQ(std::memcmp(frame->buffer, p.bytes.data(), rounded), 0);
    EXPECT_NE(frame->flags & kIndexKeyFrame, 0u);
  }
  // A read past frame 90 fails.
  EXPECT_NE(reader.ReadVideoNext(&frame), 0);
  reader.FreeVideo(frame);

  AudioChunkDesc* audio = nullptr;
  for (int second = 0; second < 3; ++second) {
    SCOPED_TRACE(second);
    ASSERT_EQ(reader.ReadAudio(&audio), 0);
    if (second == 2) {
      EXPECT_EQ(audio->size, 0u);  // the padding's empty chunk
      continue;
    }
    ASSERT_EQ(audio->size, kSecondOfPcm);
    EXPECT_EQ(std::memcmp(audio->payload, sound.data(), kSecondOfPcm), 0);
    if (second == 0) {
      // The 17 bytes written (a 6-byte head plus 11 characters) come back as 23: a 12-byte head
      // with the length 11 as a 32-bit value at offset 8, then the text.
      ASSERT_EQ(audio->user_data_length, 12u + 11u);
      EXPECT_EQ(LoadLE32(audio->user_data + 8), 11u);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(audio->user_data) + 12, 11), "hello, card");
    } else {
      EXPECT_EQ(audio->user_data_length, 0u);
    }
  }
  reader.FreeAudio(audio);

  std::vector<UserDataIndexEntry> user_index;
  std::vector<uint8_t> user_data;
  // ReadUserData returns the text of each user data block together with the ordinal of the audio
  // chunk that carried it. Here there is only chunk 0.
  ASSERT_EQ(reader.ReadUserData(&user_index, &user_data), 0);
  ASSERT_EQ(user_index.size(), 1u);
  EXPECT_EQ(user_index[0].audio_ordinal, 0u);
  EXPECT_EQ(std::string(user_data.begin(), user_data.end()), "hello, card");

  uint32_t size = 0;
  uint8_t* buffer = codec.ReadHeader(&size);
  ASSERT_EQ(size, 36u);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(LoadLE32(buffer + 4 * i), meta.header[i]);
  // The same buffer read as a RecordingHeader shows that the struct's fields line up with the
  // words written.
  const auto* header = reinterpret_cast<const RecordingHeader*>(buffer);
  EXPECT_EQ(std::string(header->version, 4), "0400");
  EXPECT_EQ(header->total_frames, 61u);
  codec.FreeBuffer(buffer);

  buffer = codec.ReadGps(&size);
  EXPECT_EQ(Bytes(buffer, size), meta.gps);
  codec.FreeBuffer(buffer);

  GSensorHeader gsensor_header{};
  buffer = codec.ReadGSensor(&size, &gsensor_header);
  EXPECT_EQ(Bytes(buffer, size), meta.gsensor);
  EXPECT_EQ(std::memcmp(&gsensor_header, &meta.gsensor_header, sizeof(GSensorHeader)), 0);
  codec.FreeBuffer(buffer);

  IqHeader iq_header{};
  buffer = codec.ReadIq(&size, &iq_header);
  EXPECT_EQ(Bytes(buffer, size), meta.iq);
  EXPECT_EQ(std::memcmp(&iq_header, &meta.iq_header, sizeof(IqHeader)), 0);
  codec.FreeBuffer(buffer);
  // FreeBuffer accepts null, which the readers return when a chunk is absent.
  codec.FreeBuffer(nullptr);
}

// Writes a small AVI with the writer and appends raw chunks after it.
void WriteRecording(const std::filesystem::path& path, const std::vector<uint8_t>& appended) {
  // AVIEnc is driven directly over a DiskFileIO, so the only metadata chunks in the file are those
  // appended below.
  DiskFileIO io;
  AVIEnc writer(&io);
  ASSERT_EQ(writer.Open(path, &kMjpeg, &kMjpgCodec, 30, &kPcm), 0);
  auto pictures = MakePictures(3, 1);
  for (auto& p : pictures)
    ASSERT_EQ(WritePicture(writer, p), 0);
  ASSERT_EQ(writer.Finish(), 0);
  ASSERT_EQ(writer.Close(), 0);
  // The chunks are appended after Close, so they lie past the end of the writer's AVI.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(appended.data()),
            static_cast<std::streamsize>(appended.size()));
}

// A four-character id, the payload size as a little-endian 32-bit value, then the payload with no
// padding.
std::vector<uint8_t> ChunkBytes(const char* id, std::vector<uint8_t> payload) {
  std::vector<uint8_t> chunk(id, id + 4);
  const auto size = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i)
    chunk.push_back(static_cast<uint8_t>(size >> (8 * i)));
  chunk.insert(chunk.end(), payload.begin(), payload.end());
  return chunk;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(KVAVICodec, MetadataOfPartialRecordings) {
  test::TempDir dir;
  const auto path = dir / "m.avi";
  KVAVICodec codec;
  // Preset to 7 so the test sees ReadHeader overwrite it with 0.
  uint32_t size = 7;

  // Nothing is read before the reader is open.
  EXPECT_EQ(codec.ReadHeader(&size), nullptr);
  EXPECT_EQ(size, 0u);

  // A header but no GPS; a short G-sensor header; an image-quality header longer than 12 bytes.
  WriteRecording(path, Join({ChunkBytes("kvh1", std::vector<uint8_t>(36, 1)),
                             ChunkBytes("gsrh", {0x10, 0x20, 0x30, 0x40}),
                             ChunkBytes("iqdh", std::vector<uint8_t>(16, 5))}));
  ASSERT_EQ(codec.Reader().Open(path, false), 0);
  uint8_t* buffer = codec.ReadHeader(&size);
  EXPECT_EQ(size, 36u);
  codec.FreeBuffer(buffer);
  // No gps1 chunk was appended, so the result is null and size is set to 0.
  EXPECT_EQ(codec.ReadGps(&size), nullptr);
  EXPECT_EQ(size, 0u);

  // The preset values show which fields the short chunk overwrites. Its 4 bytes become data_size
  // 0x40302010, read little endian, and the levels, absent from the chunk, are zeroed.
  GSensorHeader gsensor{0xFFFFFFFF, 9, 9, 9};
  EXPECT_EQ(codec.ReadGSensor(&size, &gsensor), nullptr);
  EXPECT_EQ(gsensor.data_size, 0x40302010u);
  EXPECT_EQ(gsensor.x_level, 0);
  EXPECT_EQ(gsensor.y_level, 0);
  EXPECT_EQ(gsensor.z_level, 0);

  IqHeader iq{};
  // The 16-byte iqdh chunk is still read as a header: its first four bytes, all 5, become the tag.
  // No IQ data follows it.
  EXPECT_EQ(codec.ReadIq(&size, &iq), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(iq.tag, iq.tag + 4), std::vector<uint8_t>(4, 5));
  codec.Reader().Close();

  // A chunk of size 0 hides the header that follows it.
  WriteRecording(path,
                 Join({ChunkBytes("gps1", {}), ChunkBytes("kvh1", std::vector<uint8_t>(36))}));
  ASSERT_EQ(codec.Reader().Open(path, true), 0);
  // ReadHeader returns null although 36 header bytes are in the file.
  EXPECT_EQ(codec.ReadHeader(&size), nullptr);
  codec.Reader().Close();

  // An old, shorter header is delivered as it is.
  WriteRecording(path, ChunkBytes("kvh1", std::vector<uint8_t>(20, 3)));
  ASSERT_EQ(codec.Reader().Open(path, true), 0);
  // 20 bytes instead of 36 come back unchanged, with size 20.
  buffer = codec.ReadHeader(&size);
  EXPECT_EQ(Bytes(buffer, size), std::vector<uint8_t>(20, 3));
  codec.FreeBuffer(buffer);
}

// Metadata reads move the reader's file position; frames read afterwards are still right.
TEST(KVAVICodec, MetadataReadsDoNotDisturbFrameReads) {
  test::TempDir dir;
  const auto path = dir / "f.avi";
  WriteRecording(path, ChunkBytes("kvh1", std::vector<uint8_t>(36, 1)));
  auto pictures = MakePictures(3, 1);
  KVAVICodec codec;
  ASSERT_EQ(codec.Reader().Open(path, true), 0);
  VideoChunkDesc* frame = nullptr;
  for (auto& p : pictures) {
    uint32_t size = 0;
    // The buffer is freed at once; only the header read's effect on the file position matters
    // here.
    codec.FreeBuffer(codec.ReadHeader(&size));
    ASSERT_EQ(codec.Reader().ReadVideoNext(&frame), 0);
    EXPECT_EQ(std::memcmp(frame->buffer, p.bytes.data(), p.size), 0);
  }
  codec.Reader().FreeVideo(frame);
}

TEST(KVAVICodec, MultiPartFileIsReadFromItsFirstPart) {
  test::TempDir dir;
  const auto path = dir / "big.avi";
  auto pictures = MakePictures(90, 3);
  KVAVICodec codec;
  // 90 pictures of 500 to 2999 bytes pass a part limit of 40000 bytes, so the writer goes on into
  // further parts, which PartNumber confirms.
  codec.SetPartLimit(40000);
  // With no audio format, only video is written.
  ASSERT_EQ(codec.Writer().Open(path, &kMjpeg, &kMjpgCodec, 30, nullptr), 0);
  for (auto& p : pictures)
    ASSERT_EQ(WritePicture(codec, p), 0);
  ASSERT_GE(codec.PartNumber(), 1u);
  ASSERT_EQ(codec.Finish(), 0);
  EXPECT_EQ(codec.WriteHeader(Metadata{}.header), 0);
  ASSERT_EQ(codec.Writer().Close(), 0);

  ASSERT_EQ(codec.Reader().Open(path, true), 0);
  AVIDec& reader = codec.Reader();
  // For this split file, Index() is empty and GetTotalFrames counts the first part only, while
  // ExtendedFrameCount gives all 90.
  EXPECT_TRUE(reader.Index().empty());
  const uint32_t first_part = reader.GetTotalFrames();
  EXPECT_GT(first_part, 0u);
  EXPECT_LT(first_part, 90u);
  EXPECT_EQ(reader.ExtendedFrameCount(), 90u);
  VideoChunkDesc* frame = nullptr;
  for (uint32_t i = 0; i < first_part; ++i) {
    ASSERT_EQ(reader.ReadVideoNext(&frame), 0) << i;
    ASSERT_EQ(std::memcmp(frame->buffer, pictures[i].bytes.data(), pictures[i].size), 0) << i;
  }
  reader.FreeVideo(frame);
  uint32_t size = 0;
  uint8_t* header = codec.ReadHeader(&size);  // after the last part
  EXPECT_EQ(size, 36u);
  codec.FreeBuffer(header);
}

}  // namespace
}  // namespace trackette
