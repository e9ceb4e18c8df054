/*
 * Checks the AVI reader against files that AviBuilder builds in memory, plus a few on disk:
 * seeking, chunk delivery, user-data trailers, stream headers and failed opens. Each file is
 * opened through the OpenFile wrapper. Seek tests describe a file as a layout string, which Layout
 * expands into video and audio chunks. Table-driven cases give the expected landed frame, audio
 * counter and dummy-frame count. TraceCapture sends trace output to a temporary file so that the
 * text logged during a seek or a failed open can be matched. Reading tests compare each delivered
 * payload with the builder's Items in file order, and several call Open again on the same reader
 * to restart a walk.
 */
#include "format/avi_dec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "avi_decoder_harness.h"
#include "common/byte_order.h"
#include "common/trace.h"
#include "format/disk_file_io.h"
#include "format/memory_file_io.h"
#include "support/avi_builder.h"
#include "support/test_support.h"

namespace trackette {
namespace {

using test::AviBuilder;
using test::Bytes;

// A reader over bytes in memory.
struct OpenFile {
  // The reader takes the address of io, which is declared first so that it is already built when
  // the reader's constructor runs.
  explicit OpenFile(Bytes bytes) : io(std::move(bytes)), reader(&io) {}
  // The tests treat 0 as success and 1 as failure; parse is passed through unchanged, and the
  // unparsed case is checked in UnparsedOpenDeliversNothing.
  int Open(bool parse = true) { return reader.Open("memory.avi", parse); }
  MemoryFileIO io;
  AVIDec reader;
};

// Builds seconds from a layout text: 'V' one video chunk, 'A' one audio chunk, digits repeat the
// following letter ("30VA" = 30 video chunks then one audio chunk).
AviBuilder Layout(const std::string& text) {
  // For example, "A30V" adds one audio chunk and then 30 video chunks, in that order.
  AviBuilder builder;
  int repeat = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Digits accumulate, so "12V" gives repeat 12 rather than two separate counts.
      repeat = repeat * 10 + (c - '0');
      continue;
    }
    // A letter with no digits before it has repeat 0, and the max makes it run once; any other
    // character is added zero times but still resets the count.
    for (int i = 0; i < std::max(repeat, 1); ++i) {
      if (c == 'V') builder.AddVideo();
      if (c == 'A') builder.AddAudio();
    }
    repeat = 0;
  }
  return builder;
}

// Collects the trace lines written while it lives.
class TraceCapture {
 public:
  // m_dir is constructed before this body runs, so the trace file can be opened inside it.
  TraceCapture() { OpenTraceFile(m_dir / "trace.txt"); }
  // The destructor body runs before m_dir's own destructor, so the trace file is closed before its
  // directory is torn down.
  ~TraceCapture() { CloseTraceFile(); }
  // Reads everything written so far, so a test that calls it after several actions sees all of
  // their lines.
  std::string Text() { return test::ReadFileText(m_dir / "trace.txt"); }

 private:
  test::TempDir m_dir;
};

// One seek scenario: frame is the requested target, landed is the frame SeekVideo should return,
// audio_counter is how many audio chunks should count as already passed, and dummy_frames is the
// padding added to the video clock.
struct SeekCase {
  const char* name;
  const char* layout;
  int frame;
  int landed;
  int audio_counter;
  int dummy_frames;
};

class SeekVideoTest : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SeekVideoTest, LandsOnTheSecondAndReconcilesTheClocks) {
  const SeekCase& c = GetParam();
  AviBuilder builder = Layout(c.layout);
  OpenFile file(builder.Build());
  ASSERT_EQ(file.Open(), 0);
  ASSERT_EQ(file.reader.GetFrameRate(), 30u);
  EXPECT_EQ(file.reader.SeekVideo(c.frame), c.landed);
  EXPECT_EQ(file.reader.GetVideoFrameIndex(), c.landed);
  EXPECT_EQ(file.reader.AudioCounter(), c.audio_counter);
  EXPECT_EQ(file.reader.DummyFrames(), c.dummy_frames);

