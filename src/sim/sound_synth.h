// The sound of a simulated recording: an engine hum whose pitch follows the speed, light road
// noise, and a short 1 kHz beep at the start of every second.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/drive_profile.h"

namespace trackette::sim {

inline constexpr double kBeepHz = 1000.0;
inline constexpr double kBeepSeconds = 0.12;

// seconds × sample_rate 16-bit mono samples.
std::vector<int16_t> SynthesizeSound(const DriveProfile& drive, uint32_t seconds,
                                     uint32_t sample_rate, uint64_t seed);

}  // namespace trackette::sim
