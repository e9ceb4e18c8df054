// Writes an AVI file in the recorder's own layout: a 512-byte header of fixed shape (main header,
// video stream list with the 136-byte private stream header whose payload lies at file offset
// 220, audio stream list, padding), the movi list at 500 with its data from 512, an idx1 index,
// and then any top-level chunks appended after the RIFF chunk.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "format/kv_layout.h"
#include "format/recording_model.h"

namespace trackette::sim {

struct RecorderStreamInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t fps = 30;
  uint32_t sample_rate = 16160;  // IMA ADPCM, mono, 4 bits
  uint32_t audio_block_align = 256;
  std::array<uint8_t, 136> private_header{};
};

class RecorderAviWriter {
 public:
  RecorderAviWriter() = default;
  RecorderAviWriter(const RecorderAviWriter&) = delete;
  RecorderAviWriter& operator=(const RecorderAviWriter&) = delete;

  // Creates (replaces) the file and reserves the header. False with error() set on failure.
  bool Open(const std::filesystem::path& path, const RecorderStreamInfo& info);
  // One "00dc" key frame; an odd payload is padded with a zero byte inside the chunk.
  bool AddVideo(const std::vector<uint8_t>& jpeg);
  // One "01wb" chunk; a user data block ("USR1", u16 length, bytes) may follow the payload,
  // outside the chunk's declared size.
  bool AddAudio(const std::vector<uint8_t>& payload, const std::vector<uint8_t>& user_data);
  // Ends the movi list, writes idx1 when asked, and fills in the header. total_frames is what
  // the headers declare (the frames written, or 0 for an unfinished recording).
  bool FinishAvi(bool write_index, uint32_t declared_total_frames);
  // A top-level chunk after the RIFF chunk (kvh1, gps1, ...); no alignment.
  bool AppendChunk(const char (&id)[5], const void* data, uint32_t size);
  bool Close();

  uint32_t video_frames() const { return m_video_frames; }
  uint64_t position() const { return m_position; }
  const std::string& error() const { return m_error; }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  bool Write(const void* data, size_t size);
  bool WriteChunkHeader(uint32_t id, uint32_t size);
  bool Fail(const std::string& what);

  std::unique_ptr<std::FILE, FileCloser> m_file;
  RecorderStreamInfo m_info;
  std::vector<AVIINDEX_ENTRY> m_index;
  uint64_t m_position = 0;
  uint32_t m_video_frames = 0;
  uint32_t m_max_video = 0;
  uint32_t m_max_audio = 0;
  uint64_t m_audio_bytes = 0;
  std::string m_error;
};

}  // namespace trackette::sim
