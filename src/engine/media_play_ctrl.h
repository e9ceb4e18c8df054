// MediaPlayCtrl: the playback controller over the recorder's recordings. It builds the recording
// list from a file, a folder, dropped paths or the card, orders it and hands it to PlayCtrl as the
// playlist; it owns the readers; it loads the GPS, G-sensor and header data of each recording as
// it becomes current; and it turns PlayCtrl's deliveries and notifications into frame records for
// the video context and the sound output and into engine messages.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/gps_cursor.h"
#include "engine/play_ctrl.h"
#include "format/avi_dec.h"
#include "format/kv_avi_codec.h"
#include "format/kv_codec.h"
#include "format/recording_model.h"
#include "present/frame_record.h"

namespace trackette {

class KVCtrl;
class QDiskSystem;

enum SourceType : int32_t {
  kSourcePcFiles = 1,
  kSourceCard = 2,
};

// The recording's G-sensor information as announced with message 8036 (the layout of
// GSensorHeader: data size in bytes, then the X, Y and Z levels). Size 0 means no data.
using GSensorInfo = GSensorHeader;

// Staging limits: a payload starting at or past these offsets of the channel-1 queue arenas makes
// the next one start over at the arena start.
inline constexpr uint32_t kVideoStagingWrap = 786432;
inline constexpr uint32_t kAudioStagingWrap = 248808;

class MediaPlayCtrl : public PlayCtrl {
 public:
  // A reader of card recordings (an AVI reader that is also a KVCodecInstance), resolving names
  // through the card file system given. Without one, KVCardAVICodec is used.
  using CardReaderMaker = std::function<std::unique_ptr<MediaDecoderInstance>(QDiskSystem*)>;

  explicit MediaPlayCtrl(KVCtrl* facade, TickSource* ticks = nullptr);
  ~MediaPlayCtrl() override;
  MediaPlayCtrl(const MediaPlayCtrl&) = delete;
  MediaPlayCtrl& operator=(const MediaPlayCtrl&) = delete;

  // Where card recordings are read: the card file system and how readers for it are made. Takes
  // effect at the next SetSourceType.
  void SetCardSource(QDiskSystem* system, CardReaderMaker maker);

  // --- The recording list (caller's thread, never while playing) ---
  // 1 PC files, 2 the card (any other value: PC files). Detaches and empties the list.
  int32_t SetSourceType(int32_t type);
  int32_t SourceTypeValue() const { return m_source_type; }
  // Each returns the number of recordings listed.
  int32_t LoadFile(const std::string& path);
  int32_t LoadFileList(const std::string& folder);
  int32_t LoadFileList(const std::vector<std::string>& paths);

  KVFileInfo* FirstEntry(int32_t* status);
  KVFileInfo* NextEntry(KVFileInfo* entry);
  const std::vector<KVFileInfo>& Entries() const { return m_list; }

  // --- Data queries (caller's thread) ---
  // Opens entry `index` on the scratch reader of the current source type; its metadata interface,
  // or null.
  KVCodecInstance* OpenScratch(int32_t index);
  // A reader of its own opened on entry `index` (and parsed unless only its metadata are read),
  // for callers on any thread that read it while the list stays as it is; null when the entry
  // cannot be opened.
  std::unique_ptr<MediaDecoderInstance> OpenReader(int32_t index, bool parse = true);
  // The decoded GPS fixes of `count` entries from `first` on, concatenated; entries that cannot be
  // opened are skipped.
  std::vector<_GpsValEntry> GetGPSData(int32_t first, int32_t count);
  // The stored GPS records of entry `index`, read on a reader of its own (callable from the job
  // thread while the list stays as it is). False when the entry cannot be opened.
  bool ReadGpsRecords(int32_t index, std::vector<GpsRecord>* records);
  // The user data blocks of entry `index`, read on a reader of its own: 0, or -1 for an index
  // outside the list or a recording that cannot be read.
  int32_t GetUserData(int32_t index, std::vector<UserDataIndexEntry>* blocks,
                      std::vector<uint8_t>* data);
  // The image-quality records of the current recording.
  std::vector<pack_iq_info2> LoadIqData();
  // Writes them to a CSV file; 0, or -1 when the file cannot be written.
  int32_t ExportIqCsv(const std::filesystem::path& csv);

