// Raw sector reader and writer of the card for the tool box and the background jobs, and the
// disk-system object that recognises boot sectors and hosts the card operations.
#pragma once

#include <cstdint>
#include <filesystem>

#include "card/card_layout.h"
#include "card/raw_device.h"

namespace trackette {

class CStoReader {
 public:
  CStoReader() = default;
  virtual ~CStoReader();
  CStoReader(const CStoReader&) = delete;
  CStoReader& operator=(const CStoReader&) = delete;

  bool OpenDevice(int number, bool write);
  bool OpenVolume(char letter, bool write);
  bool OpenFile(const std::filesystem::path& path, bool write);
  bool ReadDevice(void* buffer, uint32_t count);
  bool WriteDevice(const void* buffer, uint32_t count);
  // Fails for an address outside the disk; rounds the address down to a whole sector.
  bool SetDevicePointer64(int64_t address, int method, uint64_t* new_position);
  void CloseDevice();
  bool IsOpen() const { return m_device.IsOpen(); }
  bool DiskSize(uint64_t* size) { return m_device.Size(size); }
  int LastError() const { return m_device.LastError(); }

  // Positions at a byte address and reads or writes there. Virtual so that tests can put a device
  // that fails at a chosen sector in place of the card.
  virtual bool ReadAt(uint64_t address, void* buffer, uint32_t count);
  virtual bool WriteAt(uint64_t address, const void* buffer, uint32_t count);
  // Zeroes count bytes at a byte address (whole sectors).
  bool ZeroAt(uint64_t address, uint64_t count);

 private:
  RawDevice m_device;
};

class CDiskSystem : public CStoReader {
 public:
  // 1 when the sector is signed and names FAT12/FAT16 at byte 54 or FAT32/"KVFS "/KVFAT at 82.
  static int IsKnownBootSector(const uint8_t* sector);
  // 0 unknown or unsigned, 1 FAT12, 2 FAT16, 3 FAT32-style.
  static int BootSectorKind(const uint8_t* sector);
  // With a signed MBR: the first partition's starting sector into *first_sector and the sector at
  // 128 MiB into `sector`. 1 on success; 0 (closing the device) otherwise.
  int ReadSecondBootSector(const uint8_t* mbr, uint32_t* first_sector, uint8_t* sector);
};

}  // namespace trackette