  // The next frame is the landed one, timed after the dummy frames.
  VideoChunkPtr frame;
  VideoChunkDesc* raw = nullptr;
  ASSERT_EQ(file.reader.ReadVideoNext(&raw), 0);
  frame.reset(raw);
  EXPECT_EQ(frame->frame_number, static_cast<uint32_t>(c.landed));
  // Dummy frames shift the timestamp. In AudioFirst, (30 + 0) frame durations put frame 0 at one
  // second.
  EXPECT_EQ(frame->pts_ns, (c.dummy_frames + c.landed) * file.reader.GetFrameDuration());
  // Walks the builder's items in order and counts only video chunks, so that the landed frame's
  // payload can be checked against the matching one.
  int video_seen = 0;
  for (const AviBuilder::Item& item : builder.Items()) {
    if (item.id != "00dc") continue;
    if (video_seen++ == c.landed) {
      EXPECT_EQ(Bytes(frame->buffer, frame->buffer + frame->size), item.payload);
    }
  }
}

// Traced examples. MidSecond asks for 95 with 30 frames per second and lands on 90, with three
// audio chunks before it. ShortFirstSecond asks for 40 and lands on 25, the first frame after the
// short second; 5 dummy frames make 25 + 5 = 30 frame periods, one second, matching audio counter
// 1. NoAudio lands on 71; 71 + 19 = 90 frame periods, three seconds, matching audio counter 3.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SeekVideoTest,
    ::testing::Values(
        // Audio first: frame 0 is timed at one second, like the audio chunk read after it.
        SeekCase{"AudioFirst", "A30VA30V", 0, 0, 1, 30},
        // Seconds of 30 video chunks then one audio chunk: back to the start of the second.
        SeekCase{"MidSecond", "30VA30VA30VA30VA", 95, 90, 3, 0},
        SeekCase{"SecondStart", "30VA30VA30VA30VA", 30, 30, 1, 0},
        // A short first second: the landed frame is padded up to the next whole second.
        SeekCase{"ShortFirstSecond", "25VA30VA", 40, 25, 1, 5},
        // No audio for a long stretch: never land more than 60 frames before the target.
        SeekCase{"NoAudio", "200V", 10, 71, 3, 19}),
    [](const auto& info) { return std::string(info.param.name); });

// One capture covers three readers, so each HasSubstr check searches all of the trace text
// collected up to that point.
TEST(AVIDec, SeekTracesTheReconciliation) {
  TraceCapture trace;
  OpenFile file(Layout("A30VA30V").Build());
  ASSERT_EQ(file.Open(), 0);
  ASSERT_EQ(file.reader.SeekVideo(0), 0);
  EXPECT_THAT(trace.Text(),
              ::testing::HasSubstr(
                  "AVIDec::SeekVideo - audio data does not match video data, video frames 0, "
                  "time 0 , audio count 1 \nAVIDec::SeekVideo - Add dummy frames 30 again \n"));

  // The padded case writes its message without "again", unlike the audio-first case above.
  OpenFile padded(Layout("25VA30VA").Build());
  ASSERT_EQ(padded.Open(), 0);
  ASSERT_EQ(padded.reader.SeekVideo(40), 25);
  EXPECT_THAT(trace.Text(), ::testing::HasSubstr("AVIDec::SeekVideo - Add dummy frames 5 \n"));

  OpenFile stretch(Layout("200V").Build());
  ASSERT_EQ(stretch.Open(), 0);
  ASSERT_EQ(stretch.reader.SeekVideo(10), 71);
  EXPECT_THAT(trace.Text(),
              ::testing::HasSubstr("AVIDec::SeekVideo - update audio from 0 to 3 \n"));
}

// Header values far beyond any recording: the seek arithmetic saturates instead of overflowing.
TEST(AVIDec, AbsurdHeaderValuesInSeek) {
  // Places 3000 audio chunks ahead of the first video chunk, so SeekVideo(0) must count all of
  // them.
  AviBuilder builder = Layout("3000A5V");
  builder.rate = 0xFFFFFFFF;
  builder.total_frames = 0xFFFFFFFF;
  OpenFile file(builder.Build());
  ASSERT_EQ(file.Open(), 0);
  EXPECT_EQ(file.reader.SeekVideo(0), 0);
  EXPECT_EQ(file.reader.AudioCounter(), 3000);
  // The dummy-frame count is expected to stop at INT32_MAX.
  EXPECT_EQ(file.reader.DummyFrames(), INT32_MAX);
  EXPECT_EQ(file.reader.SeekVideo(INT32_MAX), 0);
  VideoChunkDesc* video = nullptr;
  // The reader must still deliver a frame after both extreme seeks.
  EXPECT_EQ(file.reader.ReadVideo(&video, 0), 0);
  file.reader.FreeVideo(video);
}

