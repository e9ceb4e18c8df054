/*
 * Tests the IMA ADPCM decoder against ffmpeg's own decoding, and the audio output that turns each
 * recorder chunk into one slot of a looping sound buffer. ManualTicks stands in for the clock, so
 * the NullSoundDevice's play cursor moves only when a test adds to `now`. Output joins the two, so
 * a test can read AudioOutput's cursors and the device's buffer side by side. Create or Configure
 * must come before Process, which returns -1 without a buffer. With 8080 Hz mono 16-bit sound a
 * slot is 8080 × 2 = 16160 bytes, and the 969600-byte buffer is 60 such slots.
 */
#include "present/audio_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "present/ima_adpcm.h"
#include "support/test_support.h"

namespace trackette {
namespace {

using test::HaveProgram;
using test::ReadFileBytes;
using test::RunCommand;
using test::TempDir;

// Clock driven by hand: NowMs returns `now`, which starts at 1000 and changes only when a test
// adds to it. This makes every play position and latency below exact.
class ManualTicks : public TickSource {
 public:
  uint64_t NowMs() override { return now; }
  uint64_t now = 1000;
};

// The data chunk of a WAV file.
std::vector<uint8_t> WavData(const std::vector<uint8_t>& wav) {
  // A WAV file's RIFF header ("RIFF", size, "WAVE") takes 12 bytes, so the chunk list starts
  // there. Each chunk is a 4-byte id followed by a 4-byte little-endian size.
  size_t pos = 12;
  while (pos + 8 <= wav.size()) {
    // The top byte is cast to uint32_t before its 24-bit shift, so a size byte of 0x80 or more
    // cannot shift into an int's sign bit.
    const uint32_t size = wav[pos + 4] | (wav[pos + 5] << 8) | (wav[pos + 6] << 16) |
                          (static_cast<uint32_t>(wav[pos + 7]) << 24);
    // Returns only the bytes of the "data" chunk and skips headers such as "fmt ".
    if (std::memcmp(&wav[pos], "data", 4) == 0)
      return std::vector<uint8_t>(wav.begin() + static_cast<ptrdiff_t>(pos + 8),
                                  wav.begin() + static_cast<ptrdiff_t>(pos + 8 + size));
    // Chunks are padded to an even length: a chunk of size 15 puts the next one at pos + 8 + 16.
    pos += 8 + size + (size & 1);
  }
  // No data chunk gives an empty vector, which the callers' empty checks turn into a failure.
  return {};
}

// Reads the bytes as native int16 samples. A trailing odd byte is dropped, so 5 bytes give 2
// samples.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// IMA ADPCM that ffmpeg encodes in 256-byte blocks, and ffmpeg's own decoding of it.
struct FfmpegAdpcm {
  std::vector<uint8_t> payload;
  std::vector<int16_t> decoded;
};

// Encodes the lavfi `source` for `seconds` as 8080 Hz mono ADPCM in 256-byte blocks, then has
// ffmpeg decode it to raw s16le. Both files have fixed names in `dir`, so each call overwrites the
// last one. If either command fails, the result is empty.
FfmpegAdpcm EncodeWithFfmpeg(const TempDir& dir, const std::string& source, double seconds) {
  const std::string wav = (dir / "a.wav").string();
  const std::string raw = (dir / "a.raw").string();
  const std::string encode = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i \"" + source +
                             ":duration=" + std::to_string(seconds) +
                             "\" -ac 1 -ar 8080 -c:a adpcm_ima_wav -block_size 256 " + wav;
  const std::string decode =
      "ffmpeg -hide_banner -loglevel error -y -i " + wav + " -f s16le -c:a pcm_s16le " + raw;
  FfmpegAdpcm out;
  if (RunCommand(encode).exit_code != 0 || RunCommand(decode).exit_code != 0) return out;
  out.payload = WavData(ReadFileBytes(wav));
  out.decoded = Samples(ReadFileBytes(raw));
  return out;
}

TEST(ImaAdpcm, DecodesLikeFfmpeg) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  // A loud chirp and noise reach the far ends of the step table and the clamps.
  for (const std::string source :
       {"aevalsrc=0.9*sin(2*PI*(200+900*t)*t):s=8080", "anoisesrc=a=0.9:c=white:r=8080"}) {
    const FfmpegAdpcm ref = EncodeWithFfmpeg(dir, source, 3);
    ASSERT_FALSE(ref.payload.empty()) << source;
    // The payload must be whole blocks, so that the block count times kImaBlockSamples is the
    // exact sample count.
    ASSERT_EQ(ref.payload.size() % kImaBlockBytes, 0u);
    std::vector<int16_t> ours(ref.payload.size() / kImaBlockBytes * kImaBlockSamples);
    const size_t n =
        DecodeImaAdpcm(ref.payload.data(), ref.payload.size(), ours.data(), ours.size());
    // The decoder is given exactly enough room, so it must report filling all of it.
    ASSERT_EQ(n, ours.size());
    ASSERT_EQ(ref.decoded.size(), ours.size()) << source;
    EXPECT_EQ(ref.decoded, ours) << source;
  }
}

TEST(ImaAdpcm, DecodesTheSimulatedRecordersSoundLikeFfmpeg) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  const std::string avi = (dir / "rec.avi").string();
  const std::string wav = (dir / "a.wav").string();
  const std::string raw = (dir / "a.raw").string();
  // The CLI's simulated recording is 3 seconds at 8080 Hz. The next command copies its audio
  // stream unchanged into a WAV, so the payload is the recorder's own ADPCM bytes.
  ASSERT_EQ(RunCommand(test::ShellQuote(test::CliPath()) +
                       " simulate file --size 720x240 --seconds 3 --sample-rate 8080 " + avi)
                .exit_code,
            0);
  ASSERT_EQ(
      RunCommand("ffmpeg -hide_banner -loglevel error -y -i " + avi + " -map 0:a -c:a copy " + wav)
          .exit_code,
      0);
  ASSERT_EQ(RunCommand("ffmpeg -hide_banner -loglevel error -y -i " + wav +
                       " -f s16le -c:a pcm_s16le " + raw)
                .exit_code,
            0);
  const std::vector<uint8_t> payload = WavData(ReadFileBytes(wav));
  const std::vector<int16_t> ref = Samples(ReadFileBytes(raw));
  // The recorder writes its sound in 4096-byte chunks, one per second.
  ASSERT_EQ(payload.size() % 4096, 0u);
  ASSERT_FALSE(payload.empty());
  std::vector<int16_t> ours(payload.size() / kImaBlockBytes * kImaBlockSamples);
  ASSERT_EQ(DecodeImaAdpcm(payload.data(), payload.size(), ours.data(), ours.size()), ours.size());
  // Every one-second chunk of 4096 bytes is one slot of 8080 samples.
  EXPECT_EQ(ours.size(), payload.size() / 4096 * 8080);
  EXPECT_EQ(ref, ours);
}

