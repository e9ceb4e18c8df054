/*
 * Builds the raw 16-bit mono sound sample by sample from the drive profile's speed and a seeded
 * generator, so a seed gives the same samples on each run.
 */
#include "sim/sound_synth.h"

#include <algorithm>
#include <cmath>

#include "sim/sim_random.h"

namespace trackette::sim {

std::vector<int16_t> SynthesizeSound(const DriveProfile& drive, uint32_t seconds,
                                     uint32_t sample_rate, uint64_t seed) {
  constexpr double kTwoPi = 6.28318530717958647692;
  SimRandom rng(seed ^ 0x736f756e64ull);
  const size_t total = static_cast<size_t>(seconds) * sample_rate;
  std::vector<int16_t> out(total);
  double engine_phase = 0;
  double noise = 0;
  const double beep_samples = kBeepSeconds * sample_rate;
  const double ramp = 0.005 * sample_rate;
  for (size_t n = 0; n < total; ++n) {
    const double t = static_cast<double>(n) / sample_rate;
    const double speed = drive.At(t).speed_kmh;
    const double engine_hz = 48.0 + speed * 1.1;
    // Accumulating the phase, rather than computing it from t, lets the pitch follow the speed
    // without jumps; 100 km/h gives 158 Hz.
    engine_phase += kTwoPi * engine_hz / sample_rate;
    if (engine_phase > kTwoPi) engine_phase -= kTwoPi;
    double v = 2600 * std::sin(engine_phase) + 1300 * std::sin(2 * engine_phase + 0.4) +
               650 * std::sin(3 * engine_phase + 1.1);
    // Low-passed road noise, louder when faster.
    noise = 0.9 * noise + 0.1 * rng.Range(-1, 1);
    v += noise * (400 + speed * 12);
    const double in_second = static_cast<double>(n % sample_rate);
    // The beep fills the first 0.12 s of every second; at 16160 Hz that is 1939.2 samples with
    // 80.8-sample linear fades at both ends.
    if (in_second < beep_samples) {
      const double envelope = std::min({1.0, in_second / ramp, (beep_samples - in_second) / ramp});
      v += 9000 * envelope * std::sin(kTwoPi * kBeepHz * in_second / sample_rate);
    }
    out[n] = static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
  }
  return out;
}

}  // namespace trackette::sim
