// A FileIOInstance over one file lying as a contiguous extent on the raw card, read in whole
// sectors through a one-sector cache. It also carries the device operations with which the card
// file system reads the card itself.
#pragma once

#include <cstdint>
#include <filesystem>

#include "card/card_layout.h"
#include "card/raw_device.h"
#include "format/file_io.h"

namespace trackette {

class QDiskSystem;

class QDiskFileIO : public FileIOInstance {
 public:
  // Files opened by name resolve through the card file system `system`, which must outlive them.
  explicit QDiskFileIO(QDiskSystem* system = nullptr) : m_system(system) {}
  ~QDiskFileIO() override;
  QDiskFileIO(const QDiskFileIO&) = delete;
  QDiskFileIO& operator=(const QDiskFileIO&) = delete;

  // Opens the card file `path` (its card name; the first 8 characters count) for reading ("r...")
  // or writing ("w..."). Returns this object as the handle, or null.
  void* Open(const std::filesystem::path& path, const char* mode) override;
  int32_t Read(void* buffer, int32_t count) override;
  // Writes at base + position, whole sectors on the device; count, or -1 past the file's size.
  int32_t Write(const void* buffer, int32_t count) override;
  // whence 2 returns the size without moving; any other whence sets the position to offset.
  int32_t Seek(int32_t offset, int whence) override;
  int32_t Position(int which) override;
  // Closes the handle and has the card file system forget this file.
  int Close() override;
  int IsOpen() override;
  int32_t Tell() override;
  int Error() override { return LastError(); }
  int Eof() override { return 0; }
  int LastError() const { return m_device.LastError(); }

  // Device operations.
  bool OpenDevice(int number, bool write);
  bool OpenVolume(char letter, bool write);
  bool OpenFile(const std::filesystem::path& path, bool write);
  bool ReadDevice(void* buffer, uint32_t count);
  bool WriteDevice(const void* buffer, uint32_t count);
  bool SetDevicePointer64(int64_t address, int method, uint64_t* new_position);
  void CloseDevice();
  bool DeviceSize(uint64_t* size) { return m_device.Size(size); }

  // Sets the file's extent on the device and rewinds it.
  void SetExtent(uint64_t base, uint32_t size);
  uint64_t Base() const { return m_base; }
  uint32_t Size() const { return m_size; }
  void SetDiskSystem(QDiskSystem* system) { m_system = system; }

 private:
  bool ReadSectors(uint64_t address, void* buffer, uint32_t count);

  QDiskSystem* m_system = nullptr;
  RawDevice m_device;
  uint64_t m_base = 0;
  uint64_t m_position = 0;
  uint32_t m_size = 0;
  uint8_t m_cache[kSectorSize] = {};
  uint64_t m_cache_address = ~uint64_t{0};
};

}  // namespace trackette