TEST(ImaAdpcm, NeverWritesBeyondTheCapacity) {
  // Three full blocks plus a 10-byte partial block, all of one byte value, decoded into room for
  // only 100 samples.
  std::vector<uint8_t> payload(3 * kImaBlockBytes + 10, 0x77);
  std::vector<int16_t> out(100, 0);
  out.push_back(0x1234);  // guard
  const size_t n = DecodeImaAdpcm(payload.data(), payload.size(), out.data(), 100);
  // The return counts every sample the payload holds, not only the ones written. The 10-byte tail
  // adds 1 sample from its 4-byte header and 12 from its 6 data bytes, two per byte.
  EXPECT_EQ(n, 3u * kImaBlockSamples + 1 + 12);
  // The guard just past the capacity must still hold its value.
  EXPECT_EQ(out[100], 0x1234);
}

// The frame points into `payload` and does not copy it, so `payload` must outlive the frame. By
// default the frame is marked as ADPCM sound.
_frame_t AudioFrame(std::vector<uint8_t>& payload, int32_t ftype = ft_imaadpcm) {
  _frame_t frame{};
  frame.data = payload.data();
  frame.fsize = static_cast<int32_t>(payload.size());
  frame.ftype = ftype;
  return frame;
}

// AudioOutput owns the device through a unique_ptr, and `device` keeps a raw pointer to it only
// for inspection. `ticks` is declared first, so it is built before the device takes its address
// and destroyed after `audio`.
struct Output {
  ManualTicks ticks;
  NullSoundDevice* device;
  AudioOutput audio;
  Output() : device(new NullSoundDevice(&ticks)), audio(std::unique_ptr<SoundDevice>(device)) {}
};

