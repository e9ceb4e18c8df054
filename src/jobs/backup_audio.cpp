/*
 * Decodes one IMA ADPCM sound chunk into a fixed one-second PCM buffer. It also measures the USR1
 * user data block that may follow a chunk's payload on the card.
 */
#include "jobs/backup_audio.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "format/chunk_desc.h"
#include "jobs/backup_internal.h"
#include "present/ima_adpcm.h"

namespace trackette::backup {

uint32_t DecodeAudioChunk(const uint8_t* payload, uint32_t size, int16_t* pcm) {
  constexpr size_t kSamples = kPcmChunkBytes / 2;
  const size_t held = DecodeImaAdpcm(payload, size, pcm, kSamples);
  const size_t kept = std::min(held, kSamples);
  std::fill(pcm + kept, pcm + kSamples, int16_t{0});
  // The returned count comes from everything the payload decoded, not from what was kept. A
  // payload holding 20000 samples returns 40000, while the buffer receives 32320 bytes.
  return static_cast<uint32_t>(std::min<size_t>(held * 2, UINT32_MAX));
}

uint32_t TrailingUserBlock(const uint8_t* after, uint32_t available) {
  if (available < 6 || LoadLE32(after) != FourCC("USR1")) return 0;
  const uint32_t length = LoadLE16(after + 4);
  // A length of 0, a length above the maximum, or a block running past the available bytes all
  // count as no block.
  if (length < 1 || length > kUserDataMaxLength || 6 + length > available) return 0;
  return 6 + length;
}

}  // namespace trackette::backup