TEST(AVIDec, AudioAfterSeekContinuesWithTheRightSecond) {
  // Layout items: audio at 0, video at 1 to 30, audio at 31. After the seek, audio counter 1 makes
  // the next audio read return item 31, at one second.
  AviBuilder builder = Layout("A30VA30VA30V");
  OpenFile file(builder.Build());
  ASSERT_EQ(file.Open(), 0);
  ASSERT_EQ(file.reader.SeekVideo(0), 0);
  AudioChunkPtr audio;
  AudioChunkDesc* raw = nullptr;
  ASSERT_EQ(file.reader.ReadAudio(&raw), 0);
  audio.reset(raw);
  EXPECT_EQ(audio->pts_ns, 1'000'000'000u);
  EXPECT_EQ(Bytes(audio->payload, audio->payload + audio->size), builder.Items()[31].payload);
}

TEST(AVIDec, SeekRefusals) {
  OpenFile file(Layout("30VA30VA").Build());
  ASSERT_EQ(file.Open(), 0);
  // The file has frames 0 to 59, so 60 is out of range and -1 is refused.
  EXPECT_EQ(file.reader.SeekVideo(60), -1);
  EXPECT_EQ(file.reader.SeekVideo(-1), -1);
  // Seek rounds down to the start of the second: frame 59 maps to 30.
  EXPECT_EQ(file.reader.Seek(59), 30);

  AviBuilder no_index = Layout("30VA");
  no_index.with_index = false;
  OpenFile walking(no_index.Build());
  ASSERT_EQ(walking.Open(), 0);
  // Without an idx1 index there is nothing to seek on, and SeekVideo fails even for frame 0.
  EXPECT_EQ(walking.reader.SeekVideo(0), -1);
}

// A stream header with scale 0 (or a rate below the scale) has no frame rate: the reader still
// hands out every chunk, but there is no video clock to seek on.
TEST(AVIDec, NoFrameRateStillReads) {
  // Scale 0, a rate below the scale, and rate 0 are each expected to give frame rate 0.
  for (auto [rate, scale] : {std::pair{30u, 0u}, std::pair{1u, 2u}, std::pair{0u, 1u}}) {
    AviBuilder builder = Layout("30VA30VA");
    builder.rate = rate;
    builder.scale = scale;
    OpenFile file(builder.Build());
    ASSERT_EQ(file.Open(), 0);
    EXPECT_EQ(file.reader.GetFrameRate(), 0u);
    EXPECT_EQ(file.reader.SeekVideo(5), -1);
    int frames = 0;
    int chunks = 0;
    VideoChunkDesc* video = nullptr;
    // The same record pointer is handed back on every call and freed once after the loop.
    while (file.reader.ReadVideo(&video, 0) == 0)
      ++frames;
    AudioChunkDesc* audio = nullptr;
    while (file.reader.ReadAudio(&audio) == 0)
      ++chunks;
    file.reader.FreeVideo(video);
    file.reader.FreeAudio(audio);
    EXPECT_EQ(frames, 60);
    EXPECT_EQ(chunks, 2);
  }
}

// declared is the length written into the trailer; is_block says whether the reader should decode
// it into a user-data block.
struct UserDataCase {
  uint16_t declared;
  bool is_block;
};

TEST(AVIDec, UserDataBlocksAndReadUserDataAgree) {
  // Lengths 1, 7 and 498 are expected to decode; 0 and 499 are not.
  const UserDataCase cases[] = {{0, false}, {1, true}, {498, true}, {499, false}, {7, true}};
  for (bool indexed : {true, false}) {
    AviBuilder builder;
    for (const UserDataCase& c : cases) {
      for (int i = 0; i < 30; ++i)
        builder.AddVideo();
      Bytes data(c.declared);
      for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(c.declared + i * 3);
      builder.AddAudio(1010, AviBuilder::UserDataTrailer(c.declared, data));
    }
    builder.with_index = indexed;
    // Without an index the header total is set by hand: five seconds of 30 frames is 150.
    if (!indexed) builder.total_frames = 150;
    OpenFile file(builder.Build());
    ASSERT_EQ(file.Open(), 0);

    std::vector<Bytes> decoded;
    AudioChunkDesc* audio = nullptr;
    int n = 0;
    while (file.reader.ReadAudio(&audio) == 0) {
      const UserDataCase& c = cases[n];
      SCOPED_TRACE(testing::Message() << "indexed " << indexed << " length " << c.declared);
      EXPECT_EQ(audio->size, 1010u);
      if (!c.is_block) {
        EXPECT_EQ(audio->user_data_length, 0u);
        EXPECT_EQ(audio->user_data, nullptr);
      } else {
        // A decoded block is a 12-byte header followed by the data. For case 2 (498 bytes) the
        // length is 510.
        ASSERT_EQ(audio->user_data_length, 12u + c.declared);
        // The block sits directly after the audio payload in the same record.
        ASSERT_EQ(audio->user_data, audio->payload + audio->size);
        // The header holds the audio chunk ordinal, the header size 12 and the declared length,
        // each as a little-endian 32-bit value.
        EXPECT_EQ(LoadLE32(audio->user_data), static_cast<uint32_t>(n));
        EXPECT_EQ(LoadLE32(audio->user_data + 4), 12u);
        EXPECT_EQ(LoadLE32(audio->user_data + 8), c.declared);
        decoded.emplace_back(audio->user_data + 12, audio->user_data + audio->user_data_length);
        // Each second is 30 video items followed by one audio item, so audio chunk n is item 31n +
        // 30; for n = 2 that is item 92.
        const Bytes& trailer = builder.Items()[static_cast<size_t>(31 * n + 30)].trailer;
        EXPECT_EQ(decoded.back(), Bytes(trailer.begin() + 6, trailer.end()));
      }
      ++n;
    }
    file.reader.FreeAudio(audio);
    EXPECT_EQ(n, 5);

    // The walk through video chunks is not thrown off by the trailers either.
    ASSERT_EQ(file.reader.Open("again", true), 0);
    int frames = 0;
    VideoChunkDesc* video = nullptr;
    while (file.reader.ReadVideo(&video, 0) == 0)
      ++frames;
    file.reader.FreeVideo(video);
    EXPECT_EQ(frames, 150);

    // ReadUserData is only checked when the file has an index.
    if (!indexed) continue;
    std::vector<UserDataIndexEntry> index;
    Bytes data;
    ASSERT_EQ(file.reader.ReadUserData(&index, &data), 0);
    ASSERT_EQ(index.size(), decoded.size());
    // The ordinals are the n values of the block cases: 1, 2 and 4, while 0 and 3 are skipped.
    const uint32_t ordinals[] = {1, 2, 4};
    for (size_t i = 0; i < index.size(); ++i) {
      EXPECT_EQ(index[i].audio_ordinal, ordinals[i]);
      ASSERT_LE(index[i].offset + index[i].length, data.size());
      EXPECT_EQ(
          Bytes(data.begin() + index[i].offset, data.begin() + index[i].offset + index[i].length),
          decoded[i]);
    }
  }
}

TEST(AVIDec, ReadUserDataWithoutBlocksIsEmpty) {
  OpenFile file(Layout("30VA30VA").Build());
  ASSERT_EQ(file.Open(), 0);
  // Pre-filled outputs make sure ReadUserData clears them rather than appending.
  std::vector<UserDataIndexEntry> index{{1, 2, 3}};
  Bytes data{1, 2};
  EXPECT_EQ(file.reader.ReadUserData(&index, &data), 0);
  EXPECT_TRUE(index.empty());
  EXPECT_TRUE(data.empty());
}

TEST(AVIDec, PrivateStreamHeaderOnlyAtItsSize) {
  // Only a strd of exactly 136 bytes is exposed; 132 and 140 bytes give nullptr.
  for (size_t size : {132u, 136u, 140u}) {
    AviBuilder builder = Layout("30VA");
    Bytes strd(size);
    for (size_t i = 0; i < size; ++i)
      strd[i] = static_cast<uint8_t>(i + 1);
    builder.strd = strd;
    OpenFile file(builder.Build());
    ASSERT_EQ(file.Open(), 0);
    const uint8_t* header = file.reader.PrivateStreamHeader();
    if (size == 136) {
      ASSERT_NE(header, nullptr);
      EXPECT_EQ(Bytes(header, header + 136), strd);
    } else {
      EXPECT_EQ(header, nullptr) << size;
    }
    // The chunks after it are still found.
    EXPECT_EQ(file.reader.GetAudioFormat()->format_id, 1u);
  }
}

TEST(AVIDec, FormTypes) {
  struct Case {
    const char* form;
    bool opens;
  };
  // "AVI " and "AVIX" open, while "WAVE" and lowercase "avi " do not, so the match is exact and
  // case-sensitive.
  for (const Case& c :
       {Case{"AVI ", true}, Case{"AVIX", true}, Case{"WAVE", false}, Case{"avi ", false}}) {
    AviBuilder builder = Layout("30VA");
    builder.form = c.form;
    for (bool parse : {true, false}) {
      OpenFile file(builder.Build());
      EXPECT_EQ(file.Open(parse), c.opens ? 0 : 1) << c.form;
      EXPECT_EQ(file.reader.IsOpen(), c.opens ? 1 : 0);
      if (c.opens) {
        // The form type is reported as the four bytes read little-endian.
        EXPECT_EQ(file.reader.FormType(), LoadLE32(c.form));
      }
    }
  }
  Bytes not_riff = AviBuilder{}.Build();
  // Overwrites the leading "RIFF" tag so that the file fails before its form type is looked at.
  std::memcpy(not_riff.data(), "RIFX", 4);
  OpenFile file(not_riff);
  EXPECT_EQ(file.Open(), 1);
}

TEST(AVIDec, UnparsedOpenDeliversNothing) {
  OpenFile file(Layout("30VA").Build());
  // Open succeeds without parsing, but no frames, no video format and no seek are available
  // afterwards.
  ASSERT_EQ(file.Open(false), 0);
  VideoChunkDesc* video = nullptr;
  EXPECT_EQ(file.reader.ReadVideo(&video, 0), -1);
  EXPECT_EQ(video, nullptr);
  EXPECT_EQ(file.reader.GetVideoFormat(), nullptr);
  EXPECT_EQ(file.reader.SeekVideo(0), -1);
}

TEST(AVIDec, FormatsAndFacts) {
  AviBuilder builder = Layout("30VA30VA");
  builder.width = 1280;
  builder.height = 720;
  builder.audio_channels = 2;
  OpenFile file(builder.Build());
  ASSERT_EQ(file.Open(), 0);
  const VideoFormat* video = file.reader.GetVideoFormat();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->codec_id, kVideoMjpeg);
  EXPECT_EQ(video->width, 1280u);
  EXPECT_EQ(video->height, 720u);
  EXPECT_EQ(video->line_length, 0u);
  const AudioFormat* audio = file.reader.GetAudioFormat();
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->format_id, 2u);
  EXPECT_EQ(audio->samples_per_second, 16160u);
  // Two seconds of 30 frames give 60 frames; at 30 fps one frame is 33'333'000 ns.
  EXPECT_EQ(file.reader.GetTotalFrames(), 60u);
  EXPECT_EQ(file.reader.GetFrameDuration(), 33'333'000u);
  // 60 video entries plus 2 audio entries.
  EXPECT_EQ(file.reader.Index().size(), 62u);
  ASSERT_EQ(file.reader.MoviTable().size(), 1u);
  // Chunk data starts 4 bytes after the "movi" type field.
  EXPECT_EQ(file.reader.MoviTable()[0].data_start, builder.MoviTypePosition() + 4);

  // An unknown handler opens without a video format; an unknown audio tag without audio.
  builder.video_handler = "XVID";
  builder.audio_tag = 85;
  OpenFile other(builder.Build());
  ASSERT_EQ(other.Open(), 0);
  EXPECT_EQ(other.reader.GetVideoFormat(), nullptr);
  EXPECT_EQ(other.reader.GetAudioFormat(), nullptr);
  ASSERT_NE(other.reader.GetWaveFormat(), nullptr);
  EXPECT_EQ(other.reader.GetWaveFormat()->format_tag, 85);
}

