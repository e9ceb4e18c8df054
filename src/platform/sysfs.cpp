/*
 * Reads block-device facts from a sysfs tree under a given root, so either /sys or a copied tree
 * can be scanned. StackNumbers gathers the major:minor numbers of a disk, of its partitions and of
 * every device stacked on them, walking the holders folders depth first. A shared set of visited
 * names keeps each holder from being collected twice.
 */
#include "platform/sysfs.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

namespace trackette::sysfs {
namespace fs = std::filesystem;

std::string ReadValue(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  // Only the first line is read, with surrounding blanks and line ends removed. The result is
  // empty for a missing, unreadable or blank file.
  if (!in || !std::getline(in, line)) return {};
  const auto first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = line.find_last_not_of(" \t\r\n");
  return line.substr(first, last - first + 1);
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ParseDevNumber(const std::string& text, unsigned* major, unsigned* minor) {
  char tail = 0;
  // The extra %c makes trailing text fail the match: "8:1" gives 2 fields, while "8:1x" gives 3
  // and is refused.
  return std::sscanf(text.c_str(), "%u:%u%c", major, minor, &tail) == 2;
}

std::vector<std::string> PartitionsOf(const fs::path& root, const std::string& disk) {
  std::vector<std::string> parts;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(root / "block" / disk, ec)) {
    // Partition subfolders are told apart from other entries by their own partition file. A
    // missing disk folder sets ec and yields no entries.
    if (fs::exists(item.path() / "partition", ec)) parts.push_back(item.path().filename());
  }
  return parts;
}

namespace {

// The folder of a block device or partition by name, wherever sysfs keeps it.
fs::path DeviceFolder(const fs::path& root, const std::string& name) {
  std::error_code ec;
  // A name under class/block is preferred; otherwise the name is looked up directly under block.
  if (fs::exists(root / "class" / "block" / name, ec)) return root / "class" / "block" / name;
  return root / "block" / name;
}

void Collect(const fs::path& root, const fs::path& folder, std::set<std::string>& seen,
             std::vector<std::pair<unsigned, unsigned>>& out, int depth) {
  unsigned major = 0, minor = 0;
  if (ParseDevNumber(ReadValue(folder / "dev"), &major, &minor)) out.emplace_back(major, minor);
  // The folder's own number is recorded before the depth check, so a folder at depth 9 is counted
  // but its holders are not.
  if (depth > 8) return;  // stacks are shallow; a loop in a fake tree must not hang us
  std::error_code ec;
  for (const auto& holder : fs::directory_iterator(folder / "holders", ec)) {
    const std::string name = holder.path().filename();
    if (!seen.insert(name).second) continue;
    Collect(root, DeviceFolder(root, name), seen, out, depth + 1);
  }
}

}  // namespace

std::vector<std::pair<unsigned, unsigned>> StackNumbers(const fs::path& root,
                                                        const std::string& disk) {
  std::vector<std::pair<unsigned, unsigned>> out;
  // The disk is marked as seen from the start, so a holder that leads back to it is not collected
  // again.
  std::set<std::string> seen{disk};
  Collect(root, root / "block" / disk, seen, out, 0);
  for (const std::string& part : PartitionsOf(root, disk)) {
    seen.insert(part);
    Collect(root, root / "block" / disk / part, seen, out, 0);
  }
  return out;
}

}  // namespace trackette::sysfs
