// Opening a file: the RIFF form check, the walk over the header lists and the derived formats.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/trace.h"
#include "format/avi_dec.h"
#include "format/avi_dec_state.h"

namespace trackette {
namespace {

// Lists nest a few levels deep in any real file (RIFF > LIST hdrl > LIST strl > chunk).
constexpr int kMaxListDepth = 16;
// Upper bound on the chunks the open-time walk visits, whatever the file claims.
constexpr int64_t kMaxWalkedChunks = 1 << 20;
constexpr uint32_t kMaxPlainChunkSize = 0x77FFFFFF;

}  // namespace

bool AVIDec::ReadAt(int64_t pos, void* buffer, uint32_t count) {
  State& s = *m_state;
  if (pos < 0 || pos + count > s.file_size) return false;
  if (count == 0) return true;
  // Chunks are read in file order, so most reads are served from the read-ahead window and the
  // file is read in large sequential blocks.
  const int64_t window_end = s.window_position + static_cast<int64_t>(s.window_length);
  if (pos >= s.window_position && pos + count <= window_end) {
    std::memcpy(buffer, m_window.data() + (pos - s.window_position), count);
    return true;
  }
  if (count >= kReadWindowSize / 2) {
    if (m_io->Seek(static_cast<int32_t>(pos), 0) != pos) return false;
    return m_io->Read(buffer, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
  }
  // The window starts small (a header walk or a single look needs little) and grows while the
  // reads go on forward from it.
  const bool forward =
      s.window_length > 0 && pos >= s.window_position && pos <= window_end + kMinReadWindowSize;
  const uint32_t wanted =
      forward ? std::min(kReadWindowSize, s.window_length * 2) : kMinReadWindowSize;
  const auto length =
      static_cast<uint32_t>(std::min<int64_t>(std::max(wanted, count), s.file_size - pos));
  if (m_window.size() < length) m_window.resize(length);
  s.window_length = 0;
  if (m_io->Seek(static_cast<int32_t>(pos), 0) != pos ||
      m_io->Read(m_window.data(), static_cast<int32_t>(length)) != static_cast<int32_t>(length)) {
    return false;
  }
  s.window_position = pos;
  s.window_length = length;
  std::memcpy(buffer, m_window.data(), count);
  return true;
}

int AVIDec::Open(const std::filesystem::path& path, bool parse) {
  Close();
  if (m_io == nullptr) return 1;
  auto state = std::make_unique<State>();
  errno = 0;
  state->handle = m_io->Open(path, "rb");
  if (state->handle == nullptr) {
    std::fprintf(stderr, "open %s: %s\n", path.c_str(), std::strerror(errno != 0 ? errno : ENOENT));
    return 1;
  }
  state->file_size = std::max<int64_t>(m_io->Position(2), 0);
  m_state = std::move(state);
  State& s = *m_state;

  // Read directly: a header-only open must not cost a read-ahead.
  uint8_t head[12];
  if (m_io->Seek(0, 0) != 0 || m_io->Read(head, sizeof head) != sizeof head ||
      LoadLE32(head) != kIdRiff ||
      (LoadLE32(head + 8) != kFormAvi && LoadLE32(head + 8) != kFormAvix)) {
    Close();
    return 1;
  }
  s.form_type = LoadLE32(head + 8);
  if (!parse) return 0;

  s.walk_budget = kMaxWalkedChunks;
  WalkChunk(0, s.file_size, 0);

  if (s.main_header.total_frames == 0 || s.index.empty()) {
    Trace("AVIDec::avi_open_read - totoal frame == %d index count %d \n",
          static_cast<int>(s.main_header.total_frames), static_cast<int>(s.index.size()));
  }
  if (s.movi.empty()) {
    Trace("AVIDec::avi_open_read - no movi chunk");
    Close();
    return 1;
  }
  s.play = PlayPosition{};
  s.play.audio_position = s.play.video_position = s.play.chunk_position = s.movi[0].data_start;
  DeriveFormats();
  s.parsed = true;
  return 0;
}

int64_t AVIDec::WalkChunk(int64_t pos, int64_t limit, int depth) {
  State& s = *m_state;
  if (depth > kMaxListDepth || --s.walk_budget < 0) return -1;
  uint8_t header[8];
  if (!ReadAt(pos, header, sizeof header)) return -1;
  const uint32_t id = LoadLE32(header);
  const uint32_t size = LoadLE32(header + 4);
  const int64_t span = static_cast<int64_t>(size) + 8;
  const int64_t payload = pos + 8;

  switch (id) {
    case kIdRiff:
    case kIdList:
      return WalkList(pos, size, id, limit, depth);
    case kIdAvih: {
      s.main_header = AviMainHeader{};
      if (!ReadAt(payload, &s.main_header, std::min<uint32_t>(size, sizeof(AviMainHeader))))
        return -1;
      break;
    }
    case kIdStrh: {
      AviStreamHeader header{};
      if (!ReadAt(payload, &header, std::min<uint32_t>(size, sizeof header))) return -1;
      s.current_stream_type = header.type;
      if (header.type == kIdVids) s.video_header = header;
      if (header.type == kIdAuds) s.audio_header = header;
      break;
    }
    case kIdStrf:
      if (s.current_stream_type == kIdAuds) {
        s.wave = WaveFormat{};
        if (!ReadAt(payload, &s.wave, std::min<uint32_t>(size, sizeof(WaveFormat)))) return -1;
      } else if (s.current_stream_type == kIdVids) {
        s.bitmap = BitmapInfoHeader{};
        if (!ReadAt(payload, &s.bitmap, std::min<uint32_t>(size, sizeof(BitmapInfoHeader))))
          return -1;
      }
      break;
    case kIdStrd:
      if (size == kPrivateStreamHeaderSize) {
        if (!ReadAt(payload, s.private_header.data(), size)) return -1;
        s.has_private_header = true;
      }
      break;
    case kIdDmlh:
      if (!ReadAt(payload, &s.extended_frames, std::min<uint32_t>(size, 4))) return -1;
      break;
    case kIdIdx1: {
      // The index is loaded only when all of it lies in the file, so a lying size never makes
      // the reader allocate more than the file holds.
      if (payload + size > s.file_size) break;
      std::vector<uint8_t> raw(size / sizeof(AVIINDEX_ENTRY) * sizeof(AVIINDEX_ENTRY));
      if (!ReadAt(payload, raw.data(), static_cast<uint32_t>(raw.size()))) return -1;
      s.index.resize(raw.size() / sizeof(AVIINDEX_ENTRY));
      for (size_t i = 0; i < s.index.size(); ++i) {
        const uint8_t* e = raw.data() + i * sizeof(AVIINDEX_ENTRY);
        s.index[i] =
            AVIINDEX_ENTRY{LoadLE32(e), LoadLE32(e + 4), LoadLE32(e + 8), LoadLE32(e + 12)};
      }
      s.index_position = static_cast<uint32_t>(payload);
      s.index_size = size;
      s.index_loaded = true;
      break;
    }
    default:
      if (size == 0 || size > kMaxPlainChunkSize) return -1;
      break;
  }
  return span;
}

int64_t AVIDec::WalkList(int64_t pos, uint32_t size, uint32_t id, int64_t limit, int depth) {
  State& s = *m_state;
  const int64_t span = static_cast<int64_t>(size) + 8;
  if (size < 4) return span;  // no room for a list type: nothing inside
  uint8_t type_bytes[4];
  if (!ReadAt(pos + 8, type_bytes, 4)) return -1;
  const uint32_t type = LoadLE32(type_bytes);
  if (id == kIdRiff) s.form_type = type;
  if (type == kIdMovi) {
    s.movi.push_back(MoviEntry{static_cast<uint32_t>(pos + 12), size - 4});
    return span;
  }
  // Children stay inside this list and inside the enclosing one, so sibling lists never overlap
  // and every position the walk visits is new.
  const int64_t end = std::min({pos + span, limit, s.file_size});
  int64_t child = pos + 12;
  bool odd = false;
  while (child < end) {
    if (odd) {
      // A writer that pads chunks to even sizes leaves one byte after an odd-sized chunk.
      uint8_t probe[5];
      if (ReadAt(child, probe, sizeof probe) && !LooksLikeId(LoadLE32(probe)) &&
          LooksLikeId(LoadLE32(probe + 1))) {
        ++child;
      }
    }
    const int64_t walked = WalkChunk(child, end, depth + 1);
    if (walked <= 0) break;
    odd = (walked & 1) != 0;
    child += walked;
  }
  return span;
}

void AVIDec::DeriveFormats() {
  State& s = *m_state;
  if (s.audio_header.type == kIdAuds) {
    uint32_t format_id = 0;
    const uint16_t tag = s.wave.format_tag;
    const uint16_t bits = s.wave.bits_per_sample;
    if (tag == 1 || tag == 2) {
      format_id = bits == 8 ? 1 : bits == 16 ? 3 : 0;
    } else if (tag == 17) {
      format_id = bits == 4 ? 1 : bits == 8 ? 3 : 0;
    }
    if (format_id != 0 && s.wave.channels > 1) ++format_id;
    s.audio_format.format_id = format_id;
    s.audio_format.samples_per_second = s.wave.samples_per_sec;
  }
  if (s.video_header.type == kIdVids) {
    const uint32_t handler = s.video_header.handler;
    uint32_t codec = 0;
    uint32_t bits_per_pixel = 0;
    if (handler == FourCC("MJPG") || handler == FourCC("mjpg")) {
      codec = kVideoMjpeg;
    } else if (handler == FourCC("H264") || handler == FourCC("h264")) {
      codec = kVideoH264;
    } else if (handler == 0 && s.bitmap.bit_count == 15) {
      codec = kVideoRgb15;
      bits_per_pixel = 16;
    } else if (handler == 0 && s.bitmap.bit_count == 24) {
      codec = kVideoRgb24;
      bits_per_pixel = 24;
    }
    if (codec != 0) {
      s.video_format.codec_id = codec;
      s.video_format.width = static_cast<uint32_t>(s.bitmap.width);
      s.video_format.height = static_cast<uint32_t>(s.bitmap.height);
      s.video_format.line_length =
          static_cast<uint32_t>(static_cast<uint64_t>(s.video_format.width) * bits_per_pixel / 8);
    }
  }
}

}  // namespace trackette
