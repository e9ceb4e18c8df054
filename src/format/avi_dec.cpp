/*
 * AVIDec walks a parsed AVI through a State it owns, which holds the formats, headers, movi table,
 * index and a PlayPosition cursor. It hands out raw, video and audio chunk records. A read follows
 * Locate, then sizing the record's buffer, then ReadAt, then updating the counters. When a video
 * or audio record cannot be made or grown, the cursor is restored from a copy taken at the start.
 * Each kind shares one Common routine: Into variants fill the caller's record, pointer variants
 * allocate or replace one, and Skip variants only move the cursor. Accessors give null or 0 when
 * nothing is open or parsed.
 */
#include "format/avi_dec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "format/avi_dec_state.h"

namespace trackette {
namespace {

// Audio time stamps count one second per audio chunk.
constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;

// H.264: a frame is a key frame when its first slice NAL is an IDR slice (type 5) with a
// non-zero reference indication; a non-IDR slice (type 1) ends the search.
uint32_t H264Flags(const uint8_t* payload, uint32_t size) {
  // Looks for a 00 00 00 01 start code followed by its NAL byte. A NAL byte of 0x65 (reference
  // bits 11, type 5) marks a key frame, 0x41 (type 1) ends the search with 0, and a set forbidden
  // bit 0x80 is skipped.
  for (uint32_t i = 0; i + 5 < size; ++i) {
    if (payload[i] != 0 || payload[i + 1] != 0 || payload[i + 2] != 0 || payload[i + 3] != 1)
      continue;
    const uint8_t nal = payload[i + 4];
    if ((nal & 0x80) != 0) continue;
    const int type = nal & 0x1F;
    if (type == 5 && (nal & 0x60) != 0) return kIndexKeyFrame;
    if (type == 1) return 0;
  }
  return 0;
}

// The struct is calloc'd and placement-new'd, and FreeChunk undoes it in reverse. A capacity of 0
// still gets a 1-byte buffer, so the buffer is non-null while capacity stays 0.
RawChunk* AllocRawChunk(uint32_t capacity) {
  void* memory = std::calloc(1, sizeof(RawChunk));
  if (memory == nullptr) return nullptr;
  auto* chunk = new (memory) RawChunk();
  chunk->buffer = static_cast<uint8_t*>(std::calloc(capacity == 0 ? 1 : capacity, 1));
  if (chunk->buffer == nullptr) {
    std::free(memory);
    return nullptr;
  }
  chunk->capacity = capacity;
  return chunk;
}

}  // namespace

AVIDec::AVIDec(FileIOInstance* io) : m_io(io) {}

AVIDec::~AVIDec() {
  Close();
}

int AVIDec::IsOpen() {
  return m_state != nullptr ? 1 : 0;
}

void AVIDec::Close() {
  if (m_state == nullptr) return;
  m_state.reset();
  // The I/O is closed only when there was state to drop.
  if (m_io != nullptr) m_io->Close();
}

const VideoFormat* AVIDec::GetVideoFormat() {
  // A codec id of 0 is reported as no video stream.
  if (!Parsed() || m_state->video_format.codec_id == 0) return nullptr;
  return &m_state->video_format;
}

const AudioFormat* AVIDec::GetAudioFormat() {
  if (!Parsed() || m_state->audio_format.format_id == 0) return nullptr;
  return &m_state->audio_format;
}

const WaveFormat* AVIDec::GetWaveFormat() {
  return Parsed() ? &m_state->wave : nullptr;
}

uint32_t AVIDec::DefaultVideoCapacity(uint32_t at_least) const {
  // A picture's worth of bytes, but never more than the file could hold.
  const State& s = *m_state;
  // The width and height are made positive before multiplying, since a bitmap height may be
  // negative. A 1920x1080 picture gives 6,220,800 bytes, capped at the file size and raised to
  // at_least.
  const uint64_t w = static_cast<uint64_t>(std::abs(static_cast<int64_t>(s.bitmap.width)));
  const uint64_t h = static_cast<uint64_t>(std::abs(static_cast<int64_t>(s.bitmap.height)));
  const uint64_t picture = std::min<uint64_t>(w * h * 3, static_cast<uint64_t>(s.file_size));
  return static_cast<uint32_t>(std::max<uint64_t>(picture, at_least));
}

int AVIDec::ReadChunk(RawChunk** record) {
  if (record == nullptr || !Parsed()) return -1;
  State& s = *m_state;
  Located found;
  if (!Locate(ChunkKind::kRaw, &found)) return -1;
  uint32_t id = found.id;
  // With the index in use, the id is read from the chunk's own header, 8 bytes before the payload.
  if (UseIndex()) {
    uint8_t header[8];
    if (!ReadAt(int64_t{found.payload} - 8, header, sizeof header)) return -1;
    id = LoadLE32(header);
  }
  if (*record == nullptr) {
    *record = AllocRawChunk(DefaultVideoCapacity(found.size));
    if (*record == nullptr) return -1;
  }
  RawChunk* chunk = *record;
  // A buffer that is too small is grown to exactly the chunk size.
  if (chunk->capacity < found.size || chunk->buffer == nullptr) {
    void* grown = std::realloc(chunk->buffer, found.size == 0 ? 1 : found.size);
    if (grown == nullptr) return -1;
    chunk->buffer = static_cast<uint8_t*>(grown);
    chunk->capacity = found.size;
  }
  uint8_t id_bytes[4];
  StoreLE32(id_bytes, id);
  // Storing little-endian and loading big-endian swaps the bytes, putting the FourCC's first
  // character in the high byte.
  chunk->id = LoadBE32(id_bytes);
  chunk->size = found.size;
  if (!ReadAt(found.payload, chunk->buffer, found.size)) return -1;
  if (IsVideoId(id)) ++s.play.video_counter;
  if (id == kIdAudio) ++s.play.audio_counter;
  return 0;
}

void AVIDec::FreeChunk(RawChunk* record) {
  if (record == nullptr) return;
  std::free(record->buffer);
  record->~RawChunk();
  std::free(record);
}

int AVIDec::ReadVideoCommon(VideoChunkDesc** slot, VideoChunkDesc* into, int skip, bool deliver) {
  if (!Parsed()) return -1;
  State& s = *m_state;
  PlayPosition& play = s.play;
  // With a header frame count of 0, a read goes through only while the counter is still 0.
  if (s.main_header.total_frames == 0 && play.video_counter > 0) return -1;
  const PlayPosition before = play;
  Located found;
  // Each skipped frame advances the counter, so the delivered frame's number and pts include the
  // skipped frames.
  for (int i = 0; i < skip; ++i) {
    if (!Locate(ChunkKind::kVideo, &found)) return -1;
    ++play.video_counter;
  }
  if (!Locate(ChunkKind::kVideo, &found)) return -1;
  if (!deliver) {
    ++play.video_counter;
    return 0;
  }
  // Every payload is read, uncompressed pictures too, so a record never claims more bytes than
  // its buffer holds.
  const uint32_t codec = s.video_format.codec_id;
  const uint32_t need = found.size;

  // A caller's record takes precedence over the slot.
  VideoChunkDesc* record = into != nullptr ? into : *slot;
  if (record == nullptr) {
    record = AllocVideoChunk(DefaultVideoCapacity(need));
    if (record == nullptr) {
      play = before;
      return -1;
    }
    *slot = record;
  } else if (record->buffer == nullptr || record->capacity < need) {
    // Grow a record we made; a record from elsewhere that is too small is left untouched.
    if (record->buffer == nullptr && into != nullptr) {
      play = before;
      return -1;
    }
    if (!GrowVideoChunk(record, need)) {
      play = before;
      return -1;
    }
  }
  // An empty chunk leaves the buffer unread.
  if (need > 0 && !ReadAt(found.payload, record->buffer, need)) return -1;

  record->format = s.video_format;
  record->size = found.size;
  // The counter before its increment: the zero-based count of video chunks read or skipped before
  // this one.
  record->frame_number = static_cast<uint32_t>(play.video_counter);
  if (codec == kVideoH264) {
    record->flags = H264Flags(record->buffer, need);
  } else {
    record->flags = found.flags;
  }
  // With 2 dummy frames, counter 10 and 33333 µs per frame, the pts is 12 × 33333 × 1000 =
  // 399,996,000 ns.
  record->pts_ns =
      static_cast<uint64_t>(static_cast<int64_t>(play.dummy_frames) + play.video_counter) *
      s.main_header.micro_sec_per_frame * 1000;
  record->user_data = nullptr;
  record->user_data_length = 0;
  ++play.video_counter;
  return 0;
}

int AVIDec::ReadVideoInto(VideoChunkDesc* record, int skip) {
  if (record == nullptr || record->buffer == nullptr) return -1;
  return ReadVideoCommon(nullptr, record, skip, true);
}

int AVIDec::ReadVideo(VideoChunkDesc** record, int skip) {
  if (record == nullptr) return -1;
  return ReadVideoCommon(record, nullptr, skip, true);
}

int AVIDec::SkipVideo(int n) {
  return ReadVideoCommon(nullptr, nullptr, n, false);
}

int AVIDec::ReadVideoNext(VideoChunkDesc** record) {
  return ReadVideo(record, 0);
}

int AVIDec::ReadAudioCommon(AudioChunkDesc** slot, AudioChunkDesc* into, bool deliver) {
  if (!Parsed()) return -1;
  State& s = *m_state;
  PlayPosition& play = s.play;
  // A header frame count of 0 refuses every audio read.
  if (s.main_header.total_frames == 0) return -1;
  const PlayPosition before = play;
  // In a recording an audio chunk follows every fps video chunks; the forward search from the
  // cursor finds exactly that chunk there and the right one in any other layout.
  Located found;
  if (!Locate(ChunkKind::kAudio, &found)) return -1;
  if (!deliver) {
    play.audio_bytes += found.size;
    ++play.audio_counter;
    return 0;
  }
  // The extra room after the payload holds the user-data block built below.
  const uint64_t room = uint64_t{found.size} + kDecodedUserDataRoom;
  AudioChunkDesc* record = into != nullptr ? into : *slot;
  if (record == nullptr || record->payload == nullptr || record->room < room) {
    // A record too small is replaced only when it is ours and the caller handed its pointer.
    const bool replace =
        into == nullptr && (record == nullptr || record->free_routine == &FreeAudioChunk);
    AudioChunkDesc* fresh = replace ? AllocAudioChunk(static_cast<uint32_t>(room)) : nullptr;
    if (fresh == nullptr) {
      play = before;
      return -1;
    }
    if (record != nullptr) FreeAudioChunk(record);
    record = fresh;
    *slot = fresh;
  }

  uint8_t header[8];
  if (!ReadAt(int64_t{found.payload} - 8, header, sizeof header)) return -1;
  // When the header's size differs from the located size, the payload is zero-filled instead of
  // read.
  if (LoadLE32(header + 4) != found.size) {
    std::memset(record->payload, 0, found.size);
  } else if (!ReadAt(found.payload, record->payload, found.size)) {
    return -1;
  }
  record->format = s.audio_format;
  record->size = found.size;
  record->pts_ns = static_cast<uint64_t>(std::max(play.audio_counter, 0)) * kNanosecondsPerSecond;
  play.audio_bytes += found.size;

  record->user_data = nullptr;
  record->user_data_length = 0;
  // The trailer holds the user-data id followed by a 16-bit length.
  uint8_t trailer[6];
  if (ReadAt(int64_t{found.payload} + found.size, trailer, sizeof trailer) &&
      LoadLE32(trailer) == kIdUserData) {
    const uint32_t length = LoadLE16(trailer + 4);
    uint8_t* block = record->payload + found.size;
    // The block is laid out as the audio counter, 12 (the block header size), the length, then the
    // data at offset 12; a length of 20 gives user_data_length 32.
    if (length >= 1 && length <= kUserDataMaxLength &&
        ReadAt(int64_t{found.payload} + found.size + 6, block + 12, length)) {
      StoreLE32(block, static_cast<uint32_t>(play.audio_counter));
      StoreLE32(block + 4, 12);
      StoreLE32(block + 8, length);
      record->user_data = block;
      record->user_data_length = 12 + length;
    }
  }
  // The counter advances whether or not user data was found.
  ++play.audio_counter;
  return 0;
}

int AVIDec::ReadAudioInto(AudioChunkDesc* record) {
  if (record == nullptr || record->payload == nullptr) return -1;
  return ReadAudioCommon(nullptr, record, true);
}

int AVIDec::ReadAudio(AudioChunkDesc** record) {
  if (record == nullptr) return -1;
  return ReadAudioCommon(record, nullptr, true);
}

int AVIDec::SkipAudio() {
  return ReadAudioCommon(nullptr, nullptr, false);
}

void AVIDec::FreeVideo(VideoChunkDesc* record) {
  ReleaseVideoChunk(record);
}

void AVIDec::FreeAudio(AudioChunkDesc* record) {
  // Each record is released by its own free routine, whichever allocator made it.
  if (record != nullptr && record->free_routine != nullptr) record->free_routine(record);
}

uint64_t AVIDec::GetFrameDuration() {
  if (m_state == nullptr) return 0;
  return uint64_t{m_state->main_header.micro_sec_per_frame} * 1000;
}

uint32_t AVIDec::GetFrameRate() {
  if (m_state == nullptr || m_state->video_header.scale == 0) return 0;
  // Integer division: a rate of 30000 over a scale of 1001 gives 29.
  return m_state->video_header.rate / m_state->video_header.scale;
}

uint32_t AVIDec::GetTotalFrames() {
  return m_state != nullptr ? m_state->main_header.total_frames : 0;
}

int AVIDec::Seek(int frame) {
  return SeekVideo(frame);
}

uint64_t AVIDec::GetVideoTime() {
  if (m_state == nullptr) return 0;
  // Unlike a chunk's pts, this time leaves out the dummy frames.
  return static_cast<uint64_t>(std::max(m_state->play.video_counter, 0)) *
         m_state->main_header.micro_sec_per_frame * 1000;
}

int AVIDec::GetVideoFrameIndex() {
  return m_state != nullptr ? m_state->play.video_counter : 0;
}

uint32_t AVIDec::FormType() const {
  return m_state != nullptr ? m_state->form_type : 0;
}

const AviMainHeader* AVIDec::MainHeader() const {
  return Parsed() ? &m_state->main_header : nullptr;
}

const AviStreamHeader* AVIDec::VideoStreamHeader() const {
  return Parsed() ? &m_state->video_header : nullptr;
}

const AviStreamHeader* AVIDec::AudioStreamHeader() const {
  return Parsed() ? &m_state->audio_header : nullptr;
}

const BitmapInfoHeader* AVIDec::BitmapHeader() const {
  return Parsed() ? &m_state->bitmap : nullptr;
}

const uint8_t* AVIDec::PrivateStreamHeader() const {
  return Parsed() && m_state->has_private_header ? m_state->private_header.data() : nullptr;
}

const std::vector<MoviEntry>& AVIDec::MoviTable() const {
  // A static empty vector keeps the returned reference valid when nothing is open.
  static const std::vector<MoviEntry> kNone;
  return m_state != nullptr ? m_state->movi : kNone;
}

const std::vector<AVIINDEX_ENTRY>& AVIDec::Index() const {
  static const std::vector<AVIINDEX_ENTRY> kNone;
  return m_state != nullptr ? m_state->index : kNone;
}

uint32_t AVIDec::ExtendedFrameCount() const {
  return m_state != nullptr ? m_state->extended_frames : 0;
}

int AVIDec::AudioCounter() const {
  return m_state != nullptr ? m_state->play.audio_counter : 0;
}

int AVIDec::DummyFrames() const {
  return m_state != nullptr ? m_state->play.dummy_frames : 0;
}

}  // namespace trackette
