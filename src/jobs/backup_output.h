// One group's output files: at most 14 recordings each, named "<base>-<n>.avi", with the
// metadata of their recordings and a recording header appended when they are closed.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "format/kv_avi_codec.h"
#include "jobs/backup_internal.h"
#include "jobs/backup_video.h"
#include "jobs/job_env.h"
#include "present/ff_codec.h"

namespace trackette::backup {

class BackupGroup {
 public:
  BackupGroup(JobEnv& env, std::u16string base);
  // Closes an open output properly.
  ~BackupGroup();
  BackupGroup(const BackupGroup&) = delete;
  BackupGroup& operator=(const BackupGroup&) = delete;

  // An output is open while it holds fewer than 14 recordings.
  bool HasOutput() const { return m_recordings != kRecordingsPerOutput; }

  // Opens the next output for a group that starts with the given recording. False (with the
  // trace line) when the card cannot be read or the codecs or the file cannot be set up.
  bool OpenOutput(const JobFileEntry& entry);
  // The index, the metadata chunks and the recording header, then the file is closed. False when
  // a write or the close failed (the output is closed all the same).
  bool CloseOutput();
  // After a failed write: closed without an index; the headers are brought up to date.
  void AbandonOutput();

  // Appends the recording's GPS, G-sensor and image-quality data with their frame numbers raised
  // to the frames already in the output; the first recording of an output also gives the headers.
  void AddMetadata(uint64_t file_start);

  // One recording done: after the 14th the output is closed and the next one gets a new number.
  // False when that close failed.
  bool EndRecording();

  // Frames written to the open output (real and repeated).
  uint32_t Frames() const { return m_frames; }
  void CountFrame() { ++m_frames; }

  bool ReEncodes() const { return m_reencode; }
  // The stamp text of the next frame.
  std::string NextStamp() const;

  KVAVICodec& Writer() { return *m_writer; }
  FFCodec& Codec() { return *m_codec; }
  HalfHeightEncoder& Encoder() { return m_encoder; }
  std::filesystem::path OutputPath(int n) const;

 private:
  JobEnv& m_env;
  std::u16string m_base;
  std::unique_ptr<KVAVICodec> m_writer;
  std::unique_ptr<FFCodec> m_codec;
  HalfHeightEncoder m_encoder;
  int m_output_number = 0;                       // n
  uint32_t m_recordings = kRecordingsPerOutput;  // r
  uint32_t m_frames = 0;                         // i
  bool m_reencode = false;
  bool m_awaiting_first = false;  // the next recording is the output's first
  JobFileEntry m_first{};         // the output's first recording, ordinal 0
  std::time_t m_start = 0;
  std::vector<uint8_t> m_gps;
  std::vector<uint8_t> m_gsensor;
  std::vector<uint8_t> m_iq;
  std::array<uint8_t, 3> m_gsensor_levels{};
  std::array<uint8_t, 12> m_iq_head{};
};

}  // namespace trackette::backup
