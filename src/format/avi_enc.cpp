/*
 * Writes an AVI file with a video stream, an audio stream or both. Open builds every header block
 * in memory and writes it with zero counts, which reserves space at the file's start. WriteVideo,
 * WriteAudio and RepeatLastVideo append chunks after the movi list header and keep an in-memory
 * idx1 index of the first RIFF part. Once the bytes of the current part pass the part limit, a new
 * part with an AVIX header follows. Finish writes the idx1 chunk, or completes the last AVIX
 * header. Close fills in the counts and rewrites the headers at offset 0, so every file that was
 * opened must be closed.
 */
#include "format/avi_enc.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/byte_order.h"
#include "common/trace.h"

namespace trackette {

namespace {

constexpr uint32_t kVideoFlags = 0x12;  // key frame (0x10) as the readers pass it on
// The index capacity grows by this many entries at a time, so that few reservations happen over a
// recording.
constexpr uint32_t kIndexGrowth = 256;
constexpr uint32_t kChunkHeaderSize = sizeof(AviChunkHeader);
// With at most 1000 fps, 1000000 / fps is at least 1000, so the video scale is never 0.
// PadToSecond's division relies on this.
constexpr uint32_t kMaxFps = 1000;
// Largest payload one chunk may carry: header and rounding must stay within a 32-bit count.
constexpr uint32_t kMaxPayload = INT32_MAX - 16;
// Writes are handed to the I/O object in pieces of at most this size.
constexpr uint32_t kWritePiece = 1u << 30;

// Channel count and bits per sample, from which the audio block alignment and byte rates are
// computed.
struct AudioLayout {
  uint16_t channels;
  uint16_t bits;
};

// Channels and bits per sample of an audio format id; false for ids the writer does not make.
bool AudioLayoutOf(uint32_t format_id, AudioLayout* layout) {
  // Odd ids are mono and even ids stereo; 1 and 2 are 8-bit, 3 and 4 are 16-bit. This is the same
  // pairing the reader derives from a PCM wave format.
  switch (format_id) {
    case 1:
      *layout = {1, 8};
      return true;
    case 2:
      *layout = {2, 8};
      return true;
    case 3:
      *layout = {1, 16};
      return true;
    case 4:
      *layout = {2, 16};
      return true;
    default:
      return false;
  }
}

// RGB15 pixels are stored in 16 bits. The 0 for other codecs makes Open write 24 as the bitmap bit
// count.
uint16_t BitsPerPixelOf(uint32_t codec_id) {
  switch (codec_id) {
    case kVideoRgb15:
      return 16;
    case kVideoRgb24:
      return 24;
    default:
      return 0;
  }
}

// Frames of these codecs are accepted by WriteVideo but not written.
bool IsUncompressed(uint32_t codec_id) {
  return codec_id == kVideoRgb15 || codec_id == kVideoRgb24;
}

// A failed write that left errno at 0 is reported as EIO, never as success.
const char* ErrorText(int err) {
  return std::strerror(err != 0 ? err : EIO);
}

}  // namespace

// One per open file. Positions are absolute 32-bit file offsets. The first part is tracked by
// next_chunk_position, movi_size and the index, and each continuation part by part_position and
// part_size.
struct AVIEnc::State {
  std::filesystem::path file_name;
  VideoFormat video_format;
  AudioFormat audio_format;
  bool has_video = false;
  bool has_audio = false;
  bool finished = false;  // the index (or the last part header) is written

  AviMainHeaderBlock main_header{};
  AviOdmlList odml{};
  AviAudioStreamList audio_list{};
  AviVideoStreamList video_list{};
  AviListHeader movi_header{};

