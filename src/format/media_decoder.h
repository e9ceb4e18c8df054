// The decoder interface shared by the readers of PC files and card recordings.
#pragma once

#include <cstdint>
#include <filesystem>

#include "format/avi_records.h"
#include "format/chunk_desc.h"

namespace trackette {

class MediaDecoderInstance {
 public:
  virtual ~MediaDecoderInstance() = default;

  // 0 on success, 1 on failure. Without parse, only the RIFF form is checked.
  virtual int Open(const std::filesystem::path& path, bool parse) = 0;
  virtual int IsOpen() = 0;
  virtual void Close() = 0;
  virtual const VideoFormat* GetVideoFormat() = 0;
  virtual const AudioFormat* GetAudioFormat() = 0;
  virtual const WaveFormat* GetWaveFormat() = 0;
  // Next raw 00db/00dc/01wb chunk; 0, or -1 at the end.
  virtual int ReadChunk(RawChunk** record) = 0;
  virtual void FreeChunk(RawChunk* record) = 0;
  // Frame reads return 0 when a frame was delivered, -1 when nothing was.
  virtual int ReadVideoInto(VideoChunkDesc* record, int skip) = 0;
  virtual int ReadVideo(VideoChunkDesc** record, int skip) = 0;
  virtual int SkipVideo(int n) = 0;
  virtual int ReadVideoNext(VideoChunkDesc** record) = 0;
  virtual int ReadAudioInto(AudioChunkDesc* record) = 0;
  virtual int ReadAudio(AudioChunkDesc** record) = 0;
  virtual int SkipAudio() = 0;
  virtual void FreeVideo(VideoChunkDesc* record) = 0;
  virtual void FreeAudio(AudioChunkDesc* record) = 0;
  // Nanoseconds per frame, 0 when closed.
  virtual uint64_t GetFrameDuration() = 0;
  virtual uint32_t GetFrameRate() = 0;
  virtual uint32_t GetTotalFrames() = 0;
  // The video counter after the seek, or -1.
  virtual int SeekVideo(int frame) = 0;
  virtual int Seek(int frame) = 0;
  virtual uint64_t GetVideoTime() = 0;
  virtual int GetVideoFrameIndex() = 0;
};

}  // namespace trackette
