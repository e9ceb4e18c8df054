// The index of a recording on the card, as the recorder leaves it behind the movie data: whether
// what lies at the index place is an index the readers and the jobs can use. A recording whose
// index is not usable is damaged: the player walks its chunks, the repair rebuilds the index.
#pragma once

#include <cstdint>

namespace trackette {

// Bytes of the index place that the check looks at: the 16-byte index header ("00dc", 16,
// "idx1", index size) and the first 16-byte entry.
inline constexpr uint32_t kCardIndexCheckBytes = 32;

// True when `index_place` (kCardIndexCheckBytes bytes at file offset 500 + movi_size) holds the
// "idx1" tag, at least one whole entry, an index that ends before the recording's metadata
// blocks, and a first entry that points into the movie data (offset not 0).
bool CardIndexUsable(const uint8_t* index_place, uint32_t movi_size);

}  // namespace trackette