TEST(AudioOutput, A4096BytePayloadFillsExactlyOneSlot) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  const FfmpegAdpcm ref = EncodeWithFfmpeg(dir, "aevalsrc=0.5*sin(2*PI*440*t):s=8080", 2);
  ASSERT_GE(ref.payload.size(), 4096u);
  std::vector<uint8_t> chunk(ref.payload.begin(), ref.payload.begin() + 4096);

  Output out;
  ASSERT_TRUE(out.audio.Create());
  // One slot is 8080 samples × 2 bytes; the buffer is 60 slots, 60 × 16160 = 969600 bytes.
  EXPECT_EQ(out.audio.SlotSize(), 16160);
  EXPECT_EQ(out.audio.BufferSize(), 969600);
  int32_t latency = -1;
  ASSERT_EQ(out.audio.Process(AudioFrame(chunk), &latency), 0);
  // On the first chunk playback has only just started, so nothing is queued ahead of the play
  // cursor.
  EXPECT_EQ(latency, 0);
  EXPECT_TRUE(out.audio.Playing());
  EXPECT_TRUE(out.device->IsPlaying());
  EXPECT_EQ(out.audio.WriteCursor(), 16160);
  const std::vector<uint8_t>& buffer = out.device->Buffer();
  // The first slot must hold exactly the first second, 8080 samples, of ffmpeg's decoding.
  const std::vector<int16_t> slot = Samples({buffer.begin(), buffer.begin() + 16160});
  const std::vector<int16_t> want(ref.decoded.begin(), ref.decoded.begin() + 8080);
  EXPECT_EQ(slot, want);
}

TEST(AudioOutput, SlotContents) {
  Output out;
  ASSERT_TRUE(out.audio.Create());
  int32_t latency = 0;
  // A payload of exactly one slot is PCM, copied unchanged.
  std::vector<uint8_t> pcm(16160);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(out.audio.Process(AudioFrame(pcm), &latency), 0);
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), out.device->Buffer().begin()));
  // Another kind of chunk only moves the write cursor on.
  std::vector<uint8_t> other(100, 1);
  // A chunk marked as MJPEG writes no sound, yet it still uses up one slot.
  ASSERT_EQ(out.audio.Process(AudioFrame(other, kFrameMjpeg), &latency), 0);
  EXPECT_EQ(out.audio.WriteCursor(), 2 * 16160);
  EXPECT_EQ(out.device->Buffer()[16160], 0);
  // A payload that does not decode to one slot gives a silent slot.
  std::vector<uint8_t> short_adpcm(1000, 0x35);
  // 1000 bytes of ADPCM decode to fewer than 8080 samples, so the third slot is left as zeros.
  ASSERT_EQ(out.audio.Process(AudioFrame(short_adpcm), &latency), 0);
  const std::vector<uint8_t>& b = out.device->Buffer();
  EXPECT_TRUE(
      std::all_of(b.begin() + 2 * 16160, b.begin() + 3 * 16160, [](uint8_t v) { return v == 0; }));
}

