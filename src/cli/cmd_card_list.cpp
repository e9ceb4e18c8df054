// trackette-cli card list and card gpslog: the recordings of a card in directory order, with the
// header each one carries at its fixed places, and the segments of the card's GPS log.
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "card/kv_card_avi_codec.h"
#include "card/qdisk_file_io.h"
#include "card/qdisk_system.h"
#include "cli/card_cli.h"
#include "cli/json_output.h"
#include "common/date_time.h"
#include "engine/recording_list.h"
#include "format/recording_groups.h"
#include "platform/udisks2_device.h"

namespace trackette::cli {
namespace {

using nlohmann::json;

const char* InitErrorText(int code) {
  switch (code) {
    case QDiskSystem::kVolumeFailed:
      return "the drive cannot be opened";
    case QDiskSystem::kPhysicalFailed:
      return "the drive cannot be opened for reading and writing";
    case QDiskSystem::kAccessDenied:
      return DeviceAccessAdvice();
    case QDiskSystem::kNoMbr:
      return "no valid first sector";
    case QDiskSystem::kNoVbr:
      return "a boot sector is missing or of unknown type";
    case QDiskSystem::kNotKvDisk:
      return "not a recorder card";
    case QDiskSystem::kNoFileEntry:
      return "the card directory cannot be read";
    default:
      return "unknown failure";
  }
}

std::string DisplayName(const DirFileEntry& e) {
  return DottedName(std::string_view(e.name, sizeof(e.name)));
}

// Mounts the card of the chosen drive; prints why not and gives false when it cannot.
bool Mount(const CardArgs& args, QDiskSystem* disk, const DriveEntry** chosen) {
  const auto table = BuildCardTable(args);
  const DriveEntry* drive = ChooseCardDrive(*table, args);
  *chosen = drive;
  if (drive == nullptr) return false;
  const int code = disk->Init(drive->letter);
  if (code != 0) {
    if (args.json) {
      PrintJson(
          json({{"path", drive->path.string()}, {"error", InitErrorText(code)}, {"code", code}}),
          2);
    } else {
      std::fprintf(stderr, "card: %s: %s (%d)\n", drive->path.c_str(), InitErrorText(code), code);
    }
    return false;
  }
  // A listing is over long before the watcher's first look.
  disk->StopWatcher();
  return true;
}

struct ListedRecording {
  std::string name;
  RecordingHeader header{};
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t file_size = 0;
  int group = 0;            // the player's group number (from 1), as the jobs' --groups take it
  bool unreadable = false;  // the card reader failed on its header: the player cannot list it
};

// What a directory entry whose recording header could not be taken holds: a recording the card
// reader fails on, or something else (a free or deleted slot, the GPS log).
bool HoldsUnreadableRecording(QDiskSystem& disk, const DirFileEntry& e) {
  QDiskFileIO file(&disk);
  if (disk.OpenByName(EntryName(e), &file, 'r') != 0) return true;
  uint8_t tag[4] = {};
  const bool read = file.Read(tag, sizeof tag) == static_cast<int32_t>(sizeof tag);
  file.Close();
  return !read || std::memcmp(tag, "RIFF", 4) == 0;
}

// Numbers each listed recording with its group in the player's list: the list the player builds
// from these recordings (ordered by start time and gathered by key), grouped by the one rule the
// grid and the jobs use.
void NumberGroups(std::vector<ListedRecording>& recordings) {
  std::vector<KVFileInfo> list;
  list.reserve(recordings.size());
  for (const ListedRecording& r : recordings) {
    if (!r.unreadable) list.push_back(MakeFileInfo(r.header, r.name, r.file_size));
  }
  list = OrderRecordings(std::move(list));
  const std::vector<int> numbers = GroupNumbers(list);
  std::map<uint8_t, int> by_slot;
  for (size_t i = 0; i < list.size(); ++i)
    by_slot[list[i].slot] = numbers[i];
  for (ListedRecording& r : recordings) {
    if (const auto it = by_slot.find(r.header.slot); it != by_slot.end()) r.group = it->second;
  }
}

// Every directory entry whose header can be read, in directory order, with its slot and lock
// flags from the lock map.
std::vector<ListedRecording> ReadRecordings(QDiskSystem& disk, size_t* not_recordings) {
  std::vector<ListedRecording> out;
  *not_recordings = 0;
  KVCardAVICodec codec(&disk);
  for (const DirFileEntry& e : disk.Entries()) {
    uint32_t size = 0;
    uint8_t* bytes = nullptr;
    if (codec.Reader().Open(EntryName(e), false) == 0) bytes = codec.ReadHeader(&size);
    if (ClassifyHeader(bytes, bytes == nullptr ? 0 : size) != HeaderKind::kValid) {
      codec.FreeBuffer(bytes);
      codec.Reader().Close();
      if (HoldsUnreadableRecording(disk, e)) {
        ListedRecording r;
        r.name = DisplayName(e);
        r.header.slot = e.slot;
        r.header.lock_flags = e.attr;
        r.unreadable = true;
        out.push_back(r);
      } else {
        ++*not_recordings;
      }
      continue;
    }
    ListedRecording r;
    r.name = DisplayName(e);
    std::memcpy(&r.header, bytes, sizeof r.header);
    codec.FreeBuffer(bytes);
    codec.Reader().Close();
    r.header.slot = e.slot;
    r.header.lock_flags = e.attr;
    r.width = codec.Width();
    r.height = codec.Height();
    r.file_size = e.file_size;
    out.push_back(r);
  }
  NumberGroups(out);
  return out;
}

std::string LengthText(const RecordingHeader& h) {
  if (h.total_frames == 0 || h.fps == 0) return "-";
  const uint32_t seconds = h.total_frames / h.fps;
  char text[32];
  std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
  return text;
}

}  // namespace

int ListCardRecordings(const CardArgs& args) {
  QDiskSystem disk;
  const DriveEntry* drive = nullptr;
  if (!Mount(args, &disk, &drive)) return drive == nullptr ? 2 : 1;
  size_t not_recordings = 0;
  const std::vector<ListedRecording> recordings = ReadRecordings(disk, &not_recordings);

  if (args.json) {
    json out = json::array();
    for (const ListedRecording& r : recordings) {
      const RecordingHeader& h = r.header;
      if (r.unreadable) {
        out.push_back({{"name", r.name},
                       {"slot", h.slot},
                       {"state", "unreadable"},
                       {"lock", (h.lock_flags & kLockFlagsMask) != 0},
                       {"lock_flags", h.lock_flags}});
        continue;
      }
      out.push_back({{"name", r.name},
                     {"state", h.damaged != 0 ? "damaged" : "ok"},
                     {"slot", h.slot},
                     {"start", FormatStamp(h.start)},
                     {"fps", h.fps},
                     {"frames", h.total_frames},
                     {"width", r.width},
                     {"height", r.height},
                     {"resolution", h.resolution},
                     {"size_mib", h.size_mib},
                     {"lock", (h.lock_flags & kLockFlagsMask) != 0},
                     {"lock_flags", h.lock_flags},
                     {"damaged", h.damaged != 0},
                     {"group", r.group},
                     {"group_key", h.group_key}});
    }
    PrintJson(out, 2);
    return 0;
  }
  std::printf("%-12s  %4s  %-19s  %6s  %-10s  %7s  %-6s  %-7s  %5s  %s\n", "name", "slot", "start",
              "length", "resolution", "size", "lock", "damaged", "group", "key");
  size_t unreadable = 0;
  for (const ListedRecording& r : recordings) {
    const RecordingHeader& h = r.header;
    if (r.unreadable) {
      ++unreadable;
      std::printf("%-12s  %4u  %s\n", r.name.c_str(), unsigned{h.slot},
                  "unreadable: the card reader fails on its header");
      continue;
    }
    const std::string resolution = std::to_string(r.width) + "x" + std::to_string(r.height);
    const std::string size = std::to_string(h.size_mib) + " MiB";
    std::printf("%-12s  %4u  %-19s  %6s  %-10s  %7s  %-6s  %-7s  %5d  %u\n", r.name.c_str(),
                unsigned{h.slot}, FormatStamp(h.start).c_str(), LengthText(h).c_str(),
                resolution.c_str(), size.c_str(),
                (h.lock_flags & kLockFlagsMask) != 0 ? "locked" : "-",
                h.damaged != 0 ? "damaged" : "-", r.group, unsigned{h.group_key});
  }
  std::printf("%zu recordings (%zu unreadable), %zu other directory entries\n", recordings.size(),
              unreadable, not_recordings);
  return 0;
}

int ListCardGpsLog(const CardArgs& args) {
  QDiskSystem disk;
  const DriveEntry* drive = nullptr;
  if (!Mount(args, &disk, &drive)) return drive == nullptr ? 2 : 1;
  const std::vector<GPSLOG_LIST> segments = disk.ListGpsLog();
  if (args.json) {
    json out = json::array();
    for (const GPSLOG_LIST& s : segments)
      out.push_back({{"start", FormatStamp(s.stamp)},
                     {"offset", uint32_t{s.offset}},
                     {"count", uint32_t{s.count}}});
    PrintJson(out, 2);
    return 0;
  }
  if (segments.empty()) std::printf("no GPS log segments\n");
  for (const GPSLOG_LIST& s : segments)
    std::printf("%s  offset 0x%08X  %u fixes\n", FormatStamp(s.stamp).c_str(), uint32_t{s.offset},
                uint32_t{s.count});
  return 0;
}

}  // namespace trackette::cli