// Also checks that frame numbers run 0, 1, 2 in delivery order.
std::vector<Bytes> ReadAllVideo(AVIDec* reader) {
  std::vector<Bytes> frames;
  VideoChunkDesc* video = nullptr;
  while (reader->ReadVideo(&video, 0) == 0) {
    frames.emplace_back(video->buffer, video->buffer + video->size);
    EXPECT_EQ(video->frame_number, frames.size() - 1);
  }
  reader->FreeVideo(video);
  return frames;
}

TEST(AVIDec, WalkingModeDeliversTheSameFramesAsTheIndex) {
  AviBuilder builder = Layout("A30VA30VA");
  // An odd-sized frame and an unindexed chunk of another kind in between.
  builder.AddVideo(333);
  // Per the comment above, this item is unindexed, and its id matches neither stream.
  builder.Add(AviBuilder::Item{"JUNK", Bytes(20, 0), {}, false});
  builder.AddVideo(334);
  OpenFile indexed(builder.Build());
  ASSERT_EQ(indexed.Open(), 0);
  const std::vector<Bytes> by_index = ReadAllVideo(&indexed.reader);

  builder.with_index = false;
  OpenFile walking(builder.Build());
  ASSERT_EQ(walking.Open(), 0);
  EXPECT_TRUE(walking.reader.Index().empty());
  const std::vector<Bytes> by_walk = ReadAllVideo(&walking.reader);

  // 60 frames from the layout plus the two odd-sized frames.
  ASSERT_EQ(by_index.size(), 62u);
  EXPECT_EQ(by_walk, by_index);
  size_t n = 0;
  for (const AviBuilder::Item& item : builder.Items())
    if (item.id == "00dc") {
      EXPECT_EQ(by_index[n++], item.payload);
    }

  // Raw chunks come in file order with their ids as big-endian numbers.
  for (OpenFile* file : {&indexed, &walking}) {
    ASSERT_EQ(file->reader.Open("again", true), 0);
    RawChunk* raw = nullptr;
    size_t i = 0;
    for (const AviBuilder::Item& item : builder.Items()) {
      // The JUNK item is expected not to appear among the raw chunks.
      if (item.id == "JUNK") continue;
      ASSERT_EQ(file->reader.ReadChunk(&raw), 0);
      EXPECT_EQ(raw->id, LoadBE32(item.id.data()));
      EXPECT_EQ(Bytes(raw->buffer, raw->buffer + raw->size), item.payload) << i++;
    }
    EXPECT_EQ(file->reader.ReadChunk(&raw), -1);
    EXPECT_EQ(file->reader.GetVideoFrameIndex(), 62);
    EXPECT_EQ(file->reader.AudioCounter(), 3);
    file->reader.FreeChunk(raw);
  }
}