  // Video index entries of the first part, repeats included; this becomes the main header's
  // total_frames and the video stream length.
  uint32_t frames_first_part = 0;
  uint32_t movi_list_position = 0;
  // Payload bytes of first-part audio chunks, trailing user data excluded; divided by the block
  // alignment this gives the audio stream length.
  uint32_t audio_bytes = 0;
  // Starts at 4 because the LIST size counts the movi type.
  uint32_t movi_size = 4;
  // 0 while chunks go into the first RIFF part; n while they go into the nth AVIX part.
  uint32_t part_number = 0;
  uint32_t frames_in_part = 0;
  uint32_t part_position = 0;
  // Chunk bytes of the current AVIX part, not counting its own header.
  uint32_t part_size = 0;
  // Frames of all parts, written into the dmlh count.
  uint32_t total_frames = 0;
  std::vector<AVIINDEX_ENTRY> index;
  uint32_t next_chunk_position = 0;
  // The idx1 chunk with its header once Finish has written it, 0 before; it enters the RIFF size.
  uint32_t index_bytes = 0;
};

AVIEnc::AVIEnc(FileIOInstance* io, uint32_t part_limit) : m_io(io), m_part_limit(part_limit) {}

// Destruction of an open writer runs Close, which rewrites the headers.
AVIEnc::~AVIEnc() {
  if (m_state) Close();
}

int AVIEnc::IsOpen() {
  return m_state ? 1 : 0;
}

uint32_t AVIEnc::TotalFrames() const {
  return m_state ? m_state->total_frames : 0;
}

uint32_t AVIEnc::PartNumber() const {
  return m_state ? m_state->part_number : 0;
}

// When closed, a reference to a static empty vector is returned.
const std::vector<AVIINDEX_ENTRY>& AVIEnc::Index() const {
  static const std::vector<AVIINDEX_ENTRY> kEmpty;
  return m_state ? m_state->index : kEmpty;
}

int AVIEnc::Open(const std::filesystem::path& path, const VideoFormat* video_format,
                 const VideoCodecInfo* video_codec, uint32_t fps, const AudioFormat* audio_format) {
  // An open file is closed first, which finishes its headers.
  if (m_state) Close();
  if (path.empty()) {
    Trace("AVIEnc::avi_open_write - Filename is NULL \n");
    return 1;
  }
  // The stream timing divides by the frame rate.
  if (fps == 0 || fps > kMaxFps) {
    Trace("AVIEnc::avi_open_write - Frame rate %u is not supported \n", fps);
    return 1;
  }
  // A format whose id is 0 counts as no stream.
  const bool has_video = video_format != nullptr && video_format->codec_id != 0;
  const bool has_audio = audio_format != nullptr && audio_format->format_id != 0;
  AudioLayout audio{};
  if (has_audio && !AudioLayoutOf(audio_format->format_id, &audio)) {
    Trace("AVIEnc::avi_open_write - Audio format %u is not supported \n", audio_format->format_id);
    return 1;
  }

  // An allocation failure is reported as 1, not thrown.
  std::unique_ptr<State> state(new (std::nothrow) State());
  if (!state) {
    Trace("AVIEnc::avi_open_write - malloc memory failed \n");
    return 1;
  }
  State& s = *state;
  s.file_name = path;
  s.has_video = has_video;
  s.has_audio = has_audio;
  if (has_video) s.video_format = *video_format;
  if (has_audio) s.audio_format = *audio_format;
  const VideoCodecInfo codec = video_codec != nullptr ? *video_codec : VideoCodecInfo{};
  // For example, 30 fps gives 33333, truncated.
  const uint32_t micro_sec_per_frame = 1000000 / fps;

  AviMainHeaderBlock& m = s.main_header;
  m.riff_id = FourCC("RIFF");
  m.form_type = FourCC("AVI ");
  m.list_id = FourCC("LIST");
  m.hdrl_type = FourCC("hdrl");
  m.avih_id = FourCC("avih");
  m.avih_size = sizeof(AviMainHeader);
  m.avih.micro_sec_per_frame = micro_sec_per_frame;
  m.avih.streams = (has_video ? 1 : 0) + (has_audio ? 1 : 0);
  if (has_video) {
    // The audio part added below is its byte rate, e.g. stereo 16-bit at 44100 Hz gives 2 * 16 *
    // 44100 / 8 = 176400.
    m.avih.max_bytes_per_sec = fps * codec.bytes_per_pixel / 1000;
    m.avih.width = s.video_format.width;
    m.avih.height = s.video_format.height;
  }
  if (has_audio) {
    m.avih.max_bytes_per_sec +=
        static_cast<uint32_t>(audio.channels) * audio.bits * s.audio_format.samples_per_second / 8;
  }

  AviVideoStreamList& v = s.video_list;
  v.list_id = FourCC("LIST");
  // A list size excludes the 8 bytes of its own id and size fields.
  v.list_size = sizeof(AviVideoStreamList) - 8;
  v.strl_type = FourCC("strl");
  v.strh_id = FourCC("strh");
  v.strh_size = sizeof(AviStreamHeader);
  v.strh.type = FourCC("vids");
  v.strh.handler = codec.handler;
  // rate / scale is the frame rate.
  v.strh.scale = micro_sec_per_frame;
  v.strh.rate = 1000000;
  v.strf_id = FourCC("strf");
  v.strf_size = sizeof(BitmapInfoHeader);
  v.strf.size = sizeof(BitmapInfoHeader);
  v.strf.width = static_cast<int32_t>(s.video_format.width);
  v.strf.height = static_cast<int32_t>(s.video_format.height);
  v.strf.planes = 1;
  const uint16_t bits_per_pixel = BitsPerPixelOf(s.video_format.codec_id);
  v.strf.bit_count = bits_per_pixel != 0 ? bits_per_pixel : 24;
  v.strf.compression = codec.compression;
  // Zero when no codec info was given.
  v.strf.image_size = s.video_format.width * s.video_format.height * codec.bytes_per_pixel;

  AviAudioStreamList& a = s.audio_list;
  // Bytes per sample frame, e.g. 4 for 16-bit stereo. It is 0 without audio, in which case this
  // list is built but never written.
  const uint16_t block_align = static_cast<uint16_t>(audio.channels * audio.bits / 8);
  a.list_id = FourCC("LIST");
  a.list_size = sizeof(AviAudioStreamList) - 8;
  a.strl_type = FourCC("strl");
  a.strh_id = FourCC("strh");
  a.strh_size = sizeof(AviStreamHeader);
  a.strh.type = FourCC("auds");
  a.strh.scale = block_align;
  // Lengths are counted in blocks, so rate / scale is the sample rate.
  a.strh.rate = s.audio_format.samples_per_second * block_align;
  a.strh.sample_size = block_align;
  a.strf_id = FourCC("strf");
  a.strf_size = sizeof(WaveFormat);
  a.strf.format_tag = 1;
  a.strf.channels = audio.channels;
  a.strf.samples_per_sec = s.audio_format.samples_per_second;
  a.strf.avg_bytes_per_sec = s.audio_format.samples_per_second * block_align;
  a.strf.block_align = block_align;
  a.strf.bits_per_sample = audio.bits;

  // Size 16 covers the odml type, the dmlh id and size, and its 4-byte frame count, which
  // FillHeaderCounts fills.
  s.odml = {FourCC("LIST"), 16, FourCC("odml"), FourCC("dmlh"), 4, 0};
  s.movi_header = {FourCC("LIST"), 0, FourCC("movi")};

  // The blocks add up in the order WriteHeaders writes them. The odml list comes only with video,
  // so both places must agree.
  s.movi_list_position = sizeof(AviMainHeaderBlock);
  if (has_video) s.movi_list_position += sizeof(AviVideoStreamList);
  if (has_audio) s.movi_list_position += sizeof(AviAudioStreamList);
  if (has_video) s.movi_list_position += sizeof(AviOdmlList);
  // The first chunk comes right after the movi list's 12-byte header.
  s.next_chunk_position = s.movi_list_position + sizeof(AviListHeader);

  // The file is opened for writing and truncated. On failure the state is dropped, so the writer
  // stays closed.
  if (m_io->Open(path, "w+b") == nullptr) {
    const char* why = ErrorText(errno);
    std::fprintf(stderr, "open %s: %s\n", path.c_str(), why);
    Trace("AVIEnc::avi_open_write - Open %s failed: %s \n", path.c_str(), why);
    return 1;
  }
  // FillHeaderCounts and WriteHeaders work on m_state, so it must be installed first.
  m_state = std::move(state);
  FillHeaderCounts();
  // On failure the file is closed and the state dropped without Close, so no header rewrite is
  // tried.
  if (!WriteHeaders()) {
    const char* why = ErrorText(errno);
    std::fprintf(stderr, "write %s: %s\n", path.c_str(), why);
    Trace("AVIEnc::avi_open_write - Write %s failed: %s \n", path.c_str(), why);
    m_io->Close();
    m_state.reset();
    return 1;
  }
  return 0;
}

// Pieces of at most 1 GiB keep each count within the I/O object's 32-bit signed length. Any short
// piece fails the whole write.
bool AVIEnc::WriteAll(const void* data, uint32_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (count > 0) {
    const uint32_t piece = std::min(count, kWritePiece);
    if (m_io->Write(bytes, static_cast<int32_t>(piece)) != static_cast<int32_t>(piece)) {
      return false;
    }
    bytes += piece;
    count -= piece;
  }
  return true;
}

bool AVIEnc::WriteZeros(uint32_t count) {
  static constexpr std::array<uint8_t, 16> kZeros{};
  while (count > 0) {
    const uint32_t piece = std::min<uint32_t>(count, kZeros.size());
    if (!WriteAll(kZeros.data(), piece)) return false;
    count -= piece;
  }
  return true;
}

// Reports a failed write and puts the file position back to where the chunk began, so that the
// headers written at close describe only whole chunks.
int AVIEnc::WriteFailed(uint64_t chunk_start) {
  // The seek back is done only when the position fits the 32-bit seek.
  std::fprintf(stderr, "write %s: %s\n", m_state->file_name.c_str(), ErrorText(errno));
  if (chunk_start <= INT32_MAX) m_io->Seek(static_cast<int32_t>(chunk_start), 0);
  return -1;
}

// In an AVIX part the next chunk follows that part's header and the bytes written into it. The sum
// is 64-bit, so StartNewPart can see a position past the 32-bit range.
uint64_t AVIEnc::NextChunkPosition() const {
  const State& s = *m_state;
  if (s.part_number == 0) return s.next_chunk_position;
  return uint64_t{s.part_position} + sizeof(AviAvixHeader) + s.part_size;
}

// Makes room for one more first-part index entry. Done before a chunk's data is written, so that
// a chunk on disk always gets its entry.
bool AVIEnc::ReserveIndexEntry() {
  State& s = *m_state;
  // Reserving before the data is written means the push_back in AddIndexEntry does not need to
  // allocate after a chunk is already on disk.
  if (s.index.size() < s.index.capacity()) return true;
  try {
    s.index.reserve(s.index.size() + kIndexGrowth);
  } catch (const std::bad_alloc&) {
    Trace("AVIEnc::ReserveIndexEntry - index memory failed \n");
    return false;
  }
  return true;
}

// Adds the index entry of a chunk starting at the next chunk position (room reserved).
void AVIEnc::AddIndexEntry(uint32_t id, uint32_t flags, uint32_t size) {
  State& s = *m_state;
  // The offset counts from the movi type, 8 bytes past the list position. For example, a list at
  // 1000 puts its first chunk at 1012, with offset 4; the reader adds data_start - 4 to get back
  // to 1012.
  s.index.push_back(
      {id, flags, s.next_chunk_position - s.movi_list_position - kChunkHeaderSize, size});
}

int AVIEnc::WriteVideoPayload(const uint8_t* buffer, uint32_t size, uint32_t readable) {
  State& s = *m_state;
  // The payload is rounded up to a multiple of 4, e.g. 5 becomes 8 and 0 stays 0. The header
  // declares the rounded size, so the padding is part of the frame.
  const uint32_t rounded = (size + 3) & ~3u;
  const uint64_t start = NextChunkPosition();
  if (s.part_number == 0 && !ReserveIndexEntry()) return -1;
  const AviChunkHeader header{FourCC("00db"), rounded};
  if (!WriteAll(&header, sizeof(header))) return WriteFailed(start);
  // The rounding bytes come from the frame buffer as far as it reaches, zeros beyond it.
  const uint32_t from_buffer = std::min(rounded, readable);
  if (from_buffer > 0 && !WriteAll(buffer, from_buffer)) return WriteFailed(start);
  if (!WriteZeros(rounded - from_buffer)) return WriteFailed(start);

  // Counters move only after the whole chunk is written, so a failed chunk is neither counted nor
  // indexed.
  s.total_frames++;
  uint32_t part_bytes;
  if (s.part_number == 0) {
    AddIndexEntry(FourCC("00db"), kVideoFlags, rounded);
    s.next_chunk_position += rounded + kChunkHeaderSize;
    s.movi_size += rounded + kChunkHeaderSize;
    s.frames_first_part++;
    part_bytes = s.movi_size;
  } else {
    s.part_size += rounded + kChunkHeaderSize;
    s.frames_in_part++;
    part_bytes = s.part_size;
  }
  // The limit is checked after the chunk, so the chunk that crosses it stays in its part and the
  // next one opens a new part.
  if (part_bytes > m_part_limit) return StartNewPart();
  return 0;
}

int AVIEnc::WriteVideo(const VideoChunkDesc* frame) {
  if (!m_state || !m_state->has_video || frame == nullptr) return -1;
  if (m_state->finished) {
    Trace("AVIEnc::WriteVideo - the file is already finished \n");
    return -1;
  }
  if (IsUncompressed(m_state->video_format.codec_id)) return 0;
  // A payload over the cap, or a non-empty payload without a buffer, is rejected.
  if (frame->size > kMaxPayload || (frame->size > 0 && frame->buffer == nullptr)) return -1;
  // A record that does not tell its buffer's capacity is read no further than its payload.
  const uint32_t readable = std::max(frame->capacity, frame->size);
  return WriteVideoPayload(frame->buffer, frame->size, readable);
}

int AVIEnc::WriteAudio(const AudioChunkDesc* frame) {
  if (!m_state || !m_state->has_audio || frame == nullptr) return -1;
  State& s = *m_state;
  if (s.finished) {
    Trace("AVIEnc::WriteAudio - the file is already finished \n");
    return -1;
  }
  const uint32_t trailing =
      (frame->user_data != nullptr && frame->user_data_length > 0) ? frame->user_data_length : 0;
  // The cap is tested by subtraction, so the size plus the trailing length is never computed past
  // 32 bits.
  if (frame->size > kMaxPayload || trailing > kMaxPayload - frame->size ||
      (frame->size > 0 && frame->payload == nullptr)) {
    return -1;
  }
  const uint64_t start = NextChunkPosition();
  if (s.part_number == 0 && !ReserveIndexEntry()) return -1;
  // Audio payloads are not rounded; the header declares the exact size.
  const AviChunkHeader header{FourCC("01wb"), frame->size};
  if (!WriteAll(&header, sizeof(header))) return WriteFailed(start);
  if (frame->size > 0 && !WriteAll(frame->payload, frame->size)) return WriteFailed(start);
  // The trailing block follows the chunk, outside its declared size.
  if (trailing > 0 && !WriteAll(frame->user_data, trailing)) return WriteFailed(start);

  // The span includes the trailing block, so positions step past it while the index entry keeps
  // the declared size. The reader finds the block right after the payload.
  const uint32_t span = frame->size + trailing + kChunkHeaderSize;
  if (s.part_number == 0) {
    // Audio entries carry flags 0, and audio chunks never trigger a new part.
    AddIndexEntry(FourCC("01wb"), 0, frame->size);
    s.next_chunk_position += span;
    s.movi_size += span;
    s.audio_bytes += frame->size;
  } else {
    s.part_size += span;
  }
  return 0;
}

// In the first part the last video index entry is added again, so its chunk plays twice without
// new data. Returns -1 when no video entry exists yet.
int AVIEnc::RepeatLastVideo() {
  if (!m_state || !m_state->has_video || m_state->finished) return -1;
  State& s = *m_state;
  if (s.part_number > 0) {
    // Continuation parts have no index to repeat an entry in; an empty frame shows the previous
    // picture once more and keeps the frame count true to the chunks.
    return WriteVideoPayload(nullptr, 0, 0);
  }
  const auto last = std::find_if(s.index.rbegin(), s.index.rend(), [](const AVIINDEX_ENTRY& e) {
    return e.chunk_id == FourCC("00db");
  });
  if (last == s.index.rend()) return -1;
  // The entry is copied before reserving, because a reallocation would invalidate the reverse
  // iterator.
  const AVIINDEX_ENTRY copy = *last;
  if (!ReserveIndexEntry()) return -1;
  s.index.push_back(copy);
  s.frames_first_part++;
  s.total_frames++;
  return 0;
}

// Tops the frame count up to a whole number of seconds with empty frames, then writes one empty
// audio chunk when there is an audio stream. For example, 95 frames at 30 fps get 25 more. Returns
// the number of frames added.
int AVIEnc::PadToSecond() {
  if (!m_state) return -1;
  State& s = *m_state;
  if (!s.has_video) return 0;
  // For every fps Open accepts, this gives the same fps back, e.g. 1000000 / 33333 = 30.
  const uint32_t fps = s.video_list.strh.rate / s.video_list.strh.scale;
  if (fps == 0 || s.total_frames % fps == 0) return 0;
  const uint32_t missing = fps - s.total_frames % fps;
  for (uint32_t i = 0; i < missing; ++i) {
    const VideoChunkDesc empty;
    if (WriteVideo(&empty) != 0) return -1;
  }
  // A file without an audio stream gets no audio chunk.
  if (s.has_audio) {
    const AudioChunkDesc empty;
    if (WriteAudio(&empty) != 0) return -1;
  }
  return static_cast<int>(missing);
}

// Completes the previous AVIX header, if any, then writes a header with zero sizes at the next
// chunk position. That header is completed later by the next part, by Finish or by Close.
int AVIEnc::StartNewPart() {
  State& s = *m_state;
  const uint64_t position = NextChunkPosition();
  if (position > INT32_MAX) {
    // The part header could not be reached again through 32-bit positions.
    errno = EFBIG;
    return WriteFailed(position);
  }
  if (s.part_number > 0 && !CompleteAvixHeader()) return WriteFailed(position);
  s.part_position = static_cast<uint32_t>(position);
  s.part_number++;
  s.frames_in_part = 0;
  s.part_size = 0;
  const AviAvixHeader header{FourCC("RIFF"), 0, FourCC("AVIX"), FourCC("LIST"), 0, FourCC("movi")};
  if (!WriteAll(&header, sizeof(header))) return WriteFailed(position);
  return 0;
}

// Writes the current AVIX part's header with its final sizes and returns to the position held
// before.
bool AVIEnc::CompleteAvixHeader() {
  State& s = *m_state;
  // The current position is kept for the return. If it is unknown, the writer goes to the end,
  // where chunks are appended.
  const int32_t back = m_io->Tell();
  // The RIFF size adds 16 for the AVIX type, the LIST id and size, and the movi type; the LIST
  // size adds 4 for the movi type.
  const AviAvixHeader header{FourCC("RIFF"), s.part_size + 16, FourCC("AVIX"),
                             FourCC("LIST"), s.part_size + 4,  FourCC("movi")};
  const bool ok = m_io->Seek(static_cast<int32_t>(s.part_position), 0) >= 0 &&
                  WriteAll(&header, sizeof(header));
  if (back >= 0) {
    m_io->Seek(back, 0);
  } else {
    m_io->Seek(0, 2);
  }
  return ok;
}

int AVIEnc::Finish() {
  if (!m_state) return -1;
  State& s = *m_state;
  // A file without video gets no index and stays unfinished, so audio writes go on.
  if (!s.has_video || s.finished) return 0;
  if (s.part_number > 0) {
    if (!CompleteAvixHeader()) return WriteFailed(NextChunkPosition());
    s.finished = true;
    return 0;
  }
  // Entries are 16 bytes each.
  const uint64_t index_size = uint64_t{s.index.size()} * sizeof(AVIINDEX_ENTRY);
  if (index_size > kMaxPayload) return -1;
  const AviChunkHeader header{FourCC("idx1"), static_cast<uint32_t>(index_size)};
  if (!WriteAll(&header, sizeof(header)) ||
      !WriteAll(s.index.data(), static_cast<uint32_t>(index_size))) {
    // The seek back goes to where the idx1 chunk began.
    return WriteFailed(s.next_chunk_position);
  }
  // The flag reaches the disk when Close rewrites the headers.
  s.main_header.avih.flags |= kAviHasIndex;
  s.index_bytes = static_cast<uint32_t>(index_size) + kChunkHeaderSize;
  s.finished = true;
  return 0;
}

void AVIEnc::FillHeaderCounts() {
  State& s = *m_state;
  // The file length less the 8-byte RIFF id and size: the header blocks, the movi LIST's 8-byte id
  // and size, the movi_size bytes it declares, and the idx1 chunk.
  s.main_header.riff_size = s.index_bytes + s.movi_list_position + s.movi_size;
  // The hdrl list starts at offset 12, and its size excludes its own 8 bytes, hence 12 + 8 = 20.
  s.main_header.hdrl_size = s.movi_list_position - 20;
  s.main_header.avih.total_frames = s.frames_first_part;
  s.video_list.strh.length = s.frames_first_part;
  if (s.audio_list.strh.scale != 0) {
    s.audio_list.strh.length = s.audio_bytes / s.audio_list.strh.scale;
  }
  s.movi_header.size = s.movi_size;
  // The dmlh count covers every part, while the main header counts the first part only.
  s.odml.total_frames = s.total_frames;
}

// Writes every header block from the main header to the movi list header at the file's start.
bool AVIEnc::WriteHeaders() {
  const State& s = *m_state;
  // Sized for every block; at counts only the blocks this file has.
  std::array<uint8_t, sizeof(AviMainHeaderBlock) + sizeof(AviVideoStreamList) +
                          sizeof(AviAudioStreamList) + sizeof(AviOdmlList) + sizeof(AviListHeader)>
      image{};
  size_t at = 0;
  const auto put = [&](const void* block, size_t size) {
    std::memcpy(image.data() + at, block, size);
    at += size;
  };
  put(&s.main_header, sizeof(s.main_header));
  if (s.has_video) put(&s.video_list, sizeof(s.video_list));
  if (s.has_audio) put(&s.audio_list, sizeof(s.audio_list));
  if (s.has_video) put(&s.odml, sizeof(s.odml));
  put(&s.movi_header, sizeof(s.movi_header));
  return WriteAll(image.data(), static_cast<uint32_t>(at));
}

// Completes a pending AVIX header, refills the counts, rewrites the headers at offset 0 and closes
// the I/O object. The state is dropped even when a step fails, and the result is -1 when any step
// failed.
int AVIEnc::Close() {
  if (!m_state) return 0;
  int result = 0;
  // A file closed without Finish (after a failed write, say) still gets consistent headers, the
  // last continuation part's included.
  if (m_state->part_number > 0 && !CompleteAvixHeader()) result = -1;
  FillHeaderCounts();
  if (m_io->Seek(0, 0) != 0 || !WriteHeaders()) {
    std::fprintf(stderr, "write %s: %s\n", m_state->file_name.c_str(), ErrorText(errno));
    result = -1;
  }
  if (m_io->Close() != 0) result = -1;
  m_state.reset();
  return result;
}

}  // namespace trackette
