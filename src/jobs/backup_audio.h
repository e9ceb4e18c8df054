// The sound of a card recording as the backup writes it: each one-second IMA ADPCM chunk becomes
// one chunk of 16-bit PCM, with the user data block that followed it on the card.
#pragma once

#include <cstdint>

namespace trackette::backup {

// Decodes one chunk's payload into exactly kPcmChunkBytes of PCM at pcm. The samples the payload
// holds are kept (cut at one second); what is missing up to one second is silence. Returns the
// number of bytes the payload decodes to.
uint32_t DecodeAudioChunk(const uint8_t* payload, uint32_t size, int16_t* pcm);

// The length of the user data block at `after` (the bytes right after an audio chunk's payload):
// "USR1", a 16-bit length of 1..498 and that many bytes, 6 + length in all; 0 when there is none
// or it does not fit the available bytes.
uint32_t TrailingUserBlock(const uint8_t* after, uint32_t available);

}  // namespace trackette::backup
