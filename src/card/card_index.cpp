/*
 * Decides from the first 32 bytes at a recording's index place whether its index is usable, by
 * comparing the tag, the index size and the first entry against the movie size.
 */
#include "card/card_index.h"

#include "card/kv_card_avi_codec.h"
#include "common/byte_order.h"
#include "format/kv_layout.h"

namespace trackette {

bool CardIndexUsable(const uint8_t* index_place, uint32_t movi_size) {
  if (LoadLE32(index_place + 8) != FourCC("idx1")) return false;
  const uint32_t index_bytes = LoadLE32(index_place + 12);
  if (index_bytes < 16) return false;
  // Summed in 64 bits, so a huge movi_size or index size cannot wrap around and slip under the
  // limit.
  const uint64_t end = uint64_t{kKVMoviListOffset} + movi_size + 16 + index_bytes;
  if (end > kCardIqBlock.offset) return false;
  return LoadLE32(index_place + 16 + 8) != 0;
}

}  // namespace trackette