TEST(AudioOutput, LatencyIsTheSoundQueuedAheadOfThePlayCursor) {
  Output out;
  ASSERT_TRUE(out.audio.Create());
  std::vector<uint8_t> chunk(4096, 0x11);
  int32_t latency = -1;
  // The play cursor stands still: ten chunks later the writer is ten slots ahead.
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(out.audio.Process(AudioFrame(chunk), &latency), 0);
  ASSERT_EQ(out.audio.Process(AudioFrame(chunk), &latency), 0);
  // Latency is measured before this chunk is written: 10 slots are queued and the play cursor is
  // at 0, giving 10 × 1000 ms.
  EXPECT_EQ(latency, 10000);
  // A quarter second of play later: 10.75 seconds remain queued.
  out.ticks.now += 250;
  ASSERT_EQ(out.audio.Process(AudioFrame(chunk), &latency), 0);
  // 11 slots are written and the cursor has played 0.25 of a slot, so 10.75 slots remain, 10750
  // ms.
  EXPECT_EQ(latency, 10750);
}

// One second of play before each chunk keeps the writer level with the play cursor, so latency
// stays 0. The 60th chunk fills the last slot and wraps the writer back to the start.
TEST(AudioOutput, TheSixtiethChunkWrapsTheWriter) {
  Output out;
  ASSERT_TRUE(out.audio.Create());
  std::vector<uint8_t> chunk(4096, 0x11);
  int32_t latency = -1;
  for (int i = 1; i <= 60; ++i) {
    if (i > 1) out.ticks.now += 1000;  // one second plays per chunk
    ASSERT_EQ(out.audio.Process(AudioFrame(chunk), &latency), 0) << i;
    EXPECT_EQ(latency, 0) << i;
    if (i < 60) {
      EXPECT_EQ(out.audio.WrapMark(), 0) << i;
    }
  }
  // The wrap mark records where the writer wrapped, which is the buffer's full length.
  EXPECT_EQ(out.audio.WrapMark(), 969600);
  EXPECT_EQ(out.audio.WriteCursor(), 0);
  EXPECT_TRUE(out.audio.Playing());
  // Half a second later the play cursor is still in the last slot: the wrapped writer is half a
  // second ahead.
  out.ticks.now += 500;
  ASSERT_EQ(out.audio.Process(AudioFrame(chunk), &latency), 0);
  // 59.5 seconds have played since the first chunk, so the cursor sits halfway into slot 59. The
  // wrapped writer stands at slot 60, half a second ahead.
  EXPECT_EQ(latency, 500);
  EXPECT_EQ(out.audio.WriteCursor(), 16160);
  // Once the play cursor has wrapped too, the mark is cleared.
  out.ticks.now += 1000;
  ASSERT_EQ(out.audio.Process(AudioFrame(chunk), &latency), 0);
  // After 60.5 seconds the cursor is half a slot into the wrapped buffer, and the writer is at
  // slot 1: still 500 ms ahead.
  EXPECT_EQ(latency, 500);
  EXPECT_EQ(out.audio.WrapMark(), 0);
}

TEST(AudioOutput, AWriterTooFarAheadRestartsPlayback) {
  Output out;
  ASSERT_TRUE(out.audio.Create());
  std::vector<uint8_t> chunk(4096, 0x11);
  int32_t latency = -1;
  for (int i = 0; i < 31; ++i)
    ASSERT_EQ(out.audio.Process(AudioFrame(chunk), &latency), 0);
  // The clock never moves, so the play cursor stays at 0 while 31 slots are queued.
  EXPECT_EQ(out.audio.WriteCursor(), 31 * 16160);
  // 31 slots are more than half the buffer: stop, rewind and start again with this chunk.
  ASSERT_EQ(out.audio.Process(AudioFrame(chunk), &latency), 0);
  EXPECT_EQ(latency, 0);
  EXPECT_EQ(out.audio.WriteCursor(), 16160);
  EXPECT_TRUE(out.audio.Playing());
  // It starts at 1, so reading 0 proves GetPosition wrote the rewound position.
  uint32_t play = 1;
  ASSERT_TRUE(out.device->GetPosition(&play));
  EXPECT_EQ(play, 0u);
}

