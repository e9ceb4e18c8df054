// The AVI reader: walks the header lists once at open, keeps the movi list positions and the
// idx1 index, and hands out video frames, audio chunks and raw chunks one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "format/avi_records.h"
#include "format/file_io.h"
#include "format/media_decoder.h"
#include "format/recording_model.h"

namespace trackette {

// One movi list: the byte after its list type, and its size less the type.
struct MoviEntry {
  uint32_t data_start = 0;
  uint32_t data_size = 0;
};

// One user data block found by ReadUserData.
struct UserDataIndexEntry {
  uint32_t audio_ordinal;  // which audio chunk the block follows
  uint32_t offset;         // of the block within the data buffer
  uint32_t length;
};
static_assert(sizeof(UserDataIndexEntry) == 12);

class AVIDec : public MediaDecoderInstance {
 public:
  // The I/O object is not owned.
  explicit AVIDec(FileIOInstance* io);
  ~AVIDec() override;
  AVIDec(const AVIDec&) = delete;
  AVIDec& operator=(const AVIDec&) = delete;

  int Open(const std::filesystem::path& path, bool parse) override;
  int IsOpen() override;
  void Close() override;
  const VideoFormat* GetVideoFormat() override;
  const AudioFormat* GetAudioFormat() override;
  const WaveFormat* GetWaveFormat() override;
  int ReadChunk(RawChunk** record) override;
  void FreeChunk(RawChunk* record) override;
  int ReadVideoInto(VideoChunkDesc* record, int skip) override;
  int ReadVideo(VideoChunkDesc** record, int skip) override;
  int SkipVideo(int n) override;
  int ReadVideoNext(VideoChunkDesc** record) override;
  int ReadAudioInto(AudioChunkDesc* record) override;
  int ReadAudio(AudioChunkDesc** record) override;
  int SkipAudio() override;
  void FreeVideo(VideoChunkDesc* record) override;
  void FreeAudio(AudioChunkDesc* record) override;
  uint64_t GetFrameDuration() override;
  uint32_t GetFrameRate() override;
  uint32_t GetTotalFrames() override;
  int SeekVideo(int frame) override;
  int Seek(int frame) override;
  uint64_t GetVideoTime() override;
  int GetVideoFrameIndex() override;

  // Every user data block of the file: an index of 12-byte entries and one data buffer (both
  // empty when there is none). 0, or -1 when a block header cannot be read.
  int ReadUserData(std::vector<UserDataIndexEntry>* index, std::vector<uint8_t>* data);

  // Facts of the open file (null or empty when closed or not parsed).
  uint32_t FormType() const;
  const AviMainHeader* MainHeader() const;
  const AviStreamHeader* VideoStreamHeader() const;
  const AviStreamHeader* AudioStreamHeader() const;
  const BitmapInfoHeader* BitmapHeader() const;
  // The 136-byte private stream header, or null when the file has none.
  const uint8_t* PrivateStreamHeader() const;
  const std::vector<MoviEntry>& MoviTable() const;
  const std::vector<AVIINDEX_ENTRY>& Index() const;
  uint32_t ExtendedFrameCount() const;
  int AudioCounter() const;
  int DummyFrames() const;

  FileIOInstance* IO() const { return m_io; }

 private:
  struct State;
  // Where the next chunk of a kind lies: its payload size and position, its id and index flags.
  struct Located {
    uint32_t size = 0;
    uint32_t payload = 0;
    uint32_t id = 0;
    uint32_t flags = 0;
  };
  enum class ChunkKind { kVideo, kAudio, kRaw };

  bool Parsed() const;
  bool UseIndex() const;
  // True when the entry's payload lies inside the first movi list and inside the file.
  bool EntryInMovi(const AVIINDEX_ENTRY& entry) const;
  // Finds the next chunk of a kind from that kind's cursor (index mode) or position (walking mode)
  // and advances past it. False at the end.
  bool Locate(ChunkKind kind, Located* found);
  bool LocateByIndex(ChunkKind kind, uint32_t* cursor, Located* found);
  bool LocateByWalk(ChunkKind kind, uint32_t* position, Located* found);
  // Walks the chunk at pos (not beyond limit); the bytes it spans, or -1.
  int64_t WalkChunk(int64_t pos, int64_t limit, int depth);
  int64_t WalkList(int64_t pos, uint32_t size, uint32_t id, int64_t limit, int depth);
  void DeriveFormats();
  // Reads count bytes at pos, all or nothing, through a read-ahead window.
  bool ReadAt(int64_t pos, void* buffer, uint32_t count);
  uint32_t DefaultVideoCapacity(uint32_t at_least) const;
  int ReadVideoCommon(VideoChunkDesc** slot, VideoChunkDesc* into, int skip, bool deliver);
  int ReadAudioCommon(AudioChunkDesc** slot, AudioChunkDesc* into, bool deliver);

  FileIOInstance* m_io;
  std::unique_ptr<State> m_state;
  // The read-ahead buffer, kept from one open file to the next.
  std::vector<uint8_t> m_window;
};

}  // namespace trackette
