/*
 * Decodes mono IMA ADPCM payloads block by block. Each block's header seeds an ImaState, and every
 * following byte yields two samples, low nibble first. Samples past capacity are counted but not
 * stored.
 */
#include "present/ima_adpcm.h"

#include <algorithm>

namespace trackette {

namespace {

constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

struct ImaState {
  int predictor;
  int index;

  // Example: at index 0 the step is 7, and nibble 3 gives (7 * 7) >> 3 = 6, so the predictor rises
  // by 6. The index then moves by -1 and is clamped to 0, which keeps it inside the 89-entry step
  // table.
  int16_t Next(int nibble) {
    // The difference in its exact form (2 * magnitude + 1) * step / 8, as the common WAV decoders
    // compute it, rather than the sum of three shifted steps.
    const int step = kStepTable[index];
    const int diff = ((2 * (nibble & 7) + 1) * step) >> 3;
    predictor += (nibble & 8) ? -diff : diff;
    predictor = std::clamp(predictor, -32768, 32767);
    index = std::clamp(index + kIndexTable[nibble], 0, 88);
    return static_cast<int16_t>(predictor);
  }
};

}  // namespace

size_t DecodeImaAdpcm(const uint8_t* data, size_t size, int16_t* out, size_t capacity) {
  size_t count = 0;
  // Counting goes on past capacity, so the result tells the caller how many samples the whole
  // payload needs.
  auto put = [&](int16_t sample) {
    if (count < capacity) out[count] = sample;
    ++count;
  };
  // A block needs its 4 header bytes; a tail shorter than that is ignored. Example: a full
  // 256-byte block gives 1 + 252 * 2 = 505 samples.
  for (size_t pos = 0; pos + 4 <= size; pos += kImaBlockBytes) {
    const size_t end = std::min(size, pos + kImaBlockBytes);
    // A step index byte above 88 is clamped, so the table lookup stays in range.
    ImaState state{static_cast<int16_t>(data[pos] | (data[pos + 1] << 8)),
                   std::min<int>(data[pos + 2], 88)};
    put(static_cast<int16_t>(state.predictor));
    for (size_t i = pos + 4; i < end; ++i) {
      put(state.Next(data[i] & 0x0F));
      put(state.Next(data[i] >> 4));
    }
  }
  return count;
}

}  // namespace trackette
