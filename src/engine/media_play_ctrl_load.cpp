// MediaPlayCtrl: building the recording list from a file, a folder, dropped paths or the card.
#include <algorithm>
#include <cstring>
#include <system_error>

#include "card/qdisk_system.h"
#include "common/trace.h"
#include "engine/media_play_ctrl.h"
#include "engine/recording_list.h"

namespace trackette {

namespace {

// Whole MiB, truncated and clamped to 32 bits. For example, 1,572,864 bytes gives 1, and 1,048,575
// bytes gives 0.
uint32_t SizeInMiB(uint64_t bytes) {
  return static_cast<uint32_t>(std::min<uint64_t>(bytes >> 20, UINT32_MAX));
}

}  // namespace

// Opens `path` on the reader and reads its recording header. Returns what the header read tells;
// a valid header is copied to *header.
bool MediaPlayCtrl::ReadHeaderOf(MediaDecoderInstance* reader, KVCodecInstance* meta,
                                 const std::string& path, bool parse, RecordingHeader* header,
                                 uint32_t* size) {
  *size = 0;
  if (reader == nullptr || meta == nullptr) return false;
  // Closing first lets one reader be reused across many paths, as LoadCardList does.
  reader->Close();
  if (reader->Open(path, parse) != 0) return false;
  uint8_t* bytes = meta->ReadHeader(size);
  // A null header leaves size at 0. A nonzero size with an invalid header therefore means a header
  // was present but not classified valid, which is what the "Old" traces rely on.
  if (bytes == nullptr) *size = 0;
  const bool valid = ClassifyHeader(bytes, *size) == HeaderKind::kValid;
  if (valid) std::memcpy(header, bytes, sizeof *header);
  meta->FreeBuffer(bytes);
  return valid;
}

int32_t MediaPlayCtrl::LoadFile(const std::string& path) {
  ClearList();
  RecordingHeader header{};
  uint32_t size = 0;
  // Card files are checked on a fresh reader without parsing, and are listed with size 0. No
  // playlist is installed and OpenSingle is not called.
  if (m_source_type == kSourceCard) {
    std::unique_ptr<MediaDecoderInstance> reader = NewReader();
    if (ReadHeaderOf(reader.get(), dynamic_cast<KVCodecInstance*>(reader.get()), path, false,
                     &header, &size)) {
      m_list.push_back(MakeFileInfo(header, path, 0));
    } else {
      Trace("%s is not KV AVI format \n", path.c_str());
    }
    return static_cast<int32_t>(m_list.size());
  }
  KVAVICodec codec;
  const bool valid = ReadHeaderOf(&codec.Reader(), &codec, path, true, &header, &size);
  codec.Reader().Close();
  if (!valid) {
    // A header that was read but is invalid is traced as the old format. A missing header gets its
    // own trace.
    if (size > 0) {
      Trace("MediaPlayCtrl::LoadFile - %s is Old KV AVI Header Format \n", path.c_str());
    } else {
      Trace("MediaPlayCtrl::LoadFile - %s doesn't have KV AVI header \n", path.c_str());
    }
    return 0;
  }
  // Two-camera recordings (resolution code 5) are listed like any other: the backups of such
  // cards carry that code.
  std::error_code ec;
  // If the file size cannot be read, the entry is listed with 0 MiB instead of failing.
  const uint64_t bytes = std::filesystem::file_size(path, ec);
  m_list.push_back(MakeFileInfo(header, path, ec ? 0 : SizeInMiB(bytes)));
  // The file is handed to playback only after it is in m_list, so LoadIqData's index 0 finds it.
  OpenSingle(path);
  return static_cast<int32_t>(m_list.size());
}

void MediaPlayCtrl::AddPcFile(const std::filesystem::path& path, uint64_t size, uint8_t lock_flags,
                              bool copy_lock_flags) {
  KVAVICodec codec;
  RecordingHeader header{};
  uint32_t header_size = 0;
  const std::string name = path.string();
  const bool valid = ReadHeaderOf(&codec.Reader(), &codec, name, false, &header, &header_size);
  codec.Reader().Close();
  if (!valid) {
    if (header_size == 0) {
      Trace("MediaPlayCtrl::LoadFileList - %s doesn't have KV AVI header \n", name.c_str());
    } else {
      Trace("MediaPlayCtrl::LoadFileList - %s is Old KV AVI Header Format \n", name.c_str());
    }
    return;
  }
  KVFileInfo info = MakeFileInfo(header, name, SizeInMiB(size));
  // Only dropped files carry lock flags. Folder listings keep whatever MakeFileInfo set.
  if (copy_lock_flags) info.lock_flags = lock_flags;
  m_list.push_back(std::move(info));
}

void MediaPlayCtrl::InstallOrderedList() {
  // The playlist is rebuilt from the ordered list, so playlist index i names m_list[i].
  // OpenScratch(CurrentIndex()) depends on that. It runs even on an empty list, which replaces the
  // previous playlist.
  m_list = OrderRecordings(std::move(m_list));
  m_list_cursor = 0;
  std::vector<ListFileInfo> playlist;
  playlist.reserve(m_list.size());
  for (const KVFileInfo& e : m_list)
    playlist.push_back({e.path, e.file_size, 0});
  SetPlaylist(std::move(playlist));
}

int32_t MediaPlayCtrl::LoadFileList(const std::string& folder) {
  ClearList();
  // A card source ignores the folder and lists the card's directory instead.
  if (m_source_type == kSourceCard) return LoadCardList();
  for (const FoundFile& f : ListAviFiles(folder))
    AddPcFile(f.path, f.size, 0, false);
  InstallOrderedList();
  return static_cast<int32_t>(m_list.size());
}

int32_t MediaPlayCtrl::LoadFileList(const std::vector<std::string>& paths) {
  ClearList();
  // A single dropped folder is loaded like a folder listing.
  if (m_source_type != kSourceCard && paths.size() == 1) {
    std::error_code ec;
    if (std::filesystem::is_directory(paths[0], ec)) return LoadFileList(paths[0]);
  }
  const std::vector<FoundFile> found =
      CollectDroppedFiles(std::vector<std::filesystem::path>(paths.begin(), paths.end()));
  if (found.empty()) return 0;
  // With the card as source, dropped files are collected but none are added, so the installed list
  // is empty.
  if (m_source_type != kSourceCard) {
    for (const FoundFile& f : found)
      AddPcFile(f.path, f.size, f.lock_flags, true);
  }
  InstallOrderedList();
  return static_cast<int32_t>(m_list.size());
}

int32_t MediaPlayCtrl::LoadCardList() {
  // Neither a card system nor any directory entries still installs an empty playlist.
  if (m_card_system == nullptr || m_card_system->Entries().empty()) {
    Trace("MediaPlayCtrl::LoadFileList - the card has no file entry \n");
    InstallOrderedList();
    return 0;
  }
  std::unique_ptr<MediaDecoderInstance> reader = NewReader();
  auto* meta = dynamic_cast<KVCodecInstance*>(reader.get());
  // One reader serves every entry, because ReadHeaderOf closes it before each open. Entries
  // without a valid header are skipped.
  for (const DirFileEntry& entry : m_card_system->Entries()) {
    const std::string name = EntryName(entry);
    RecordingHeader header{};
    uint32_t size = 0;
    if (!ReadHeaderOf(reader.get(), meta, name, false, &header, &size)) {
      Trace("MediaPlayCtrl::LoadFileList - %s is not KV AVI format \n", name.c_str());
      continue;
    }
    // The slot and lock flags come from the directory entry and override what the header held.
    header.slot = entry.slot;
    header.lock_flags = entry.attr;
    // The directory's file_size is passed in as stored, without the MiB conversion used for PC
    // files.
    m_list.push_back(MakeFileInfo(header, name, entry.file_size));
  }
  if (reader != nullptr) reader->Close();
  InstallOrderedList();
  return static_cast<int32_t>(m_list.size());
}

}  // namespace trackette
