// Scratch space of the fuzz targets in memory (/dev/shm when there is one): the card image a
// file-based target rewrites for every input, a sparse file that costs the few KiB an input
// writes and no disk journal, and the folder the job target's backups go to.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace trackette::fuzz {

// /dev/shm when it can be written to, else the temporary folder.
inline std::filesystem::path ScratchRoot() {
  std::error_code ec;
  const std::filesystem::path shm = "/dev/shm";
  if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) return shm;
  return std::filesystem::temp_directory_path();
}

// The image's path for this process; the target removes it when the process ends.
inline const std::string& ScratchImagePath(const char* name) {
  static const std::string path =
      (ScratchRoot() / (std::string(name) + "-" + std::to_string(::getpid()) + ".img")).string();
  return path;
}

// A folder of this process for the files a target writes; the target removes it at the end.
inline std::filesystem::path ScratchFolder(const char* name) {
  return ScratchRoot() / (std::string(name) + "-" + std::to_string(::getpid()));
}

}  // namespace trackette::fuzz
