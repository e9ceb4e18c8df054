// The index of a card recording rebuilt from its chunks: video entries per second, short seconds
// of fast recordings padded up to the frame rate by repeating frames spread evenly, and the
// pictures of an unfinished last second left out but one.
#pragma once

#include <cstdint>
#include <vector>

#include "format/recording_model.h"

namespace trackette {

class IndexRebuilder {
 public:
  // Seconds of recordings faster than this many frames per second are padded.
  static constexpr uint32_t kPadAbove = 20;

  explicit IndexRebuilder(uint32_t fps) : m_fps(fps) {}

  // One chunk of the movie data, in file order: its data size and its span on the card (whole
  // sectors). Chunks are placed from offset 4 of the movie list on.
  void Video(uint32_t size, uint32_t span);
  // The audio chunk that ends a second.
  void Audio(uint32_t size, uint32_t span);
  // The data ended; the last picture of an unfinished second is dropped.
  void End();

  const std::vector<AVIINDEX_ENTRY>& Entries() const { return m_entries; }
  uint32_t VideoEntries() const { return m_video_entries; }
  // Sound blocks of 256 bytes in the indexed audio chunks.
  uint32_t AudioBlocks() const { return m_audio_blocks; }
  // The next chunk's offset from the movie list type.
  uint32_t NextOffset() const { return m_offset; }

 private:
  void PadSecond();

  uint32_t m_fps;
  uint32_t m_offset = 4;
  std::vector<AVIINDEX_ENTRY> m_pending;  // this second's video entries
  std::vector<AVIINDEX_ENTRY> m_entries;
  uint32_t m_video_entries = 0;
  uint32_t m_audio_blocks = 0;
};

}  // namespace trackette