TEST(AVIDec, UncompressedFramesCarryTheirPayload) {
  AviBuilder builder;
  // The line length is width times 3 bytes: 4 × 3 = 12.
  builder.video_handler = "";  // handler 0 with 24 bits per pixel: RGB24
  builder.width = 4;
  builder.height = 2;
  builder.AddVideo(24);
  // The second chunk is larger than the 4 × 2 × 3 = 24-byte picture, and it is still delivered in
  // full.
  builder.AddVideo(5000);  // a chunk larger than the picture
  builder.AddAudio();
  OpenFile file(builder.Build());
  ASSERT_EQ(file.Open(), 0);
  ASSERT_NE(file.reader.GetVideoFormat(), nullptr);
  EXPECT_EQ(file.reader.GetVideoFormat()->codec_id, kVideoRgb24);
  EXPECT_EQ(file.reader.GetVideoFormat()->line_length, 12u);
  const std::vector<Bytes> frames = ReadAllVideo(&file.reader);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], builder.Items()[0].payload);
  EXPECT_EQ(frames[1], builder.Items()[1].payload);
}

TEST(AVIDec, ZeroTotalFramesDeliversOneFrame) {
  AviBuilder builder = Layout("30VA30VA");
  // A header total of 0 caps video at a single frame and yields no audio at all.
  builder.total_frames = 0;
  OpenFile file(builder.Build());
  ASSERT_EQ(file.Open(), 0);
  EXPECT_EQ(ReadAllVideo(&file.reader).size(), 1u);
  AudioChunkDesc* audio = nullptr;
  EXPECT_EQ(file.reader.ReadAudio(&audio), -1);
  EXPECT_EQ(audio, nullptr);
}

