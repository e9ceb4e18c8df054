// Finding the next video, audio or raw chunk: through the idx1 index when the file has a usable
// one, otherwise by walking the chunks of the movi lists.
#include <algorithm>

#include "format/avi_dec.h"
#include "format/avi_dec_state.h"

namespace trackette {
namespace {

bool Wanted(int kind, uint32_t id) {
  switch (kind) {
    case 0:
      return IsVideoId(id);
    case 1:
      return id == kIdAudio;
    default:
      return IsVideoId(id) || id == kIdAudio;
  }
}

}  // namespace

bool AVIDec::Parsed() const {
  return m_state != nullptr && m_state->parsed;
}

bool AVIDec::UseIndex() const {
  return !m_state->index.empty() && m_state->main_header.total_frames != 0;
}

bool AVIDec::EntryInMovi(const AVIINDEX_ENTRY& entry) const {
  const State& s = *m_state;
  if (s.movi.empty()) return false;
  const MoviEntry& movi = s.movi[0];
  const uint64_t end = static_cast<uint64_t>(entry.offset) + 4 + entry.size;
  return end <= movi.data_size && static_cast<int64_t>(movi.data_start + end) <= s.file_size;
}

bool AVIDec::Locate(ChunkKind kind, Located* found) {
  PlayPosition& p = m_state->play;
  if (UseIndex()) {
    uint32_t* cursor = kind == ChunkKind::kVideo   ? &p.video_cursor
                       : kind == ChunkKind::kAudio ? &p.audio_cursor
                                                   : &p.chunk_cursor;
    return LocateByIndex(kind, cursor, found);
  }
  uint32_t* position = kind == ChunkKind::kVideo   ? &p.video_position
                       : kind == ChunkKind::kAudio ? &p.audio_position
                                                   : &p.chunk_position;
  return LocateByWalk(kind, position, found);
}

bool AVIDec::LocateByIndex(ChunkKind kind, uint32_t* cursor, Located* found) {
  const State& s = *m_state;
  while (*cursor < s.index.size()) {
    const AVIINDEX_ENTRY& entry = s.index[(*cursor)++];
    if (!Wanted(static_cast<int>(kind), entry.chunk_id)) continue;
    // An entry that points outside the first movi list is passed over, not met again.
    if (!EntryInMovi(entry)) continue;
    found->size = entry.size;
    found->payload = s.movi[0].data_start + entry.offset + 4;
    found->id = entry.chunk_id;
    found->flags = entry.flags;
    return true;
  }
  return false;
}

bool AVIDec::LocateByWalk(ChunkKind kind, uint32_t* position, Located* found) {
  const State& s = *m_state;
  int64_t pos = *position;
  auto finish = [&](int64_t at) {
    *position = static_cast<uint32_t>(std::clamp<int64_t>(at, 0, s.file_size));
    return false;
  };
  // Every pass moves pos forward by at least 6 bytes, so the walk ends.
  for (;;) {
    const MoviEntry* list = nullptr;
    for (const MoviEntry& movi : s.movi) {
      const int64_t end = std::min<int64_t>(int64_t{movi.data_start} + movi.data_size, s.file_size);
      if (pos < end) {
        pos = std::max<int64_t>(pos, movi.data_start);
        list = &movi;
        break;
      }
    }
    if (list == nullptr) return finish(s.file_size);
    uint8_t header[9];
    const bool have_probe = ReadAt(pos, header, 9);
    if (!have_probe && !ReadAt(pos, header, 8)) return finish(s.file_size);
    if (have_probe && !LooksLikeId(LoadLE32(header)) && LooksLikeId(LoadLE32(header + 1))) {
      // The pad byte after an odd-sized chunk.
      ++pos;
      if (!ReadAt(pos, header, 8)) return finish(s.file_size);
    }
    const uint32_t id = LoadLE32(header);
    const uint32_t size = LoadLE32(header + 4);
    if (id == kIdUserData) {
      // A user data block trails an audio chunk outside its declared size: "USR1", u16 length.
      pos += 6 + LoadLE16(header + 4);
      continue;
    }
    if (id == kIdList) {
      pos += 12;  // step into a list (e.g. "rec ") and walk its chunks
      continue;
    }
    const int64_t next = pos + 8 + size;
    if (Wanted(static_cast<int>(kind), id)) {
      if (next > s.file_size) return finish(s.file_size);
      *position = static_cast<uint32_t>(next);
      found->size = size;
      found->payload = static_cast<uint32_t>(pos + 8);
      found->id = id;
      found->flags = 0;
      return true;
    }
    pos = next;
  }
}

}  // namespace trackette