  // --- The current recording's data ---
  const RecordingHeader* CurrentHeader() const { return m_has_header ? &m_header : nullptr; }
  int64_t RecordingStartTime() const { return m_start_time; }
  const GpsCursor& Gps() const { return m_gps; }
  KVCodecInstance* ActiveMetadataReader() const { return m_active_meta; }
  int32_t LastDeliveredFrame() const { return m_last_delivered; }
  size_t PendingUserDataMarks() const { return m_marks.size() - m_next_mark; }

 protected:
  int DeliverVideo(VideoChunkDesc* desc) override;
  int DeliverAudio(AudioChunkDesc* desc, int32_t* latency_ms) override;
  int Notify(int32_t code, void* arg) override;

 private:
  // Blocks announced to the window for one recording; they outlive it by a few recordings so that
  // a receiver still working through its queue never sees freed memory.
  struct AnnouncedBlocks {
    GSensorInfo info{};
    std::vector<GSensorSample> samples;
    std::map<uint64_t, std::vector<uint8_t>> user_data;  // by audio chunk time
  };
  static constexpr size_t kKeptBlockGenerations = 8;

  struct UserDataMark {
    uint64_t time_ns;
    const uint8_t* block;
  };

  void Post(uint32_t msg, intptr_t lparam);
  void ClearList();
  void InstallOrderedList();
  std::unique_ptr<MediaDecoderInstance> NewReader();
  MediaDecoderInstance* ScratchReader();
  bool ReadHeaderOf(MediaDecoderInstance* reader, KVCodecInstance* meta, const std::string& path,
                    bool parse, RecordingHeader* header, uint32_t* size);
  void AddPcFile(const std::filesystem::path& path, uint64_t size, uint8_t lock_flags,
                 bool copy_lock_flags);
  int32_t LoadCardList();

  void OnOpened(MediaDecoderInstance* reader);
  void LoadRecordingData();
  void LoadGps();
  void LoadGSensor();
  void LoadHeader();
  void OpenQueues();
  void ResetSound();
  void ClearMarks();
  void ForgetLastFrame();

  KVCtrl* m_facade;
  int32_t m_source_type = kSourcePcFiles;

  KVAVICodec m_file_readers[2];
  KVAVICodec m_file_scratch;
  QDiskSystem* m_card_system = nullptr;
  CardReaderMaker m_card_maker;
  std::unique_ptr<MediaDecoderInstance> m_card_readers[2];
  std::unique_ptr<MediaDecoderInstance> m_card_scratch;
  KVCodecInstance* m_active_meta = nullptr;

  std::vector<KVFileInfo> m_list;
  size_t m_list_cursor = 0;

  RecordingHeader m_header{};
  bool m_has_header = false;
  int64_t m_start_time = 0;
  GpsCursor m_gps;
  std::deque<std::unique_ptr<AnnouncedBlocks>> m_blocks;

  _frame_t m_video_frame{};
  _frame_t m_audio_frame{};
  bool m_queues_open = false;
  uint8_t* m_video_arena = nullptr;
  size_t m_video_arena_bytes = 0;
  uint8_t* m_video_stage = nullptr;
  uint8_t* m_audio_arena = nullptr;
  size_t m_audio_arena_bytes = 0;
  uint8_t* m_audio_stage = nullptr;
  uint64_t m_audio_time_ns = 0;
  int32_t m_last_delivered = 0;

  std::vector<UserDataMark> m_marks;
  size_t m_next_mark = 0;
};

}  // namespace trackette