TEST(AVIDec, IndexEntryBeyondTheMoviListIsSkipped) {
  // The offsets lie far past the 1 MiB-scale file; 0xFFFFFFF0 + 100 also wraps past 2^32 in 32-bit
  // arithmetic.
  for (uint32_t offset : {0x7FFF0000u, 0xFFFFFFF0u, 1u << 20}) {
    AviBuilder builder = Layout("30VA30VA");
    builder.extra_index = {AVIINDEX_ENTRY{FourCC("00dc"), 0x10, offset, 100},
                           AVIINDEX_ENTRY{FourCC("01wb"), 0, offset, 100}};
    builder.extra_index_before = 10;
    OpenFile file(builder.Build());
    ASSERT_EQ(file.Open(), 0);
    // Both bogus entries are dropped, leaving the 60 real frames and 2 audio chunks.
    EXPECT_EQ(ReadAllVideo(&file.reader).size(), 60u);
    int chunks = 0;
    AudioChunkDesc* audio = nullptr;
    while (file.reader.ReadAudio(&audio) == 0)
      ++chunks;
    file.reader.FreeAudio(audio);
    EXPECT_EQ(chunks, 2);
  }
}

TEST(AVIDec, AudioChunkWhoseHeaderDisagreesIsSilent) {
  AviBuilder builder = Layout("30VA30V");
  Bytes bytes = builder.Build();
  // The index says 1010 bytes for the audio chunk (entry 30); make its header say 1008.
  const auto idx1 = std::search(bytes.begin(), bytes.end(), "idx1", "idx1" + 4) - bytes.begin();
  // The idx1 data starts 8 bytes after its tag; each entry is 16 bytes, its offset field is 8
  // bytes in, and entry 30 is the first audio chunk.
  const uint32_t offset = LoadLE32(bytes.data() + idx1 + 8 + 30 * 16 + 8);
  // Offsets count from the "movi" type, and the chunk's size field sits 4 bytes after its id.
  StoreLE32(bytes.data() + builder.MoviTypePosition() + offset + 4, 1008);
  OpenFile file(bytes);
  ASSERT_EQ(file.Open(), 0);
  AudioChunkDesc* audio = nullptr;
  ASSERT_EQ(file.reader.ReadAudio(&audio), 0);
  EXPECT_EQ(audio->size, 1010u);
  // When the chunk header disagrees with the index, the size comes from the index and the payload
  // is all zeros.
  EXPECT_EQ(Bytes(audio->payload, audio->payload + audio->size), Bytes(1010, 0));
  file.reader.FreeAudio(audio);
}

