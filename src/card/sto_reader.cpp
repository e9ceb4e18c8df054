/*
 * Forwards CStoReader's device calls to one RawDevice and adds byte-address helpers that seek and
 * then transfer, tracing write and seek failures. CDiskSystem's static checks classify a boot
 * sector by its signature and file-system type text. ReadSecondBootSector reads the second boot
 * sector only after the first sector's signature checks out.
 */
#include "card/sto_reader.h"

#include <cstring>

#include "common/byte_order.h"
#include "common/trace.h"

namespace trackette {

CStoReader::~CStoReader() {
  CloseDevice();
}

bool CStoReader::OpenDevice(int number, bool write) {
  return m_device.OpenDrive(number, write);
}

bool CStoReader::OpenVolume(char letter, bool write) {
  return m_device.OpenVolume(letter, write);
}

bool CStoReader::OpenFile(const std::filesystem::path& path, bool write) {
  return m_device.OpenPath(path, write);
}

bool CStoReader::ReadDevice(void* buffer, uint32_t count) {
  return m_device.Read(buffer, count);
}

bool CStoReader::WriteDevice(const void* buffer, uint32_t count) {
  if (!m_device.IsOpen()) {
    Trace("m_hDevice == INVALID_HANDLE_VALUE\n");
    return false;
  }
  if (!m_device.Write(buffer, count)) {
    Trace("WriteDevice GetLastError= %x\n", m_device.LastError());
    return false;
  }
  return true;
}

// The address is checked against the device size before rounding, then rounded down to a whole
// sector; with a 512-byte kSectorSize, 1000 becomes 512. The device size is queried on every call.
bool CStoReader::SetDevicePointer64(int64_t address, int method, uint64_t* new_position) {
  uint64_t disk_size = 0;
  if (!m_device.Size(&disk_size)) return false;
  if (address < 0 || static_cast<uint64_t>(address) > disk_size) return false;
  if (address % kSectorSize != 0) {
    address -= address % kSectorSize;
    Trace("repair address = %llx\n", static_cast<unsigned long long>(address));
  }
  if (!m_device.Seek(address, method, new_position)) {
    Trace("address = %llx error=%x\n", static_cast<unsigned long long>(address),
          m_device.LastError());
    return false;
  }
  return true;
}

void CStoReader::CloseDevice() {
  m_device.Close();
}

bool CStoReader::ReadAt(uint64_t address, void* buffer, uint32_t count) {
  return SetDevicePointer64(static_cast<int64_t>(address), 0, nullptr) && ReadDevice(buffer, count);
}

bool CStoReader::WriteAt(uint64_t address, const void* buffer, uint32_t count) {
  return SetDevicePointer64(static_cast<int64_t>(address), 0, nullptr) &&
         WriteDevice(buffer, count);
}

// Positions first, so a misaligned address is rounded down before the zeroing starts.
bool CStoReader::ZeroAt(uint64_t address, uint64_t count) {
  if (!SetDevicePointer64(static_cast<int64_t>(address), 0, nullptr)) return false;
  if (!m_device.WriteZeros(count)) {
    Trace("WriteDevice GetLastError= %x\n", m_device.LastError());
    return false;
  }
  return true;
}

namespace {

bool TypeAt(const uint8_t* sector, int offset, const char* text) {
  return std::memcmp(sector + offset, text, 5) == 0;
}

}  // namespace

// The signature is tested first, so an unsigned sector gives 0 whatever its type text. FAT12 and
// FAT16 are read at the FAT16 type offset, and the FAT32-style names at the FAT32 one.
int CDiskSystem::BootSectorKind(const uint8_t* sector) {
  if (!HasBootSignature(sector)) return 0;
  if (TypeAt(sector, boot::kFat16Type, "FAT12")) return 1;
  if (TypeAt(sector, boot::kFat16Type, "FAT16")) return 2;
  if (TypeAt(sector, boot::kFat32Type, "FAT32") || TypeAt(sector, boot::kFat32Type, "KVFS ") ||
      TypeAt(sector, boot::kFat32Type, "KVFAT"))
    return 3;
  return 0;
}

int CDiskSystem::IsKnownBootSector(const uint8_t* sector) {
  return BootSectorKind(sector) != 0 ? 1 : 0;
}

// A failure leaves the device closed, so callers must reopen it before further reads.
int CDiskSystem::ReadSecondBootSector(const uint8_t* mbr, uint32_t* first_sector, uint8_t* sector) {
  if (!HasBootSignature(mbr)) {
    CloseDevice();
    return 0;
  }
  *first_sector = LoadLE32(mbr + 454);
  if (!ReadAt(VBR_START_ADDR, sector, kSectorSize)) {
    CloseDevice();
    return 0;
  }
  return 1;
}

}  // namespace trackette
