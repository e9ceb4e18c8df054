/*
 * Writes a simulated recording as an AVI file with a fixed-size header. Open writes a zeroed
 * placeholder for the header. AddVideo and AddAudio append '00dc' and '01wb' chunks and record
 * index entries. FinishAvi optionally appends idx1, then builds the full header from the gathered
 * totals and writes it over the placeholder. AppendChunk adds chunks after that, and Close flushes
 * and closes the file. Chunk data goes through Write, which tracks the position used for index
 * offsets and keeps the first error in m_error.
 */
#include "sim/recorder_avi_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "common/byte_order.h"
#include "format/avi_records.h"

namespace trackette::sim {
namespace {

// Offsets of the fixed header.
constexpr uint32_t kHdrlList = 12;
constexpr uint32_t kAvih = 24;
constexpr uint32_t kVideoStrl = 88;
constexpr uint32_t kVideoStrh = 100;
constexpr uint32_t kVideoStrf = 164;
constexpr uint32_t kStrd = 212;
constexpr uint32_t kAudioStrl = 356;
constexpr uint32_t kAudioStrh = 368;
constexpr uint32_t kAudioStrf = 432;
constexpr uint32_t kJunk = 460;
// Width and height of the frame rectangle are stored separately at bytes 52 and 54 of the body.
constexpr uint32_t kStrhSize = 56;  // stream header with its frame rectangle
constexpr uint32_t kWaveSize = 20;  // wave format with cbSize and samples per block

// Ties the layout offsets to the kKV offsets the readers use, so moving one breaks the build.
static_assert(kAvih + 8 + offsetof(AviMainHeader, total_frames) == kKVTotalFramesOffset);
static_assert(kAvih + 8 + offsetof(AviMainHeader, width) == kKVWidthOffset);
static_assert(kVideoStrh + 8 + offsetof(AviStreamHeader, rate) == kKVFpsOffset);
static_assert(kStrd + 8 == kKVPrivateHeaderOffset);
static_assert(kJunk + 8 + 32 == kKVMoviListOffset);

// AVI main header flags: index present and interleaved.
constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAvifIsInterleaved = 0x100;

// Largest file whose offsets and sizes still fit the 32-bit fields the readers use.
constexpr uint64_t kMaxFileSize = 0x7FFFFFFF;

void PutChunk(uint8_t* at, const char (&id)[5], uint32_t size) {
  StoreLE32(at, FourCC(id));
  StoreLE32(at + 4, size);
}

void PutList(uint8_t* at, const char (&id)[5], uint32_t size, const char (&type)[5]) {
  PutChunk(at, id, size);
  StoreLE32(at + 8, FourCC(type));
}

}  // namespace

// Keeps only the first error, so later failures do not hide the cause.
bool RecorderAviWriter::Fail(const std::string& what) {
  if (m_error.empty()) m_error = what;
  return false;
}

bool RecorderAviWriter::Write(const void* data, size_t size) {
  if (!m_file) return Fail("file not open");
  // Checked before writing, so the file never grows past kMaxFileSize.
  if (m_position + size > kMaxFileSize) return Fail("recording larger than 2 GiB");
  // A zero-size write is skipped, since an empty vector's data pointer may be null.
  if (size != 0 && std::fwrite(data, 1, size, m_file.get()) != size)
    return Fail(std::string("write failed: ") + std::strerror(errno));
  m_position += size;
  return true;
}

bool RecorderAviWriter::WriteChunkHeader(uint32_t id, uint32_t size) {
  uint8_t head[8];
  StoreLE32(head, id);
  StoreLE32(head + 4, size);
  return Write(head, sizeof head);
}

bool RecorderAviWriter::Open(const std::filesystem::path& path, const RecorderStreamInfo& info) {
  // Resets all per-file state, so one writer can produce several files in turn.
  m_error.clear();
  m_index.clear();
  m_position = 0;
  m_video_frames = 0;
  m_max_video = m_max_audio = 0;
  m_audio_bytes = 0;
  m_info = info;
  m_file.reset(std::fopen(path.c_str(), "wb"));
  if (!m_file) return Fail("cannot create " + path.string() + ": " + std::strerror(errno));
  // FinishAvi overwrites this placeholder once all sizes are known.
  const std::array<uint8_t, kKVHeaderSize> blank{};
  return Write(blank.data(), blank.size());
}

bool RecorderAviWriter::AddVideo(const std::vector<uint8_t>& jpeg) {
  // An odd JPEG gets a zero byte after it and an even declared size, so the next chunk stays on an
  // even offset; 1001 bytes gives size 1002.
  const uint32_t size = static_cast<uint32_t>(jpeg.size() + (jpeg.size() & 1));
  // Index offsets point at the chunk header and are relative to the movi type word.
  const uint32_t offset = static_cast<uint32_t>(m_position - kKVMoviTypeOffset);
  if (!WriteChunkHeader(FourCC("00dc"), size) || !Write(jpeg.data(), jpeg.size())) return false;
  if (jpeg.size() & 1) {
    const uint8_t zero = 0;
    if (!Write(&zero, 1)) return false;
  }
  m_index.push_back({FourCC("00dc"), kIndexKeyFrame, offset, size});
  m_max_video = std::max(m_max_video, size);
  ++m_video_frames;
  return true;
}

bool RecorderAviWriter::AddAudio(const std::vector<uint8_t>& payload,
                                 const std::vector<uint8_t>& user_data) {
  const uint32_t size = static_cast<uint32_t>(payload.size());
  const uint32_t offset = static_cast<uint32_t>(m_position - kKVMoviTypeOffset);
  if (!WriteChunkHeader(FourCC("01wb"), size) || !Write(payload.data(), payload.size()))
    return false;
  // The USR1 block follows the payload but is counted in neither the chunk size nor the index
  // entry.
  if (!user_data.empty()) {
    uint8_t head[6];
    StoreLE32(head, FourCC("USR1"));
    StoreLE16(head + 4, static_cast<uint16_t>(user_data.size()));
    if (!Write(head, sizeof head) || !Write(user_data.data(), user_data.size())) return false;
  }
  m_index.push_back({FourCC("01wb"), kIndexKeyFrame, offset, size});
  m_max_audio = std::max(m_max_audio, size);
  m_audio_bytes += size;
  return true;
}

// declared_total_frames goes into both the main header and the video stream length, apart from
// m_video_frames. Without the index, the has-index flag is cleared.
bool RecorderAviWriter::FinishAvi(bool write_index, uint32_t declared_total_frames) {
  if (!m_file) return Fail("file not open");
  // The movi list ends here, before any idx1.
  const uint64_t movi_end = m_position;
  if (write_index) {
    const uint32_t index_size = static_cast<uint32_t>(m_index.size() * sizeof(AVIINDEX_ENTRY));
    if (!WriteChunkHeader(FourCC("idx1"), index_size)) return false;
    for (const AVIINDEX_ENTRY& e : m_index) {
      uint8_t raw[16];
      StoreLE32(raw, e.chunk_id);
      StoreLE32(raw + 4, e.flags);
      StoreLE32(raw + 8, e.offset);
      StoreLE32(raw + 12, e.size);
      if (!Write(raw, sizeof raw)) return false;
    }
  }
  const uint64_t riff_end = m_position;

  std::array<uint8_t, kKVHeaderSize> h{};
  const RecorderStreamInfo& in = m_info;
  // An fps of 0 is treated as 1 so the divisions below stay defined.
  const uint32_t fps = in.fps == 0 ? 1 : in.fps;
  const uint32_t spb = (in.audio_block_align - 4) * 2 + 1;
  // Audio bytes per second, rounded to the nearest byte: 8000 Hz with 256-byte blocks gives
  // (2048000 + 252) / 505 = 4055.
  const uint32_t audio_rate = static_cast<uint32_t>(
      (static_cast<uint64_t>(in.sample_rate) * in.audio_block_align + spb / 2) / spb);

  PutList(h.data(), "RIFF", static_cast<uint32_t>(riff_end - 8), "AVI ");
  PutList(h.data() + kHdrlList, "LIST", kJunk - (kHdrlList + 8), "hdrl");

  PutChunk(h.data() + kAvih, "avih", sizeof(AviMainHeader));
  AviMainHeader avih{};
  avih.micro_sec_per_frame = 1000000 / fps;
  // The largest video chunk times fps, plus the audio byte rate.
  avih.max_bytes_per_sec = m_max_video * fps + audio_rate;
  avih.flags = (write_index ? kAvifHasIndex : 0) | kAvifIsInterleaved;
  avih.total_frames = declared_total_frames;
  avih.streams = 2;
  // Plus 8 for the chunk header.
  avih.suggested_buffer_size = std::max(m_max_video, m_max_audio) + 8;
  avih.width = in.width;
  avih.height = in.height;
  std::memcpy(h.data() + kAvih + 8, &avih, sizeof avih);

  PutList(h.data() + kVideoStrl, "LIST", kAudioStrl - (kVideoStrl + 8), "strl");
  PutChunk(h.data() + kVideoStrh, "strh", kStrhSize);
  AviStreamHeader vs{};
  vs.type = FourCC("vids");
  vs.handler = FourCC("MJPG");
  vs.scale = 1;
  vs.rate = fps;
  vs.length = declared_total_frames;
  vs.suggested_buffer_size = m_max_video;
  vs.quality = 0xFFFFFFFF;
  std::memcpy(h.data() + kVideoStrh + 8, &vs, sizeof vs);
  // Only the right and bottom edges are written; left and top stay zero.
  StoreLE16(h.data() + kVideoStrh + 8 + 48 + 4, static_cast<uint16_t>(in.width));
  StoreLE16(h.data() + kVideoStrh + 8 + 48 + 6, static_cast<uint16_t>(in.height));

  PutChunk(h.data() + kVideoStrf, "strf", sizeof(BitmapInfoHeader));
  BitmapInfoHeader bih{};
  bih.size = sizeof(BitmapInfoHeader);
  bih.width = static_cast<int32_t>(in.width);
  bih.height = static_cast<int32_t>(in.height);
  bih.planes = 1;
  bih.bit_count = 24;
  bih.compression = FourCC("MJPG");
  bih.image_size = in.width * in.height * 3;
  std::memcpy(h.data() + kVideoStrf + 8, &bih, sizeof bih);

  PutChunk(h.data() + kStrd, "strd", kPrivateStreamHeaderSize);
  // Copies the caller's private header bytes into the strd body.
  std::memcpy(h.data() + kKVPrivateHeaderOffset, in.private_header.data(),
              in.private_header.size());

  PutList(h.data() + kAudioStrl, "LIST", kJunk - (kAudioStrl + 8), "strl");
  PutChunk(h.data() + kAudioStrh, "strh", kStrhSize);
  AviStreamHeader as{};
  as.type = FourCC("auds");
  as.scale = in.audio_block_align;
  as.rate = audio_rate;
  // The audio length counts whole blocks, since scale and sample_size are both one block.
  as.length = static_cast<uint32_t>(m_audio_bytes / in.audio_block_align);
  as.suggested_buffer_size = m_max_audio;
  as.quality = 0xFFFFFFFF;
  as.sample_size = in.audio_block_align;
  std::memcpy(h.data() + kAudioStrh + 8, &as, sizeof as);

  PutChunk(h.data() + kAudioStrf, "strf", kWaveSize);
  WaveFormat wf{};
  // Tag 17 is IMA ADPCM: mono, 4 bits per sample.
  wf.format_tag = 17;
  wf.channels = 1;
  wf.samples_per_sec = in.sample_rate;
  wf.avg_bytes_per_sec = audio_rate;
  wf.block_align = static_cast<uint16_t>(in.audio_block_align);
  wf.bits_per_sample = 4;
  std::memcpy(h.data() + kAudioStrf + 8, &wf, sizeof wf);
  // cbSize 2, followed by the samples per block.
  StoreLE16(h.data() + kAudioStrf + 8 + 16, 2);  // extra bytes
  StoreLE16(h.data() + kAudioStrf + 8 + 18, static_cast<uint16_t>(spb));

  // JUNK pads the space from the end of the stream lists to the movi list.
  PutChunk(h.data() + kJunk, "JUNK", kKVMoviListOffset - (kJunk + 8));
  PutList(h.data() + kKVMoviListOffset, "LIST", static_cast<uint32_t>(movi_end - kKVMoviTypeOffset),
          "movi");

  // The header overwrites the placeholder, then the file position returns to the end so later
  // writes append. m_position is unchanged because both are the same size.
  if (std::fseek(m_file.get(), 0, SEEK_SET) != 0 ||
      std::fwrite(h.data(), 1, h.size(), m_file.get()) != h.size() ||
      std::fseek(m_file.get(), 0, SEEK_END) != 0)
    return Fail(std::string("cannot write the header: ") + std::strerror(errno));
  return true;
}

bool RecorderAviWriter::AppendChunk(const char (&id)[5], const void* data, uint32_t size) {
  // Writes an extra chunk with no index entry and no even padding.
  return WriteChunkHeader(FourCC(id), size) && Write(data, size);
}

bool RecorderAviWriter::Close() {
  // Closing an unopened writer reports whether any earlier error occurred.
  if (!m_file) return m_error.empty();
  const bool flushed = std::fflush(m_file.get()) == 0;
  // release hands the FILE to fclose, so the smart pointer does not close it a second time.
  const bool closed = std::fclose(m_file.release()) == 0;
  if (!flushed || !closed) return Fail(std::string("close failed: ") + std::strerror(errno));
  // Still false if an earlier write failed, even when the close itself worked.
  return m_error.empty();
}

}  // namespace trackette::sim
