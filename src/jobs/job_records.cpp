/*
 * Converts between the program's UTF-8 strings and the fixed, zero-terminated fields of a
 * JobRecord, and copies list entries into identities. MakeJobRecord and JobPathFits both go
 * through ToUtf16 with the field size less one as the limit, so a path that JobPathFits accepts is
 * stored whole and still ends in a zero. JobOutputPath reverses the conversion by rejoining
 * surrogate pairs before encoding UTF-8. ListedIdentities and IdentitiesOfRecords keep each chosen
 * recording's slot, path and start stamp, so a card job can later match them against the directory
 * it reads.
 */
#include "jobs/job_records.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace trackette {

namespace {

// UTF-8 to UTF-16 units, at most `room` of them.
std::u16string ToUtf16(const std::string& text, size_t room) {
  // The lead byte picks the length: 0xF0 and up four bytes, 0xE0 three, 0xC0 two, each only when
  // that many bytes remain; otherwise the byte stands as its own code point.
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0 && i + 3 < text.size()) {
      cp = ((c & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) |
           (text[i + 3] & 0x3Fu);
      n = 4;
    } else if (c >= 0xE0 && i + 2 < text.size()) {
      cp = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
      n = 3;
    } else if (c >= 0xC0 && i + 1 < text.size()) {
      cp = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
      n = 2;
    }
    i += n;
    // Example: U+1F600 becomes 0xF600 after the subtraction, giving 0xD800 + 0x3D = 0xD83D and
    // 0xDC00 + 0x200 = 0xDE00; output stops before a pair would exceed `room`, so a pair is never
    // split.
    if (cp >= 0x10000) {
      if (out.size() + 2 > room) break;
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      if (out.size() + 1 > room) break;
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

void AppendUtf8(std::string* out, uint32_t cp) {
  // Example: U+00E9 is below 0x800, so it becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

JobRecord MakeJobRecord(const RecordingGroup& group, const std::string& output_path,
                        const std::string& title) {
  JobRecord r;
  // Zeroing first makes `reserved` zero and leaves a zero after the copied text, since at most 253
  // path units and 99 title bytes are copied.
  std::memset(&r, 0, sizeof r);
  r.ordinal = group.slot;
  r.first = group.first;
  r.count = group.count;
  const std::u16string path = ToUtf16(output_path, std::size(r.output_path) - 1);
  std::memcpy(r.output_path, path.data(), path.size() * sizeof(char16_t));
  // The title is cut by bytes, not by characters.
  std::memcpy(r.title, title.data(), std::min(title.size(), sizeof r.title - 1));
  return r;
}

std::vector<RecordingIdentity> ListedIdentities(const std::vector<KVFileInfo>& list, int32_t first,
                                                int32_t count) {
  std::vector<RecordingIdentity> out;
  // Stops at `first + count` or at the list's end, whichever comes first; a negative `first`
  // yields nothing. Example: a list of 5 with first 3 and count 4 gives positions 3 and 4.
  for (int32_t i = first; i >= 0 && i < first + count && i < static_cast<int32_t>(list.size());
       ++i) {
    const KVFileInfo& e = list[static_cast<size_t>(i)];
    RecordingIdentity id;
    id.slot = e.slot;
    id.name = e.path;
    std::copy(std::begin(e.start), std::end(e.start), id.start.begin());
    out.push_back(std::move(id));
  }
  return out;
}

JobIdentities IdentitiesOfRecords(const std::vector<KVFileInfo>& list,
                                  const std::vector<JobRecord>& records) {
  JobIdentities out;
  // There is one inner vector per record, in record order, and it is empty when the record names
  // no listed position.
  for (const JobRecord& r : records)
    out.push_back(ListedIdentities(list, r.first, r.count));
  return out;
}

bool JobPathFits(const std::string& path) {
  const size_t room = std::size(JobRecord{}.output_path) - 1;
  // Converts with room for one unit more than the field holds, so a longer result shows that the
  // path would be cut; a 254-unit path gives 254 > 253 and returns false.
  return ToUtf16(path, room + 1).size() <= room;
}

std::string JobOutputPath(const JobRecord& record) {
  std::string out;
  const size_t n = std::size(record.output_path);
  for (size_t i = 0; i < n && record.output_path[i] != 0; ++i) {
    uint32_t cp = record.output_path[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && record.output_path[i + 1] >= 0xDC00 &&
        record.output_path[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (record.output_path[i + 1] - 0xDC00u);
      ++i;
    }
    AppendUtf8(&out, cp);
  }
  return out;
}

std::string JobTitle(const JobRecord& record) {
  // strnlen stops at the field's 100 bytes even when the field has no terminator.
  return std::string(record.title, strnlen(record.title, sizeof record.title));
}

}  // namespace trackette
