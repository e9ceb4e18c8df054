/*
 * Writes AVI files with the writer and checks them two ways: by reading header fields at fixed
 * byte offsets, and, when ffmpeg and ffprobe are installed, by having ffprobe count streams and
 * frames and ffmpeg decode the whole file. Pictures runs ffmpeg once to obtain real JPEG frames.
 * WriteSeconds feeds them as 30 frames plus one second of PCM per second, and REQUIRE_FFMPEG skips
 * the tests that need these tools. Calls run in the order Open, writes, optionally PadToSecond or
 * RepeatLastVideo, then Finish and Close. FullDiskIO forwards to a disk file but fails one write
 * partway, so the tests can check what a torn write leaves.
 */
#include "format/avi_enc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "common/trace.h"
#include "format/disk_file_io.h"
#include "support/test_support.h"

namespace trackette {
namespace {

// 64 × 48 matches the size that Pictures asks ffmpeg to produce.
const VideoFormat kMjpeg{kVideoMjpeg, 64, 48, 0};
const VideoCodecInfo kMjpgCodec{FourCC("MJPG"), FourCC("MJPG"), 3};
const AudioFormat kPcm{3, 16160};
// One second of sound: 16160 samples × 2 bytes, since ffprobe reports the stream as mono
// pcm_s16le.
constexpr uint32_t kSecondOfPcm = 32320;

// Reads a little-endian 32-bit header field; the offsets used below follow from the chunk sizes of
// the header lists.
uint32_t U32(const std::vector<uint8_t>& bytes, size_t offset) {
  return LoadLE32(bytes.data() + offset);
}

bool Contains(const std::vector<uint8_t>& bytes, const char* text) {
  const size_t n = std::strlen(text);
  for (size_t i = 0; i + n <= bytes.size(); ++i)
    if (std::memcmp(bytes.data() + i, text, n) == 0) return true;
  return false;
}

// Distinct small JPEG pictures made by ffmpeg (empty when ffmpeg is missing).
const std::vector<std::vector<uint8_t>>& Pictures() {
  // The static makes ffmpeg run only once per test process.
  static const std::vector<std::vector<uint8_t>> pictures = [] {
    std::vector<std::vector<uint8_t>> out;
    if (!test::HaveProgram("ffmpeg")) return out;
    const auto stream = test::RunCommand(
        "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=30 -frames:v 30 -c:v mjpeg "
        "-f mjpeg -");
    // Pictures follow each other; each begins with the start-of-image marker.
    const std::string& s = stream.out;
    size_t begin = s.find("\xFF\xD8\xFF");
    while (begin != std::string::npos) {
      // The search restarts 3 bytes on, so it cannot find the same marker again.
      const size_t next = s.find("\xFF\xD8\xFF", begin + 3);
      const size_t end = next == std::string::npos ? s.size() : next;
      out.emplace_back(s.begin() + static_cast<long>(begin), s.begin() + static_cast<long>(end));
      begin = next;
    }
    return out;
  }();
  return pictures;
}

// A video record over a caller's buffer.
struct Video : VideoChunkDesc {
  // The capacity is the whole vector, which can be larger than the payload size.
  Video(std::vector<uint8_t>& bytes, uint32_t payload_size) {
    buffer = bytes.data();
    size = payload_size;
    capacity = static_cast<uint32_t>(bytes.size());
  }
};

AudioChunkDesc AudioOf(std::vector<uint8_t>& bytes) {
  AudioChunkDesc frame;
  frame.payload = bytes.data();
  // The audio payload is always the whole vector.
  frame.size = static_cast<uint32_t>(bytes.size());
  return frame;
}

// Writes `seconds` seconds at 30 fps: 30 pictures, then one second of sound.
void WriteSeconds(AVIEnc& writer, int seconds, bool with_audio = true) {
  std::vector<uint8_t> sound(kSecondOfPcm);
  for (size_t i = 0; i < sound.size(); ++i)
    sound[i] = static_cast<uint8_t>(i * 7);
  auto audio = AudioOf(sound);
  for (int s = 0; s < seconds; ++s) {
    for (int f = 0; f < 30; ++f) {
      // Cycles through the available pictures when there are fewer than 30.
      auto picture = Pictures()[static_cast<size_t>(f) % Pictures().size()];
      Video frame(picture, static_cast<uint32_t>(picture.size()));
      // A failed ASSERT here returns only from this helper, not from the calling test.
      ASSERT_EQ(writer.WriteVideo(&frame), 0);
    }
    if (with_audio) {
      ASSERT_EQ(writer.WriteAudio(&audio), 0);
    }
  }
}

nlohmann::json Probe(const std::filesystem::path& path) {
  const auto result = test::RunCommand("ffprobe -v error -count_frames -show_streams -of json " +
                                       test::ShellQuote(path.string()));
  EXPECT_EQ(result.exit_code, 0);
  // The false argument turns off exceptions, so unparsable output gives a discarded value instead
  // of a throw.
  return nlohmann::json::parse(result.out, nullptr, false);
}

// Everything ffmpeg reports while decoding the whole file (empty when it decodes cleanly).
std::string DecodeErrors(const std::filesystem::path& path) {
  // 2>&1 merges ffmpeg's error output into the captured text; a non-zero exit is reported as "exit
  // N".
  const auto result = test::RunCommand("ffmpeg -nostdin -v error -i " +
                                       test::ShellQuote(path.string()) + " -f null - 2>&1");
  return result.exit_code == 0 ? result.out : "exit " + std::to_string(result.exit_code);
}

double Rate(const std::string& fraction) {
  const auto slash = fraction.find('/');
  // Converts ffprobe's fraction form, for example "30/1" becomes 30.0.
  return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

// The trailing static_assert makes each use of the macro need a semicolon, like a statement.
#define REQUIRE_FFMPEG()                                                                     \
  if (!test::HaveProgram("ffprobe") || Pictures().empty()) GTEST_SKIP() << "ffmpeg missing"; \
  static_assert(true)

TEST(AVIEnc, FfmpegReadsVideoAndPcmSound) {
  REQUIRE_FFMPEG();
  test::TempDir dir;
  const auto path = dir / "a.avi";
  DiskFileIO io;
  AVIEnc writer(&io);
  ASSERT_EQ(writer.Open(path, &kMjpeg, &kMjpgCodec, 30, &kPcm), 0);
  WriteSeconds(writer, 2);
  ASSERT_EQ(writer.Finish(), 0);
  ASSERT_EQ(writer.Close(), 0);

  const auto bytes = test::ReadFileBytes(path);
  EXPECT_EQ(U32(bytes, 4) + 8, bytes.size());  // nothing after the RIFF chunk
  const auto probe = Probe(path);
  ASSERT_EQ(probe["streams"].size(), 2u);
  const auto& video = probe["streams"][0];
  EXPECT_EQ(video["codec_name"], "mjpeg");
  EXPECT_EQ(video["width"], 64);
  EXPECT_EQ(video["height"], 48);
  EXPECT_EQ(video["nb_read_frames"], "60");
  EXPECT_NEAR(Rate(video["avg_frame_rate"]), 30.0, 0.01);
  const auto& audio = probe["streams"][1];
  EXPECT_EQ(audio["codec_name"], "pcm_s16le");
  EXPECT_EQ(audio["sample_rate"], "16160");
  EXPECT_EQ(audio["channels"], 1);
  // 2 seconds × 16160 samples = 32320.
  EXPECT_EQ(audio["nb_frames"], "32320");  // two seconds of samples
  EXPECT_EQ(DecodeErrors(path), "");
}

TEST(AVIEnc, FileWithoutAudioHasOneStream) {
  REQUIRE_FFMPEG();
  test::TempDir dir;
  const auto path = dir / "v.avi";
  DiskFileIO io;
  AVIEnc writer(&io);
  ASSERT_EQ(writer.Open(path, &kMjpeg, &kMjpgCodec, 30, nullptr), 0);
  WriteSeconds(writer, 1, false);
  ASSERT_EQ(writer.Finish(), 0);
  ASSERT_EQ(writer.Close(), 0);
  const auto probe = Probe(path);
  ASSERT_EQ(probe["streams"].size(), 1u);
  EXPECT_EQ(probe["streams"][0]["nb_read_frames"], "30");
  EXPECT_EQ(DecodeErrors(path), "");
}

// Walks the top-level RIFF chunks of a file: their form types, and whether they tile the file.
std::vector<std::string> RiffForms(const std::vector<uint8_t>& bytes, bool* tiles) {
  std::vector<std::string> forms;
  size_t at = 0;
  // Each chunk is 8 bytes of id and size and then its data, so the next chunk starts 8 + size
  // later; the form type is at +8.
  while (at + 12 <= bytes.size() && std::memcmp(&bytes[at], "RIFF", 4) == 0) {
    forms.emplace_back(reinterpret_cast<const char*>(&bytes[at + 8]), 4);
    at += 8 + U32(bytes, at + 4);
  }
  *tiles = at == bytes.size();
  return forms;
}

TEST(AVIEnc, LargeFileContinuesInAvixPartsThatFfmpegReads) {
  REQUIRE_FFMPEG();
  for (const bool finish : {true, false}) {
    SCOPED_TRACE(finish ? "finished" : "closed without Finish");
    test::TempDir dir;
    const auto path = dir / "big.avi";
    DiskFileIO io;
    // With 20000 passed to the constructor, three seconds are enough to reach part number 2 or
    // more.
    AVIEnc writer(&io, 20000);
    ASSERT_EQ(writer.Open(path, &kMjpeg, &kMjpgCodec, 30, &kPcm), 0);
    WriteSeconds(writer, 3);
    EXPECT_GE(writer.PartNumber(), 2u);
    if (finish) {
      ASSERT_EQ(writer.Finish(), 0);
    }
    ASSERT_EQ(writer.Close(), 0);

    const auto bytes = test::ReadFileBytes(path);
    bool tiles = false;
    const auto forms = RiffForms(bytes, &tiles);
    EXPECT_TRUE(tiles);
    ASSERT_GE(forms.size(), 3u);
    EXPECT_EQ(forms[0], "AVI ");
    for (size_t i = 1; i < forms.size(); ++i)
      EXPECT_EQ(forms[i], "AVIX");
    EXPECT_FALSE(Contains(bytes, "idx1"));
    // Offset 48 is the total-frames field of the main header.
    EXPECT_LT(U32(bytes, 48), 90u);   // the main header counts the first part
    // The odml list starts at 296, and 12 bytes of list header plus 8 bytes of dmlh header bring
    // the field to 316.
    EXPECT_EQ(U32(bytes, 316), 90u);  // dmlh: all parts (88 + 116 + 92 + 20)

    const auto probe = Probe(path);
    ASSERT_EQ(probe["streams"].size(), 2u);
    EXPECT_EQ(probe["streams"][0]["nb_read_frames"], "90");
    EXPECT_EQ(DecodeErrors(path), "");
  }
}

// The movi list position for each stream set, and the stream count of the main header.
TEST(AVIEnc, HeaderListsFollowTheStreams) {
  struct Case {
    bool video, audio;
    uint32_t movi_position, streams;
    bool has_odml, has_index;
  };
  // 88 bytes precede the first stream list, the video stream list is 116 bytes, audio is 92 and
  // odml is 24. With both streams the movi list is at 320.
  const Case cases[] = {
      {true, true, 88 + 116 + 92 + 24, 2, true, true},
      {true, false, 88 + 116 + 24, 1, true, true},
      {false, true, 88 + 92, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.video) + std::to_string(c.audio));
    test::TempDir dir;
    DiskFileIO io;
    AVIEnc writer(&io);
    ASSERT_EQ(writer.Open(dir / "x.avi", c.video ? &kMjpeg : nullptr, &kMjpgCodec, 30,
                          c.audio ? &kPcm : nullptr),
              0);
    std::vector<uint8_t> data(64, 1);
    Video video(data, 64);
    auto audio = AudioOf(data);
    // A write to a stream that was not opened returns -1.
    EXPECT_EQ(writer.WriteVideo(&video), c.video ? 0 : -1);
    EXPECT_EQ(writer.WriteAudio(&audio), c.audio ? 0 : -1);
    ASSERT_EQ(writer.Finish(), 0);
    ASSERT_EQ(writer.Close(), 0);

    const auto bytes = test::ReadFileBytes(dir / "x.avi");
    EXPECT_EQ(U32(bytes, 56), c.streams);
    // The hdrl size field counts from offset 20, so 320 − 20 = 300 in the two-stream case.
    EXPECT_EQ(U32(bytes, 16), c.movi_position - 20);  // hdrl size
    EXPECT_EQ(std::memcmp(&bytes[c.movi_position], "LIST", 4), 0);
    EXPECT_EQ(std::memcmp(&bytes[c.movi_position + 8], "movi", 4), 0);
    EXPECT_EQ(Contains(bytes, "vids"), c.video);
    EXPECT_EQ(Contains(bytes, "auds"), c.audio);
    EXPECT_EQ(Contains(bytes, "odml"), c.has_odml);
    EXPECT_EQ(Contains(bytes, "idx1"), c.has_index);
    // Offset 44 holds the main header flags, and the has-index bit follows whether idx1 was
    // written.
    EXPECT_EQ((U32(bytes, 44) & kAviHasIndex) != 0, c.has_index);
    EXPECT_EQ(U32(bytes, 4) + 8, bytes.size());
  }
}

// The chunk size and bytes written for a video payload: rounded up to 4, the rounding bytes taken
// from the record's buffer as far as it reaches and zero beyond it.
TEST(AVIEnc, VideoPayloadIsRoundedUpToFourBytes) {
  struct Case {
    uint32_t size, capacity, chunk_size;
    std::vector<uint8_t> tail;  // the last bytes of the chunk payload
  };
  // For size 1001 the rounding bytes come from buffer positions 1001 to 1003, whose values are
  // 0xE9, 0xEA and 0xEB. Capacity 1002 supplies only the first of them. A size of 1000 needs no
  // rounding, so the tail is just payload bytes 997 to 999.
  const Case cases[] = {
      {1001, 1004, 1004, {0xE9, 0xEA, 0xEB}}, {1001, 1002, 1004, {0xE9, 0x00, 0x00}},
      {1001, 1001, 1004, {0x00, 0x00, 0x00}}, {1001, 0, 1004, {0x00, 0x00, 0x00}},
      {1000, 1004, 1000, {0xE5, 0xE6, 0xE7}}, {0, 16, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.capacity));
    test::TempDir dir;
    DiskFileIO io;
    AVIEnc writer(&io);
    ASSERT_EQ(writer.Open(dir / "x.avi", &kMjpeg, &kMjpgCodec, 30, nullptr), 0);
    // The buffer is exactly `capacity` bytes long (at least the payload), so ASan catches any
    // read past it.
    std::vector<uint8_t> buffer(std::max(c.size, c.capacity));
    for (size_t i = 0; i < buffer.size(); ++i)
      buffer[i] = static_cast<uint8_t>(i);
    VideoChunkDesc frame;
    frame.buffer = buffer.data();
    frame.size = c.size;
    frame.capacity = c.capacity;
    ASSERT_EQ(writer.WriteVideo(&frame), 0);
    ASSERT_EQ(writer.Index().size(), 1u);
    EXPECT_EQ(writer.Index()[0].size, c.chunk_size);
    EXPECT_EQ(writer.Index()[0].offset, 4u);  // right after the "movi" type
    // The chunk sits right after the movi type, and its index size is the rounded size.
    EXPECT_EQ(writer.Index()[0].flags, 0x12u);
    ASSERT_EQ(writer.Close(), 0);

    const auto bytes = test::ReadFileBytes(dir / "x.avi");
    // The video-only movi list sits at 228, and its 12-byte header puts the first chunk at 240.
    const size_t chunk = 228 + 12;
    EXPECT_EQ(std::memcmp(&bytes[chunk], "00db", 4), 0);
    EXPECT_EQ(U32(bytes, chunk + 4), c.chunk_size);
    // Close without Finish writes no idx1, so the file ends with this chunk.
    ASSERT_EQ(bytes.size(), chunk + 8 + c.chunk_size);
    EXPECT_EQ(std::memcmp(&bytes[chunk + 8], buffer.data(), std::min<size_t>(c.size, 1000)), 0);
    const std::vector<uint8_t> tail(bytes.end() - static_cast<long>(c.tail.size()), bytes.end());
    EXPECT_EQ(tail, c.tail);
  }
}

TEST(AVIEnc, PadToSecondFillsTheLastSecond) {
  test::TempDir dir;
  DiskFileIO io;
  AVIEnc writer(&io);
  ASSERT_EQ(writer.Open(dir / "x.avi", &kMjpeg, &kMjpgCodec, 30, &kPcm), 0);
  std::vector<uint8_t> data(100, 9);
  Video frame(data, 100);
  for (int i = 0; i < 95; ++i)
    ASSERT_EQ(writer.WriteVideo(&frame), 0);
  // 95 frames need 25 empty frames to reach 120, four whole seconds.
  EXPECT_EQ(writer.PadToSecond(), 25);
  EXPECT_EQ(writer.TotalFrames(), 120u);
  EXPECT_EQ(writer.PadToSecond(), 0);  // already whole seconds

  const auto& index = writer.Index();
  // The padding adds 25 zero-size 00db entries and one zero-size 01wb entry.
  ASSERT_EQ(index.size(), 95u + 25u + 1u);
  for (size_t i = 95; i < 120; ++i) {
    EXPECT_EQ(index[i].chunk_id, FourCC("00db"));
    EXPECT_EQ(index[i].size, 0u);
  }
  EXPECT_EQ(index[120].chunk_id, FourCC("01wb"));
  EXPECT_EQ(index[120].size, 0u);
  ASSERT_EQ(writer.Finish(), 0);
  ASSERT_EQ(writer.Close(), 0);
  const auto bytes = test::ReadFileBytes(dir / "x.avi");
  EXPECT_EQ(U32(bytes, 48), 120u);
}

TEST(AVIEnc, RepeatLastVideoRepeatsTheLastVideoEntry) {
  test::TempDir dir;
  DiskFileIO io;
  AVIEnc writer(&io);
  ASSERT_EQ(writer.Open(dir / "x.avi", &kMjpeg, &kMjpgCodec, 30, &kPcm), 0);
  // There is no video entry yet to repeat.
  EXPECT_EQ(writer.RepeatLastVideo(), -1);
  std::vector<uint8_t> data(200, 3);
  Video first(data, 100);
  Video second(data, 200);
  auto audio = AudioOf(data);
  ASSERT_EQ(writer.WriteVideo(&first), 0);
  ASSERT_EQ(writer.WriteVideo(&second), 0);
  ASSERT_EQ(writer.WriteAudio(&audio), 0);
  const auto size_before = test::ReadFileBytes(dir / "x.avi").size();
  ASSERT_EQ(writer.RepeatLastVideo(), 0);
  // Repeating adds only an index entry, and the file does not grow.
  EXPECT_EQ(test::ReadFileBytes(dir / "x.avi").size(), size_before);  // no data

  const auto& index = writer.Index();
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(index[3].chunk_id, FourCC("00db"));
  // The repeated entry reuses the last video entry's offset and its size of 200, not the first
  // frame's.
  EXPECT_EQ(index[3].offset, index[1].offset);
  EXPECT_EQ(index[3].size, 200u);
  EXPECT_EQ(writer.TotalFrames(), 3u);
  ASSERT_EQ(writer.Finish(), 0);
  ASSERT_EQ(writer.Close(), 0);
  const auto bytes = test::ReadFileBytes(dir / "x.avi");
  EXPECT_EQ(U32(bytes, 48), 3u);            // main header
  // The strh chunk data starts at 88 + 20, and its length field is 32 bytes into it.
  EXPECT_EQ(U32(bytes, 88 + 20 + 32), 3u);  // video stream length
}

TEST(AVIEnc, OpenRejectsBadArguments) {
  test::TempDir dir;
  ASSERT_TRUE(OpenTraceFile(dir / "trace.txt"));
  DiskFileIO io;
  AVIEnc writer(&io);
  // Four refusals: frame rate 0, an empty path, audio format 5, and a directory that does not
  // exist. Each returns 1 and writes its own trace line.
  EXPECT_EQ(writer.Open(dir / "a.avi", &kMjpeg, &kMjpgCodec, 0, &kPcm), 1);
  EXPECT_EQ(writer.Open("", &kMjpeg, &kMjpgCodec, 30, &kPcm), 1);
  const AudioFormat big_endian{5, 16160};
  EXPECT_EQ(writer.Open(dir / "b.avi", &kMjpeg, &kMjpgCodec, 30, &big_endian), 1);
  testing::internal::CaptureStderr();
  const auto missing = dir / "no" / "such" / "c.avi";
  EXPECT_EQ(writer.Open(missing, &kMjpeg, &kMjpgCodec, 30, &kPcm), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  CloseTraceFile();
  EXPECT_EQ(writer.IsOpen(), 0);
  // The frame-rate check fails before any file is created.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.avi"));

  EXPECT_EQ(err, "open " + missing.string() + ": No such file or directory\n");
  const std::string trace = test::ReadFileText(dir / "trace.txt");
  EXPECT_NE(trace.find("AVIEnc::avi_open_write - Frame rate 0 is not supported \n"),
            std::string::npos);
  EXPECT_NE(trace.find("AVIEnc::avi_open_write - Filename is NULL \n"), std::string::npos);
  EXPECT_NE(trace.find("AVIEnc::avi_open_write - Audio format 5 is not supported \n"),
            std::string::npos);
  EXPECT_NE(trace.find("AVIEnc::avi_open_write - Open " + missing.string() +
                       " failed: No such file or directory \n"),
            std::string::npos);
}

// A disk file that runs out of room after a byte budget, writing part of the piece that fails.
class FullDiskIO final : public FileIOInstance {
 public:
  // The number of bytes that may still be written; INT64_MAX means no limit.
  int64_t budget = INT64_MAX;

  void* Open(const std::filesystem::path& path, const char* mode) override {
    return m_disk.Open(path, mode);
  }
  int32_t Read(void* buffer, int32_t count) override { return m_disk.Read(buffer, count); }
  int32_t Write(const void* buffer, int32_t count) override {
    // A write larger than the budget writes only the bytes that fit, then fails with ENOSPC and
    // leaves the budget at zero.
    if (count > budget) {
      if (budget > 0) m_disk.Write(buffer, static_cast<int32_t>(budget));
      budget = 0;
      errno = ENOSPC;
      return -1;
    }
    budget -= count;
    return m_disk.Write(buffer, count);
  }
  int32_t Seek(int32_t offset, int whence) override { return m_disk.Seek(offset, whence); }
  int32_t Position(int which) override { return m_disk.Position(which); }
  int Close() override { return m_disk.Close(); }
  int IsOpen() override { return m_disk.IsOpen(); }
  int32_t Tell() override { return m_disk.Tell(); }
  int Error() override { return m_disk.Error(); }
  int Eof() override { return m_disk.Eof(); }

 private:
  DiskFileIO m_disk;
};

TEST(AVIEnc, FailedWriteLeavesAFileWithConsistentHeaders) {
  REQUIRE_FFMPEG();
  test::TempDir dir;
  const auto path = dir / "full.avi";
  FullDiskIO io;
  AVIEnc writer(&io);
  ASSERT_EQ(writer.Open(path, &kMjpeg, &kMjpgCodec, 30, &kPcm), 0);
  WriteSeconds(writer, 1);
  auto picture = Pictures()[0];
  Video frame(picture, static_cast<uint32_t>(picture.size()));
  // After one second the file holds 30 frames; this write makes 31.
  ASSERT_EQ(writer.WriteVideo(&frame), 0);
  // A 100-byte budget is smaller than a picture chunk, so the next write is torn partway.
  io.budget = 100;  // the next picture's payload does not fit
  testing::internal::CaptureStderr();
  EXPECT_EQ(writer.WriteVideo(&frame), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "write " + path.string() + ": No space left on device\n");
  io.budget = INT64_MAX;  // closing rewrites the headers in place
  ASSERT_EQ(writer.Close(), 0);

  const auto probe = Probe(path);
  ASSERT_EQ(probe["streams"].size(), 2u);
  // Only the 31 whole frames count; the torn chunk is left out.
  EXPECT_EQ(probe["streams"][0]["nb_read_frames"], "31");
  EXPECT_EQ(DecodeErrors(path), "");
  const auto bytes = test::ReadFileBytes(path);
  EXPECT_EQ(U32(bytes, 48), 31u);
  // The RIFF chunk ends where the last whole chunk ends; the torn bytes lie outside it.
  EXPECT_LT(U32(bytes, 4) + 8, bytes.size());
}

TEST(AVIEnc, WritesAfterFinishAreRefused) {
  test::TempDir dir;
  DiskFileIO io;
  AVIEnc writer(&io);
  ASSERT_EQ(writer.Open(dir / "x.avi", &kMjpeg, &kMjpgCodec, 30, &kPcm), 0);
  std::vector<uint8_t> data(8, 1);
  Video video(data, 8);
  auto audio = AudioOf(data);
  ASSERT_EQ(writer.WriteVideo(&video), 0);
  ASSERT_EQ(writer.Finish(), 0);
  // After Finish, every write call returns -1.
  EXPECT_EQ(writer.WriteVideo(&video), -1);
  EXPECT_EQ(writer.WriteAudio(&audio), -1);
  EXPECT_EQ(writer.RepeatLastVideo(), -1);
  ASSERT_EQ(writer.Finish(), 0);  // the index is written once
  ASSERT_EQ(writer.Close(), 0);
  const auto bytes = test::ReadFileBytes(dir / "x.avi");
  EXPECT_EQ(U32(bytes, 4) + 8, bytes.size());
  EXPECT_EQ(writer.IsOpen(), 0);
  // A second Close on a closed writer still returns 0.
  EXPECT_EQ(writer.Close(), 0);
}

}  // namespace
}  // namespace trackette
