// Mounts hostile card images: the boot sectors, the directory, the lock map and a GPS log header
// come from the input; mounting, opening every listed file and listing the GPS log must neither
// crash nor hang.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "card/qdisk_system.h"
#include "fuzz_scratch_image.h"
#include "platform/drive_table.h"

namespace {

void Put(int fd, uint64_t at, const uint8_t* data, size_t size) {
  if (size > 0 && ::pwrite(fd, data, size, static_cast<off_t>(at)) < 0) std::abort();
}

const std::string& ImagePath() {
  return trackette::fuzz::ScratchImagePath("trackette-card-fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trackette;
  static const bool table_set = [] {
    DriveScanOptions options;
    options.scan_devices = false;
    options.named = {ImagePath()};
    const int fd = ::open(ImagePath().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ::close(fd);
    std::atexit([] { ::unlink(ImagePath().c_str()); });
    SetCurrentDriveTable(std::make_shared<const DriveTable>(DriveTable::Scan(options)));
    return true;
  }();
  (void)table_set;

  const int fd = ::open(ImagePath().c_str(), O_RDWR | O_TRUNC);
  if (fd < 0) return 0;
  // Sector 0, the recorder boot sector, then directory + lock map at D, then the first 64 KiB of
  // whatever file cluster 3 holds.
  const size_t first = std::min<size_t>(size, 512);
  Put(fd, 0, data, first);
  const size_t second = std::min<size_t>(size - first, 512);
  Put(fd, 0x8000000, data + first, second);
  size_t used = first + second;
  uint8_t vbr[512] = {};
  std::memcpy(vbr, data + first, second);
  const uint64_t reserved = vbr[14] | (vbr[15] << 8);
  const uint64_t fat = vbr[36] | (vbr[37] << 8) | (vbr[38] << 16);
  const uint64_t d = 0x8000000 + (reserved + uint64_t{vbr[16]} * fat) * 512;
  const size_t dir = std::min<size_t>(size - used, 9216);
  if (d < (1ull << 36)) Put(fd, d, data + used, dir);
  used += dir;
  if (d < (1ull << 36)) Put(fd, d + 0x8000, data + used, size - used);
  if (::ftruncate(fd, static_cast<off_t>(std::max<uint64_t>(0x8000000 + 512, d + 0x30000))) != 0) {
    ::close(fd);
    return 0;
  }
  ::close(fd);

  QDiskSystem disk;
  disk.EnableWatcher(false);  // done long before the watcher's first look
  if (disk.Init('D') == 0) {
    for (const DirFileEntry& e : disk.Entries()) {
      QDiskFileIO file(&disk);
      if (file.Open(EntryName(e), "rb") != nullptr) {
        uint8_t buffer[700];
        file.Seek(510, 0);
        file.Read(buffer, sizeof buffer);
      }
    }
    disk.ListGpsLog();
  }
  return 0;
}
