// Repositioning to a video frame, with the video clock reconciled against the one-second audio
// chunks, and the collection of every user data block of a file.
#include <algorithm>
#include <cstdint>

#include "common/trace.h"
#include "format/avi_dec.h"
#include "format/avi_dec_state.h"

namespace trackette {
namespace {

// A seek never lands further than this many frames past the wanted one.
constexpr int kSeekOvershootFrames = 60;
// Upper bound on the blocks ReadUserData collects; blocks beyond it are passed over rather than
// failing the call.
constexpr size_t kMaxUserDataBlocks = 65536;

}  // namespace

// Rebuilds the play position for a frame from the idx1 index alone. The landing frame is the first
// video entry of the run that holds the wanted frame, a run being the video entries after an audio
// entry. The audio counter, byte total and position come from the audio entries met before it. The
// play position is reset before the index checks, so a -1 from them leaves playback at the start
// of the first movi list.
int AVIDec::SeekVideo(int frame) {
  if (!Parsed()) return -1;
  State& s = *m_state;
  const uint32_t total = s.main_header.total_frames;
  if (frame < 0 || (total != 0 && static_cast<uint32_t>(frame) >= total)) return -1;

  PlayPosition& play = s.play;
  play = PlayPosition{};
  play.audio_position = play.video_position = play.chunk_position = s.movi[0].data_start;
  // Without a frame rate there is no video clock to reconcile.
  const int fps = static_cast<int>(std::min<uint32_t>(GetFrameRate(), 1u << 20));
  if (!s.index_loaded || total == 0 || fps == 0) return -1;
  // An idx1 chunk with no entries leaves playback at the start and reports frame 0.
  if (s.index.empty()) return 0;

  const uint32_t movi_start = s.movi[0].data_start;
  bool have_candidate = false;
  int candidate_v = 0;
  uint32_t candidate_index = 0;
  bool audio_met = false;
  bool reached = false;
  int v = 0;
  for (uint32_t i = 0; i < s.index.size(); ++i) {
    const AVIINDEX_ENTRY& entry = s.index[i];
    if (IsVideoId(entry.chunk_id)) {
      // A candidate starts at the first video entry and again at the first video entry after each
      // audio one.
      if (!have_candidate || audio_met) {
        have_candidate = true;
        audio_met = false;
        candidate_v = v;
        candidate_index = i;
        play.video_cursor = i;
      }
      if (v >= frame) {
        reached = true;
        // When no audio chunk comes within 60 frames past the wanted one, the walk stops and lands
        // on this frame.
        if (int64_t{v} > int64_t{frame} + kSeekOvershootFrames) {
          candidate_v = v;
          candidate_index = i;
          play.video_cursor = i;
          break;
        }
      }
      ++v;
    } else if (entry.chunk_id == kIdAudio) {
      play.audio_bytes += entry.size;
      // Index offsets count from the list's movi type, 4 bytes before data_start, so this is the
      // chunk header, where walking mode starts reading.
      play.audio_position = movi_start + entry.offset - 4;
      play.audio_cursor = i;
      audio_met = true;
      // The audio entry that ends the run holding the wanted frame is not counted, so
      // audio_counter is the number of audio chunks before that point.
      if (reached) break;
      ++play.audio_counter;
    } else {
      Trace("AVIDec::SeekVideo data error index %d \n", static_cast<int>(i));
    }
  }
  // With no video entry in the index, the reset counter of 0 is returned.
  if (!have_candidate) return play.video_counter;

  play.video_counter = candidate_v;
  // In index mode, the audio and raw reads restart from the landing frame's entry.
  play.audio_cursor = candidate_index;
  play.chunk_cursor = candidate_index;
  play.video_position = play.chunk_position = movi_start + s.index[candidate_index].offset - 4;

  // For example, at 30 fps a landing on frame 95 gives 3 seconds and 25 dummy frames, which makes
  // 4 seconds. An audio counter of 3 is raised to 4, while a counter of 5 adds 30 more dummy
  // frames, giving 55.
  int seconds = play.video_counter / fps;
  if (seconds == play.audio_counter && play.video_counter % fps == 0) return play.video_counter;
  if (play.video_counter % fps != 0) {
    play.dummy_frames = fps - play.video_counter % fps;
    Trace("AVIDec::SeekVideo - Add dummy frames %d \n", play.dummy_frames);
    ++seconds;
  }
  if (seconds != play.audio_counter) {
    Trace(
        "AVIDec::SeekVideo - audio data does not match video data, video frames %d, time %d , "
        "audio count %d \n",
        play.video_counter, seconds, play.audio_counter);
  }
  if (play.audio_counter < seconds) {
    Trace("AVIDec::SeekVideo - update audio from %d to %d \n", play.audio_counter, seconds);
    play.audio_counter = seconds;
  } else if (seconds < play.audio_counter) {
    // The sum is widened and capped, so a large surplus of audio chunks cannot overflow the 32-bit
    // count.
    const int64_t dummy = int64_t{play.dummy_frames} + int64_t{play.audio_counter - seconds} * fps;
    play.dummy_frames = static_cast<int32_t>(std::min<int64_t>(dummy, INT32_MAX));
    Trace("AVIDec::SeekVideo - Add dummy frames %d again \n", play.dummy_frames);
  }
  return play.video_counter;
}

// Collects the USR1 blocks that trail audio chunks of the index. First it checks each block's
// header and length and notes its position. Then it reads every block into one buffer, with the
// index entries in file order. Both outputs are cleared first, so they stay empty on -1.
int AVIDec::ReadUserData(std::vector<UserDataIndexEntry>* index, std::vector<uint8_t>* data) {
  if (index == nullptr || data == nullptr) return -1;
  index->clear();
  data->clear();
  if (!Parsed()) return -1;
  const State& s = *m_state;
  struct Block {
    uint32_t ordinal;
    int64_t position;
    uint32_t length;
  };
  std::vector<Block> blocks;
  int64_t total = 0;
  uint32_t k = 0;
  for (const AVIINDEX_ENTRY& entry : s.index) {
    if (entry.chunk_id != kIdAudio) continue;
    // The ordinal counts every audio entry, the ones passed over included, so it matches the audio
    // chunk's place in the index.
    const uint32_t ordinal = k++;
    // Entries the chunk reads pass over are passed over here too.
    if (!EntryInMovi(entry)) continue;
    // The first byte after the chunk's payload, where the walking reader also looks for a USR1
    // block.
    const int64_t after = int64_t{s.movi[0].data_start} + entry.offset + 4 + entry.size;
    uint8_t trailer[6];
    if (!ReadAt(after, trailer, sizeof trailer)) {
      // The last chunk may end the file: nothing can follow it there.
      if (after == s.file_size) continue;
      return -1;
    }
    if (LoadLE32(trailer) != kIdUserData) continue;
    const uint32_t length = LoadLE16(trailer + 4);
    // A zero or over-long length is not taken as a block.
    if (length < 1 || length > kUserDataMaxLength) continue;
    // Blocks lie in the file, so together they never outgrow it unless entries repeat.
    if (blocks.size() >= kMaxUserDataBlocks || total + length > s.file_size) continue;
    blocks.push_back(Block{ordinal, after + 6, length});
    total += length;
  }
  if (total == 0) return 0;
  index->reserve(blocks.size());
  // The buffer is zero-filled, so a block that fails to read leaves zeros in its span.
  data->resize(static_cast<size_t>(total));
  uint32_t offset = 0;
  for (const Block& block : blocks) {
    uint32_t length = block.length;
    // A block that cannot be read keeps its span in the buffer, but its index entry gets length 0.
    if (!ReadAt(block.position, data->data() + offset, length)) length = 0;
    index->push_back(UserDataIndexEntry{block.ordinal, offset, length});
    offset += block.length;
  }
  return 0;
}

}  // namespace trackette