TEST(AudioOutput, ConfigureVolumeAndReset) {
  Output out;
  // Without a buffer nothing is written.
  int32_t latency = -1;
  std::vector<uint8_t> chunk(4096, 0x11);
  EXPECT_EQ(out.audio.Process(AudioFrame(chunk), &latency), -1);
  // 8000 Hz gives 16000-byte slots and a 60-slot buffer of 960000 bytes. The repeated call with
  // the same values leaves the buffer size as it was.
  EXPECT_TRUE(out.audio.Configure((1 << 16) | 17, 8000, 4));
  EXPECT_EQ(out.audio.SlotSize(), 16000);
  EXPECT_EQ(out.device->BufferBytes(), 960000u);
  EXPECT_TRUE(out.audio.Configure((1 << 16) | 17, 8000, 4));
  EXPECT_EQ(out.device->BufferBytes(), 960000u);
  out.audio.SetVolume(-1800);
  ASSERT_EQ(out.audio.Process(AudioFrame(chunk), &latency), 0);
  // SetVolume is only checked after the following Process, where the device then holds -1800.
  EXPECT_EQ(out.device->Volume(), -1800);
  out.audio.Reset();
  EXPECT_EQ(out.device->Volume(), -10000);
  EXPECT_FALSE(out.audio.Playing());
  EXPECT_FALSE(out.device->IsPlaying());
  EXPECT_EQ(out.audio.WriteCursor(), 0);
}

TEST(SoundDevice, NullDevicePlaysInRealTime) {
  ManualTicks ticks;
  NullSoundDevice device(&ticks);
  ASSERT_TRUE(device.CreateBuffer(PcmFormat{1, 8080, 16}, 969600));
  uint32_t play = 7;
  ASSERT_TRUE(device.GetPosition(&play));
  EXPECT_EQ(play, 0u);
  ticks.now += 500;
  ASSERT_TRUE(device.GetPosition(&play));
  EXPECT_EQ(play, 0u);  // not playing yet
  ASSERT_TRUE(device.Play());
  ticks.now += 250;
  ASSERT_TRUE(device.GetPosition(&play));
  // 250 ms at 8080 Hz is 2020 samples, 4040 bytes, so the position counts bytes.
  EXPECT_EQ(play, 4040u);
  ticks.now += 60000;  // one minute plays round the whole buffer
  ASSERT_TRUE(device.GetPosition(&play));
  // 60 s × 16160 bytes is exactly the 969600-byte buffer, so the cursor comes back to 4040.
  EXPECT_EQ(play, 4040u);
  device.Stop();
  ticks.now += 1000;
  ASSERT_TRUE(device.GetPosition(&play));
  // After Stop the position stays frozen while the clock runs on.
  EXPECT_EQ(play, 4040u);
}

TEST(SoundDevice, TheOpenedDeviceTakesALoopingBuffer) {
  // SDL2 on a machine with a sound card, the null device otherwise: either way it works.
  std::unique_ptr<SoundDevice> device = OpenSoundDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->CreateBuffer(PcmFormat{1, 8080, 16}, 16160 * 4));
  uint8_t* first = nullptr;
  uint8_t* second = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  // Locking 2 slots from slot 3 of a 4-slot buffer crosses the end. One slot comes through `first`
  // at the end, and one through `second` from the start.
  ASSERT_EQ(device->Lock(16160 * 3, 16160 * 2, &first, &n1, &second, &n2), SoundLock::kOk);
  EXPECT_EQ(n1, 16160u);
  EXPECT_EQ(n2, 16160u);
  EXPECT_NE(second, nullptr);
  device->Unlock();
  device->SetVolume(-10000);
  EXPECT_TRUE(device->Play());
  uint32_t play = 0;
  EXPECT_TRUE(device->GetPosition(&play));
  EXPECT_LT(play, 16160u * 4);
  device->Stop();
  device->ReleaseBuffer();
  EXPECT_FALSE(device->HasBuffer());
}

}  // namespace
}  // namespace trackette
