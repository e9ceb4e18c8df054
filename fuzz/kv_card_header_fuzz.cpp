// Reads hostile card recordings: a card with one directory entry whose file size, AVI header
// sector, index header sector, metadata block heads and movie data come from the input. Reading
// the recording header and the metadata blocks without parsing, then (for a file of 1 MiB)
// opening with parsing and reading frames, sound and user data, must neither crash nor hang nor
// allocate without bound.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "card/kv_card_avi_codec.h"
#include "card/qdisk_system.h"
#include "common/byte_order.h"
#include "fuzz_scratch_image.h"
#include "platform/drive_table.h"

namespace {

using namespace trackette;

constexpr uint64_t kDataRegion = 0x8000000 + 64 * 512;  // reserved 64 sectors, no FAT sectors
constexpr uint64_t kFile = kDataRegion + 0x8000;        // cluster 3
constexpr uint64_t kImageSize = kFile + 0x8000000 + 0x100000;
constexpr uint32_t kSmallFileSize = 1 << 20;

const std::string& ImagePath() {
  return trackette::fuzz::ScratchImagePath("trackette-card-header-fuzz");
}

void Put(int fd, uint64_t at, const void* data, size_t size) {
  if (size > 0 && ::pwrite(fd, data, size, static_cast<off_t>(at)) < 0) std::abort();
}

// The card around the recording: boot sectors and a directory entry for PICT0001AVI.
void WriteCard(int fd, uint32_t file_size) {
  uint8_t pc[512] = {};
  StoreLE16(pc + 11, 512);
  StoreLE32(pc + 32, 245760);
  std::memcpy(pc + 43, "KVFSFATDISK", 11);
  std::memcpy(pc + 54, "FAT16   ", 8);
  pc[510] = 0x55;
  pc[511] = 0xAA;
  Put(fd, 0, pc, sizeof pc);
  uint8_t vbr[512] = {};
  StoreLE16(vbr + 11, 512);
  vbr[13] = 64;
  StoreLE16(vbr + 14, 64);
  vbr[16] = 1;
  std::memcpy(vbr + 82, "KVFS    ", 8);
  vbr[510] = 0x55;
  vbr[511] = 0xAA;
  Put(fd, 0x8000000, vbr, sizeof vbr);
  uint8_t entry[32] = {};
  std::memcpy(entry, "PICT0001AVI", 11);
  entry[11] = 0x20;
  StoreLE16(entry + 26, 3);
  StoreLE32(entry + 28, file_size);
  Put(fd, kDataRegion, entry, sizeof entry);
}

// Takes up to n bytes off the front of the input.
struct Input {
  const uint8_t* data;
  size_t size;
  std::vector<uint8_t> Take(size_t n) {
    n = std::min(n, size);
    std::vector<uint8_t> out(data, data + n);
    data += n;
    size -= n;
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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

  Input in{data, size};
  std::vector<uint8_t> header = in.Take(512);
  header.resize(512, 0);
  const std::vector<uint8_t> size_bytes = in.Take(1);
  // Mostly a file of 1 MiB, so that a reader walking movie data of zeros (8 bytes a step) is
  // done quickly; sometimes the real size, whose metadata blocks at the end of the file are read
  // without the walk; sometimes a size past the preallocated file.
  const uint8_t size_choice = size_bytes.empty() ? 0 : size_bytes[0];
  const bool small_file = size_choice < 0xC0;
  const uint32_t file_size = small_file           ? kSmallFileSize
                             : size_choice < 0xF0 ? 0x8000000
                                                  : static_cast<uint32_t>(size_choice) << 20;
  const std::vector<uint8_t> index = in.Take(1024);
  const std::vector<uint8_t> iq = in.Take(16);
  const std::vector<uint8_t> gs = in.Take(16);
  const std::vector<uint8_t> gps = in.Take(16);
  const std::vector<uint8_t> movie = in.Take(in.size);

  const int fd = ::open(ImagePath().c_str(), O_RDWR | O_TRUNC);
  if (fd < 0) return 0;
  WriteCard(fd, file_size);
  Put(fd, kFile, header.data(), header.size());
  const uint64_t index_at = uint64_t{LoadLE32(header.data() + 504)} + 500;
  if (index_at < 0x8000000) Put(fd, kFile + index_at, index.data(), index.size());
  Put(fd, kFile + 0x7FE8000, iq.data(), iq.size());
  Put(fd, kFile + 0x7FF0000, gs.data(), gs.size());
  Put(fd, kFile + 0x7FF8000, gps.data(), gps.size());
  Put(fd, kFile + 512, movie.data(), movie.size());
  if (::ftruncate(fd, static_cast<off_t>(kImageSize)) != 0) {
    ::close(fd);
    return 0;
  }
  ::close(fd);

  QDiskSystem disk;
  disk.EnableWatcher(false);  // done long before the watcher's first look
  if (disk.Init('D') != 0) return 0;
  KVCardAVICodec codec(&disk);
  uint32_t n = 0;
  if (codec.Reader().Open("PICT0001", false) == 0) {
    codec.FreeBuffer(codec.ReadHeader(&n));
    codec.FreeBuffer(codec.ReadGps(&n));
    GSensorHeader gs_header;
    codec.FreeBuffer(codec.ReadGSensor(&n, &gs_header));
    IqHeader iq_header;
    codec.FreeBuffer(codec.ReadIq(&n, &iq_header));
  }
  if (small_file && codec.Reader().Open("PICT0001", true) == 0) {
    VideoChunkDesc* video = nullptr;
    for (int i = 0; i < 64 && codec.ReadVideo(&video, 0) == 0; ++i) {
    }
    codec.FreeVideo(video);
    AudioChunkDesc* audio = nullptr;
    for (int i = 0; i < 16 && codec.ReadAudio(&audio) == 0; ++i) {
    }
    codec.FreeAudio(audio);
    std::vector<UserDataIndexEntry> user_index;
    std::vector<uint8_t> user_data;
    codec.ReadUserData(&user_index, &user_data);
    codec.FreeBuffer(codec.ReadHeader(&n));
  }
  return 0;
}
