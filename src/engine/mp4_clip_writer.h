// Writes an MP4 file with H.264 video (libx264) and AAC sound (the codec library's own encoder)
// through the codec and container libraries. Pictures go in as planar 4:2:0 frames in display
// order, one per frame period; sound as mono float samples at the file's sample rate.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "present/av_handles.h"

namespace trackette {

struct Mp4ClipSettings {
  int width = 0;  // even
  int height = 0;
  int fps = 30;
  int sample_rate = 0;  // 0: no sound
  const char* preset = "veryfast";
  int crf = 23;
  int threads = 2;
  int audio_bitrate = 64000;
};

// The AAC sample rate for a recording's rate: the highest standard rate not above it (16160 Hz
// gives 16000 Hz), 0 for none.
int AacSampleRate(int recording_rate);

class Mp4ClipWriter {
 public:
  Mp4ClipWriter() = default;
  ~Mp4ClipWriter();
  Mp4ClipWriter(const Mp4ClipWriter&) = delete;
  Mp4ClipWriter& operator=(const Mp4ClipWriter&) = delete;

  // Creates the file and its streams; false with error() set.
  bool Open(const std::filesystem::path& path, const Mp4ClipSettings& settings);
  // The next picture (the writer's own frame, to be filled before WriteVideo).
  AVFrame* Picture() { return m_picture.get(); }
  bool WriteVideo();
  bool WriteAudio(const float* samples, size_t count);
  // Drains the encoders and writes the index; false when anything failed.
  bool Finish();
  const std::string& error() const { return m_error; }

 private:
  struct FormatFree {
    void operator()(AVFormatContext* f) const;
  };
  bool Fail(const std::string& what, int code);
  bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
  bool EncodeAudioFrame(int samples);

  std::unique_ptr<AVFormatContext, FormatFree> m_format;
  AvCodecContextPtr m_video;
  AvCodecContextPtr m_audio;
  AVStream* m_video_stream = nullptr;
  AVStream* m_audio_stream = nullptr;
  AvFramePtr m_picture;
  AvFramePtr m_sound;
  AvPacketPtr m_packet;
  std::vector<float> m_pending;
  int64_t m_video_pts = 0;
  int64_t m_audio_pts = 0;
  bool m_header_written = false;
  bool m_finished = false;
  std::string m_error;
};

}  // namespace trackette
