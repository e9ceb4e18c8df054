// Small readers of the sysfs block-device tree, rooted where the caller says.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace trackette::sysfs {

// The file's first line without surrounding blanks; empty when it cannot be read.
std::string ReadValue(const std::filesystem::path& path);

// The whole text of a file (a proc or sysfs file, the mount table); empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// Parses "major:minor".
bool ParseDevNumber(const std::string& text, unsigned* major, unsigned* minor);

// Names of the partitions of a disk ("sdb1", ...).
std::vector<std::string> PartitionsOf(const std::filesystem::path& root, const std::string& disk);

// The device numbers of a disk, its partitions and, recursively, every device stacked on them
// (device-mapper, md). These are the numbers under which anything on the disk is mounted.
std::vector<std::pair<unsigned, unsigned>> StackNumbers(const std::filesystem::path& root,
                                                        const std::string& disk);

}  // namespace trackette::sysfs
