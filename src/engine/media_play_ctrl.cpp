// MediaPlayCtrl: construction, source type, list iteration and the data queries.
#include "engine/media_play_ctrl.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "card/kv_card_avi_codec.h"
#include "common/trace.h"
#include "engine/kv_ctrl.h"

namespace trackette {

// The list of announced blocks starts with one empty generation, so the G-sensor loading and the
// closed notification can always use m_blocks.back(), even before any recording has opened.
MediaPlayCtrl::MediaPlayCtrl(KVCtrl* facade, TickSource* ticks)
    : PlayCtrl(ticks), m_facade(facade) {
  m_blocks.push_back(std::make_unique<AnnouncedBlocks>());
  SetSourceType(kSourcePcFiles);
}

MediaPlayCtrl::~MediaPlayCtrl() {
  ShutdownThreads();
  Detach();
}

void MediaPlayCtrl::Post(uint32_t msg, intptr_t lparam) {
  if (m_facade != nullptr) m_facade->PostMessage(msg, lparam);
}

void MediaPlayCtrl::SetCardSource(QDiskSystem* system, CardReaderMaker maker) {
  m_card_system = system;
  m_card_maker = std::move(maker);
}

// Detaches and clears the list before switching. m_source_type is set before NewReader runs,
// because NewReader picks the reader kind from it. Any value other than kSourceCard selects PC
// files.
int32_t MediaPlayCtrl::SetSourceType(int32_t type) {
  Detach();
  ClearList();
  if (type == kSourceCard) {
    m_source_type = kSourceCard;
    // Playback forgets the card readers of an earlier listing before they are replaced.
    InstallReaders(&m_file_readers[0].Reader(), &m_file_readers[1].Reader());
    // NewReader returns null when there is neither a maker nor a card system. PlayCtrl is then
    // given null readers, and m_active_meta stays null.
    for (auto& reader : m_card_readers)
      reader = NewReader();
    // Dropped so that the next ScratchReader call builds a scratch reader from the current maker
    // and card system.
    m_card_scratch.reset();
    InstallReaders(m_card_readers[0].get(), m_card_readers[1].get());
    // Null when the maker's reader does not also implement KVCodecInstance.
    m_active_meta = dynamic_cast<KVCodecInstance*>(m_card_readers[0].get());
  } else {
    m_source_type = kSourcePcFiles;
    InstallReaders(&m_file_readers[0].Reader(), &m_file_readers[1].Reader());
    m_active_meta = &m_file_readers[0];
  }
  return 0;
}

// A maker set through SetCardSource takes precedence and receives m_card_system even when that is
// null.
std::unique_ptr<MediaDecoderInstance> MediaPlayCtrl::NewReader() {
  if (m_source_type == kSourceCard) {
    if (m_card_maker) return m_card_maker(m_card_system);
    if (m_card_system == nullptr) return nullptr;
    return std::make_unique<KVCardAVICodec>(m_card_system);
  }
  return std::make_unique<KVAVICodec>();
}

// The card scratch reader is built on first use and then reused. If NewReader returns null, the
// next call tries again.
MediaDecoderInstance* MediaPlayCtrl::ScratchReader() {
  if (m_source_type == kSourceCard) {
    if (!m_card_scratch) m_card_scratch = NewReader();
    return m_card_scratch.get();
  }
  return &m_file_scratch.Reader();
}

void MediaPlayCtrl::ClearList() {
  m_list.clear();
  m_list_cursor = 0;
}

KVFileInfo* MediaPlayCtrl::FirstEntry(int32_t* status) {
  if (status != nullptr) *status = 0;
  m_list_cursor = 0;
  return m_list.empty() ? nullptr : &m_list[0];
}

// Continues from the entry's own position when it points into m_list, otherwise from the cursor.
// With three entries and entry = &m_list[1], this returns &m_list[2] and sets the cursor to 2. The
// next call finds 3 >= 3, returns null and parks the cursor at 3.
KVFileInfo* MediaPlayCtrl::NextEntry(KVFileInfo* entry) {
  size_t at = m_list_cursor;
  if (entry != nullptr && !m_list.empty() && entry >= m_list.data() &&
      entry < m_list.data() + m_list.size()) {
    at = static_cast<size_t>(entry - m_list.data());
  }
  if (at + 1 >= m_list.size()) {
    m_list_cursor = m_list.size();
    return nullptr;
  }
  m_list_cursor = at + 1;
  return &m_list[m_list_cursor];
}

// Closes whatever the scratch reader held and opens the entry without parsing. The returned
// pointer is the scratch reader itself, so it is only good until the next OpenScratch call or
// source-type change.
KVCodecInstance* MediaPlayCtrl::OpenScratch(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= m_list.size()) return nullptr;
  MediaDecoderInstance* reader = ScratchReader();
  if (reader == nullptr) return nullptr;
  reader->Close();
  if (reader->Open(m_list[static_cast<size_t>(index)].path, false) != 0) return nullptr;
  return dynamic_cast<KVCodecInstance*>(reader);
}

