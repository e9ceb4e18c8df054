/*
 * Manages one backup output at a time. OpenOutput reads the first recording's header from the card
 * to pick the frame size and whether frames are re-encoded, opens the AVI writer, and resets the
 * metadata buffers and counters. Each recording then calls AddMetadata and CountFrame, and
 * EndRecording closes the output after kRecordingsPerOutput recordings. CloseOutput finishes the
 * writer, appends the GPS, G-sensor and image-quality chunks and a 36-byte header, then closes the
 * file. m_recordings equal to kRecordingsPerOutput also means no output is open, and CloseOutput
 * and AbandonOutput restore that value.
 */
#include "jobs/backup_output.h"

#include <cstring>

#include "common/byte_order.h"
#include "common/date_time.h"
#include "common/trace.h"
#include "format/kv_layout.h"
#include "jobs/backup_metadata.h"

namespace trackette::backup {
namespace {

constexpr VideoCodecInfo kMjpgCodec{FourCC("MJPG"), FourCC("MJPG"), 3};
constexpr AudioFormat kPcmMono16{3, kPcmSamplesPerSecond};

}  // namespace

// The writer and codec live on the heap. No output is open at first, because m_recordings starts
// at kRecordingsPerOutput.
BackupGroup::BackupGroup(JobEnv& env, std::u16string base)
    : m_env(env),
      m_base(std::move(base)),
      m_writer(std::make_unique<KVAVICodec>()),
      m_codec(std::make_unique<FFCodec>()) {}

// If CloseOutput fails here, nothing reports it.
BackupGroup::~BackupGroup() {
  if (HasOutput()) CloseOutput();
}

// The digits of n are ASCII, so widening each char to char16_t is exact. For example, base "G" and
// n 12 give "G-12.avi".
std::filesystem::path BackupGroup::OutputPath(int n) const {
  std::u16string name = m_base + u"-";
  for (char c : std::to_string(n))
    name += static_cast<char16_t>(c);
  return std::filesystem::path(name + u".avi");
}

bool BackupGroup::OpenOutput(const JobFileEntry& entry) {
  uint8_t header[kKVHeaderSize];
  // ReadCard closes the device when this read fails.
  if (!ReadCard(m_env, RecordingStart(m_env, entry), header, sizeof(header), 1)) return false;
  const uint32_t width = LoadLE32(header + kKVWidthOffset);
  const uint32_t height = LoadLE32(header + kKVHeightOffset);
  const std::filesystem::path path = OutputPath(m_output_number);

  // For a half-height source such as 720x240, the video is declared as 720x480. The encoder is set
  // up only in that case.
  m_reencode = IsHalfHeight(width, height);
  if (m_reencode && !m_encoder.Setup(*m_codec, static_cast<int>(width), static_cast<int>(height)))
    return false;
  const VideoFormat video{kVideoMjpeg, width, m_reencode ? 2 * height : height, 0};
  if (m_writer->Writer().Open(path, &video, &kMjpgCodec, entry.fps, &kPcmMono16) != 0) {
    Trace("CSourceBoxCtx: AVIFileOpen %s Failed \n", path.string().c_str());
    return false;
  }
  // The ordinal is zeroed because CloseOutput writes this entry into the output header.
  m_first = entry;
  m_first.ordinal = 0;
  m_start = StampToTime(m_first.start);
  m_gps.clear();
  m_gsensor.clear();
  m_iq.clear();
  // The levels and the image-quality header are zeroed so that this output's first recording
  // supplies them.
  m_gsensor_levels = {};
  m_iq_head = {};
  m_frames = 0;
  // Setting this to 0 makes HasOutput true. m_output_number is not changed here, so only
  // EndRecording moves outputs to a new path.
  m_recordings = 0;
  m_awaiting_first = true;
  return true;
}

// m_frames at the time of the call is the shift, so call this before the recording's frames are
// counted. For example, with 900 frames already written, a GPS key of 5 becomes 905.
void BackupGroup::AddMetadata(uint64_t file_start) {
  const bool first = m_awaiting_first;
  // This flag is cleared before any read, so a failed levels read is not retried on a later
  // recording.
  m_awaiting_first = false;
  AppendMetadataBlock(m_env, file_start, MetadataKind::kGps, m_frames, &m_gps);
  AppendMetadataBlock(m_env, file_start, MetadataKind::kGSensor, m_frames, &m_gsensor);
  // The image-quality header is that of the first recording with image-quality data.
  AppendMetadataBlock(m_env, file_start, MetadataKind::kIq, m_frames, &m_iq,
                      m_iq.empty() ? m_iq_head.data() : nullptr);
  if (!first) return;
  // The G-sensor levels of the output are those of its first recording's header.
  uint8_t sector[kKVHeaderSize];
  // If this read fails, the device is closed with no trace line, and the levels stay zero.
  if (m_env.Device().ReadAt(file_start, sector, sizeof(sector)))
    std::memcpy(m_gsensor_levels.data(), sector + AVI_GSENSOR_XYZ_ADDR, 3);
  else
    m_env.Close();
}

std::string BackupGroup::NextStamp() const {
  // Whole seconds by integer division. For example, 95 frames at 30 fps give the start time plus 3
  // seconds.
  return StampText(m_start, m_frames, m_first.fps);
}

bool BackupGroup::CloseOutput() {
  KVAVICodec& w = *m_writer;
  // Finish runs before the metadata chunks and the header are appended. Its result and the result
  // of Close must both be 0 for the method to return true.
  bool written = w.Writer().Finish() == 0;
  if (!m_gps.empty()) w.WriteGps(m_gps.data(), static_cast<uint32_t>(m_gps.size()));
  if (!m_gsensor.empty()) {
    GSensorHeader head{static_cast<uint32_t>(m_gsensor.size()), m_gsensor_levels[0],
                       m_gsensor_levels[1], m_gsensor_levels[2]};
    w.WriteGSensor(m_gsensor.data(), static_cast<uint32_t>(m_gsensor.size()), &head);
  }
  if (!m_iq.empty()) {
    IqHeader head;
    std::memcpy(&head, m_iq_head.data(), sizeof(head));
    // The header states the length of the data that follows it in this file.
    head.length = static_cast<uint32_t>(m_iq.size());
    w.WriteIq(m_iq.data(), static_cast<uint32_t>(m_iq.size()), &head);
  }
  // The 4-byte tag is followed by the first entry, with total_frames replaced by the output's
  // frame count. The entry must fit in the 32 bytes after the tag.
  uint8_t header[36];
  std::memcpy(header, "0400", 4);
  JobFileEntry info = m_first;
  info.total_frames = m_frames;
  std::memcpy(header + 4, &info, sizeof(info));
  uint32_t values[9];
  // The header is copied into a uint32_t array rather than cast, so the nine values are read
  // aligned.
  std::memcpy(values, header, sizeof(values));
  w.WriteHeader(values);
  // The output is buffered: a write the disk refused may show only when the file is closed.
  written = w.Writer().Close() == 0 && written;
  m_gps.clear();
  m_gsensor.clear();
  m_iq.clear();
  m_frames = 0;
  // This makes HasOutput false until the next OpenOutput.
  m_recordings = kRecordingsPerOutput;
  return written;
}

// There is no Finish and no metadata here. The result of Close is ignored, and the collected
// metadata is dropped.
void BackupGroup::AbandonOutput() {
  m_writer->Writer().Close();
  m_gps.clear();
  m_gsensor.clear();
  m_iq.clear();
  m_frames = 0;
  m_recordings = kRecordingsPerOutput;
}

bool BackupGroup::EndRecording() {
  // Counting starts at 0 after OpenOutput. For example, after 13 recordings r is 13, and the next
  // call reaches 14 and closes the output. The number advances before the close, so the next
  // output gets a new name even when the close fails.
  if (++m_recordings != kRecordingsPerOutput) return true;
  ++m_output_number;
  // Close sets r back to 14, which it already is.
  return CloseOutput();
}

}  // namespace trackette::backup
