#include "engine/recording_list.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <system_error>
#include <utility>

#include "common/date_time.h"
#include "format/recording_order.h"

namespace trackette {

HeaderKind ClassifyHeader(const uint8_t* header, uint32_t size) {
  if (header == nullptr || size == 0) return HeaderKind::kMissing;
  if (size < sizeof(RecordingHeader)) return HeaderKind::kOld;
  return HeaderKind::kValid;
}

uint16_t GroupKey(const KVFileInfoHead& info) {
  return static_cast<uint16_t>(info.group_key | (info.group_key_high << 8));
}

KVFileInfo MakeFileInfo(const RecordingHeader& header, const std::string& path,
                        uint32_t file_size) {
  KVFileInfo info;
  CopyHeaderToFileInfo(header, &info);
  info.path = path;
  info.file_size = file_size;
  info.reserved = 0;
  return info;
}

std::vector<KVFileInfo> OrderRecordings(std::vector<KVFileInfo> entries) {
  OrderByTimeThenGroup(
      entries, [](const KVFileInfo& e) { return e.start; },
      [](const KVFileInfo& e) { return GroupKey(e); });
  return entries;
}

namespace {

bool HasAviExtension(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".avi";
}

}  // namespace

std::vector<FoundFile> ListAviFiles(const std::filesystem::path& folder) {
  std::vector<FoundFile> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::filesystem::directory_entry& entry = *it;
    std::error_code e2;
    if (entry.is_directory(e2) || !HasAviExtension(entry.path())) continue;
    const uint64_t size = entry.file_size(e2);
    out.push_back({entry.path(), e2 ? 0 : size, 0});
  }
  std::sort(out.begin(), out.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
  return out;
}

std::vector<FoundFile> CollectDroppedFiles(const std::vector<std::filesystem::path>& paths) {
  std::vector<FoundFile> out;
  for (const auto& path : paths) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(st)) continue;
    const uint64_t size = std::filesystem::file_size(path, ec);
    FoundFile f{path, ec ? 0 : size, 0};
    if ((st.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
      f.lock_flags = kDroppedReadOnlyFlags;
    }
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace trackette
