// The AVI writer: one MJPEG video stream and one PCM audio stream, written chunk by chunk with an
// idx1 index, continued in AVIX parts when the first part grows past the part limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "format/avi_enc_layout.h"
#include "format/file_io.h"
#include "format/media_encoder.h"
#include "format/recording_model.h"

namespace trackette {

class AVIEnc : public MediaEncoderInstance {
 public:
  // A part that holds more movie bytes than this is followed by a new AVIX part.
  static constexpr uint32_t kDefaultPartLimit = 0x7D000000;

  // The I/O object is not owned.
  explicit AVIEnc(FileIOInstance* io, uint32_t part_limit = kDefaultPartLimit);
  // Closes an open file, rewriting its headers.
  ~AVIEnc() override;
  AVIEnc(const AVIEnc&) = delete;
  AVIEnc& operator=(const AVIEnc&) = delete;

  int Open(const std::filesystem::path& path, const VideoFormat* video_format,
           const VideoCodecInfo* video_codec, uint32_t fps,
           const AudioFormat* audio_format) override;
  int WriteVideo(const VideoChunkDesc* frame) override;
  int WriteAudio(const AudioChunkDesc* frame) override;
  int Finish() override;
  int Close() override;
  int IsOpen() override;

  // Adds an index entry that shows the last video frame once more, without writing data. -1 when
  // no video frame has been written.
  int RepeatLastVideo();
  // Fills the last second of video with empty frames followed by one empty audio chunk. Returns
  // the number of video frames written, or -1 when a write failed.
  int PadToSecond();

  // Lowers the part limit (small multi-part files in tests). Takes effect for the next write.
  void SetPartLimit(uint32_t bytes) { m_part_limit = bytes; }

  // Facts of the open file (0 or empty when closed).
  uint32_t TotalFrames() const;
  uint32_t PartNumber() const;
  const std::vector<AVIINDEX_ENTRY>& Index() const;

  FileIOInstance* IO() const { return m_io; }

 private:
  struct State;

  bool WriteAll(const void* data, uint32_t count);
  bool WriteZeros(uint32_t count);
  int WriteFailed(uint64_t chunk_start);
  uint64_t NextChunkPosition() const;
  bool ReserveIndexEntry();
  void AddIndexEntry(uint32_t id, uint32_t flags, uint32_t size);
  int WriteVideoPayload(const uint8_t* buffer, uint32_t size, uint32_t readable);
  int StartNewPart();
  bool CompleteAvixHeader();
  void FillHeaderCounts();
  bool WriteHeaders();

  FileIOInstance* m_io;
  uint32_t m_part_limit;
  std::unique_ptr<State> m_state;
};

}  // namespace trackette