TEST(AVIDec, RecordsGrowOrRefuseCleanly) {
  // Items: video 0 and 1, audio 2, then the 5000-byte video at 3 and the 20000-byte video at 4.
  AviBuilder builder = Layout("2VA");
  builder.AddVideo(5000);
  builder.AddVideo(20000);
  OpenFile file(builder.Build());
  ASSERT_EQ(file.Open(), 0);

  // A caller's record that is too small is refused and the frame is still there afterwards.
  std::vector<uint8_t> small(50);
  VideoChunkDesc foreign;
  foreign.buffer = small.data();
  foreign.capacity = static_cast<uint32_t>(small.size());
  // A 50-byte caller buffer is too small. The read fails without consuming the frame, so the index
  // stays at 0.
  EXPECT_EQ(file.reader.ReadVideoInto(&foreign, 0), -1);
  EXPECT_EQ(file.reader.GetVideoFrameIndex(), 0);

  // A reader-made record grows for the large frame.
  VideoChunkDesc* video = nullptr;
  ASSERT_EQ(file.reader.ReadVideo(&video, 0), 0);
  // A new record is sized for the 64 × 48 × 3 = 9216-byte picture.
  EXPECT_EQ(video->capacity, 64u * 48 * 3);
  // From frame index 1, skipping 2 frames reads frame 3, which is the 20000-byte chunk at item 4.
  EXPECT_EQ(file.reader.ReadVideoInto(video, 2), 0);
  EXPECT_EQ(video->size, 20000u);
  EXPECT_GE(video->capacity, 20000u);
  EXPECT_EQ(Bytes(video->buffer, video->buffer + video->size), builder.Items()[4].payload);
  file.reader.FreeVideo(video);

  // Audio: a record without room for payload + user data is refused by the Into variant and
  // replaced by ReadAudio.
  AudioChunkPtr tiny(AllocAudioChunk(100));
  EXPECT_EQ(file.reader.ReadAudioInto(tiny.get()), -1);
  // The undersized record is handed to ReadAudio, and the record it returns is owned by `owned`.
  AudioChunkDesc* audio = tiny.release();
  ASSERT_EQ(file.reader.ReadAudio(&audio), 0);
  AudioChunkPtr owned(audio);
  EXPECT_EQ(audio->size, 1010u);
  EXPECT_GE(audio->room, 1010u + kDecodedUserDataRoom);
  EXPECT_EQ(Bytes(audio->payload, audio->payload + 1010), builder.Items()[2].payload);
}