std::unique_ptr<MediaDecoderInstance> MediaPlayCtrl::OpenReader(int32_t index, bool parse) {
  if (index < 0 || static_cast<size_t>(index) >= m_list.size()) return nullptr;
  std::unique_ptr<MediaDecoderInstance> reader = NewReader();
  if (!reader || reader->Open(m_list[static_cast<size_t>(index)].path, parse) != 0) return nullptr;
  return reader;
}

// The records are cleared first, so a false return leaves them empty. A reader that fails to open
// is released by its unique_ptr without calling Close.
bool MediaPlayCtrl::ReadGpsRecords(int32_t index, std::vector<GpsRecord>* records) {
  records->clear();
  if (index < 0 || static_cast<size_t>(index) >= m_list.size()) return false;
  std::unique_ptr<MediaDecoderInstance> reader = NewReader();
  auto* meta = dynamic_cast<KVCodecInstance*>(reader.get());
  if (meta == nullptr || reader->Open(m_list[static_cast<size_t>(index)].path, false) != 0)
    return false;
  uint32_t size = 0;
  uint8_t* data = meta->ReadGps(&size);
  *records = CopyRecords<GpsRecord>(data, size);
  meta->FreeBuffer(data);
  reader->Close();
  return true;
}

// Each OpenScratch call closes the previous entry, so the scratch reader is closed only once,
// after the loop. A count of zero or less yields an empty result.
std::vector<_GpsValEntry> MediaPlayCtrl::GetGPSData(int32_t first, int32_t count) {
  std::vector<_GpsValEntry> out;
  for (int32_t i = 0; i < count; ++i) {
    KVCodecInstance* codec = OpenScratch(first + i);
    if (codec == nullptr) {
      Trace("MediaPlayCtrl::GetGPSData - codec==NULL , index = %d \n", i);
      continue;
    }
    uint32_t size = 0;
    uint8_t* data = codec->ReadGps(&size);
    const std::vector<_GpsValEntry> fixes = DecodeGps(data, data != nullptr ? size : 0);
    out.insert(out.end(), fixes.begin(), fixes.end());
    codec->FreeBuffer(data);
  }
  if (MediaDecoderInstance* scratch = ScratchReader()) scratch->Close();
  return out;
}

// Needs an AVIDec reader, and opens it with parsing. The GPS queries open without parsing.
int32_t MediaPlayCtrl::GetUserData(int32_t index, std::vector<UserDataIndexEntry>* blocks,
                                   std::vector<uint8_t>* data) {
  if (index < 0 || static_cast<size_t>(index) >= m_list.size()) return -1;
  std::unique_ptr<MediaDecoderInstance> reader = NewReader();
  auto* avi = dynamic_cast<AVIDec*>(reader.get());
  if (avi == nullptr || reader->Open(m_list[static_cast<size_t>(index)].path, true) != 0) {
    return -1;
  }
  const int rc = avi->ReadUserData(blocks, data);
  reader->Close();
  return rc == 0 ? 0 : -1;
}

std::vector<pack_iq_info2> MediaPlayCtrl::LoadIqData() {
  std::vector<pack_iq_info2> out;
  // A single-file source has its one recording at list index 0, as LoadFile puts it there.
  // Otherwise the entry PlayCtrl reports as current is used.
  const int32_t index = SourceKindValue() == kSourceSingle ? 0 : CurrentIndex();
  KVCodecInstance* codec = OpenScratch(index);
  if (codec == nullptr) return out;
  uint32_t size = 0;
  IqHeader header{};
  uint8_t* data = codec->ReadIq(&size, &header);
  out = DecodeIq(data, data != nullptr ? size : 0);
  codec->FreeBuffer(data);
  if (MediaDecoderInstance* scratch = ScratchReader()) scratch->Close();
  return out;
}

// The records are loaded before the file is opened. An entry that cannot be read still produces a
// file containing just the header row.
int32_t MediaPlayCtrl::ExportIqCsv(const std::filesystem::path& csv) {
  const std::vector<pack_iq_info2> records = LoadIqData();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(csv.c_str(), "w"), &std::fclose);
  if (!file) return -1;
  std::fputs(
      "video_idx,IQEvRank,IQGlobeGain,IQRealRawY,IQNightVisionRealRawY,IQgB,IQgG,IQgR,Reserve1,"
      "Reserve2\n",
      file.get());
  for (const pack_iq_info2& r : records) {
    std::fprintf(file.get(), "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", r.video_idx, r.IQEvRank,
                 r.IQGlobeGain, static_cast<int>(r.IQRealRawY),
                 static_cast<int>(r.IQNightVisionRealRawY), r.IQgB, r.IQgG, r.IQgR, r.Reserve1,
                 r.Reserve2);
  }
  // Write errors are reported through the stream's error flag. A failure during the closing flush
  // is not seen here.
  return std::ferror(file.get()) != 0 ? -1 : 0;
}

}  // namespace trackette
