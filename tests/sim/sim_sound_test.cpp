// The simulated sound through ffmpeg's IMA ADPCM decoder: the decoded samples follow the signal
// that was encoded, and the beep at the start of every second is there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "sim/sim_test_util.h"
#include "sim/sound_synth.h"

namespace trackette {
namespace {

std::vector<int16_t> DecodeSound(const std::filesystem::path& path) {
  const test::CommandResult r =
      test::RunCommand("ffmpeg -nostdin -v error -i " + test::ShellQuote(path.string()) +
                       " -map 0:a -c:a pcm_s16le -f s16le -");
  EXPECT_EQ(r.exit_code, 0);
  std::vector<int16_t> samples(r.out.size() / 2);
  std::memcpy(samples.data(), r.out.data(), samples.size() * 2);
  return samples;
}

// Power of one frequency over a window (Goertzel).
double Power(const std::vector<int16_t>& s, size_t from, size_t count, double hz, double rate) {
  const double k = 2 * std::cos(2 * 3.14159265358979 * hz / rate);
  double a = 0, b = 0;
  for (size_t i = from; i < from + count && i < s.size(); ++i) {
    const double c = s[i] + k * a - b;
    b = a;
    a = c;
  }
  return (a * a + b * b - k * a * b) / static_cast<double>(count);
}

class SimSound : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SimSound, FfmpegDecodesTheToneWeEncoded) {
  if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  const uint32_t rate = GetParam();
  sim::SimOptions o = test::SmallOptions();
  o.seconds = 3;
  o.sample_rate = rate;
  test::TempDir dir;
  sim::SimRecording rec;
  const auto path = test::WriteRecording(dir, o, &rec);
  const std::vector<int16_t> sent = sim::SimSound(o);
  const std::vector<int16_t> got = DecodeSound(path);

  // Whole 256-byte blocks of 505 samples per one-second chunk; a short last block is padded.
  const uint32_t blocks = (rate + 504) / 505;
  EXPECT_EQ(rec.audio_chunk_size, blocks * 256);
  ASSERT_EQ(got.size(), static_cast<size_t>(o.seconds) * blocks * 505);
  ASSERT_EQ(sent.size(), static_cast<size_t>(o.seconds) * rate);

  double dot = 0, sent_energy = 0, got_energy = 0, error_energy = 0;
  for (uint32_t s = 0; s < o.seconds; ++s) {
    for (uint32_t i = 0; i < rate; ++i) {
      const double x = sent[static_cast<size_t>(s) * rate + i];
      const double y = got[static_cast<size_t>(s) * blocks * 505 + i];
      dot += x * y;
      sent_energy += x * x;
      got_energy += y * y;
      error_energy += (x - y) * (x - y);
    }
  }
  EXPECT_GT(dot / std::sqrt(sent_energy * got_energy), 0.99);
  EXPECT_GT(10 * std::log10(sent_energy / error_energy), 20.0);  // signal to error, dB

  // The beep opens every second and is gone later in the second.
  for (uint32_t s = 0; s < o.seconds; ++s) {
    const size_t start = static_cast<size_t>(s) * blocks * 505;
    const size_t window = rate / 20;
    const double beep = Power(got, start + rate / 100, window, sim::kBeepHz, rate);
    const double later = Power(got, start + rate / 2, window, sim::kBeepHz, rate);
    EXPECT_GT(beep, 100 * later) << "second " << s;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, SimSound, ::testing::Values(16160u, 8080u, 11025u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return std::to_string(info.param) + "Hz";
                         });

}  // namespace
}  // namespace trackette