TEST(AVIDec, SkipsCountFrames) {
  AviBuilder builder = Layout("30VA30VA");
  OpenFile file(builder.Build());
  ASSERT_EQ(file.Open(), 0);
  EXPECT_EQ(file.reader.SkipVideo(4), 0);
  // Skipping 4 leaves the frame index at 5, and ReadVideo with a skip of 1 then delivers frame 6.
  EXPECT_EQ(file.reader.GetVideoFrameIndex(), 5);
  VideoChunkDesc* video = nullptr;
  ASSERT_EQ(file.reader.ReadVideo(&video, 1), 0);
  EXPECT_EQ(video->frame_number, 6u);
  EXPECT_EQ(Bytes(video->buffer, video->buffer + video->size), builder.Items()[6].payload);
  EXPECT_EQ(video->pts_ns, 6 * file.reader.GetFrameDuration());
  EXPECT_EQ(video->flags, kIndexKeyFrame);
  // The video clock stands one frame past the delivered frame.
  EXPECT_EQ(file.reader.GetVideoTime(), 7 * file.reader.GetFrameDuration());
  file.reader.FreeVideo(video);
  EXPECT_EQ(file.reader.SkipAudio(), 0);
  AudioChunkDesc* audio = nullptr;
  ASSERT_EQ(file.reader.ReadAudio(&audio), 0);
  EXPECT_EQ(audio->pts_ns, 1'000'000'000u);
  // The file has only two audio chunks, so after skipping one and reading one there is nothing
  // left.
  EXPECT_EQ(file.reader.SkipAudio(), -1);
  file.reader.FreeAudio(audio);
}

TEST(AVIDec, MissingFileMessage) {
  test::TempDir dir;
  const auto path = dir / "absent.avi";
  DiskFileIO io;
  AVIDec reader(&io);
  testing::internal::CaptureStderr();
  // The message on stderr is built from the system error text.
  EXPECT_EQ(reader.Open(path, true), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "open " + path.string() + ": No such file or directory\n");
  EXPECT_EQ(reader.IsOpen(), 0);
}

TEST(AVIDec, NoMoviListFails) {
  TraceCapture trace;
  AviBuilder builder = Layout("30VA");
  Bytes bytes = builder.Build();
  // Renaming the "movi" list type leaves no movi list. Open fails and leaves both the reader and
  // its io closed.
  std::memcpy(bytes.data() + builder.MoviTypePosition(), "mova", 4);
  OpenFile file(bytes);
  EXPECT_EQ(file.Open(), 1);
  EXPECT_EQ(file.reader.IsOpen(), 0);
  EXPECT_EQ(file.io.IsOpen(), 0);
  EXPECT_THAT(trace.Text(), ::testing::HasSubstr("AVIDec::avi_open_read - no movi chunk"));
}

TEST(AVIDec, ReadsFromDisk) {
  test::TempDir dir;
  AviBuilder builder = Layout("30VA30VA");
  test::WriteFileBytes(dir / "a.avi", builder.Build());
  DiskFileIO io;
  AVIDec reader(&io);
  ASSERT_EQ(reader.Open(dir / "a.avi", true), 0);
  EXPECT_EQ(ReadAllVideo(&reader).size(), 60u);
  // Closing the reader also closes the underlying disk io.
  reader.Close();
  EXPECT_EQ(io.IsOpen(), 0);
}

}  // namespace
}  // namespace trackette
