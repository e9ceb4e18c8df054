/*
 * Holds one card operation's access to a card. Open runs the size check, opens the physical drive
 * through the injected opener, takes the write guard when writing and can dismount the volume.
 * LocateSettings then checks for the recorder layout (the labelled PC volume and a recorder boot
 * sector at 128 MiB) and works out the settings sector's byte address, which ReadSettings and
 * WriteSettings need. Close, also run by the destructor, gives everything back and clears that
 * address, so the settings must be located again after each Open.
 */
#include "devtools/card_session.h"

#include <cstring>

#include "card/card_layout.h"
#include "common/byte_order.h"
#include "common/trace.h"
#include "devtools/card_format.h"
#include "devtools/password_digest.h"
#include "platform/block_device.h"
#include "platform/drive_table.h"

namespace trackette {

WipedSettings::~WipedSettings() {
  WipeSecret(&sector, sizeof sector);
}

int CardSession::Open(char letter, bool write, bool dismount) {
  // Releases whatever an earlier Open still holds, so one session can be opened again.
  Close();
  int drive = -1, partition = 0, error = 0;
  if (!QueryCardDrive(letter, &drive, &partition, &m_total_sectors, true, &error)) {
    if (error == card_result::kCardTooSmall) return card_result::kCardTooSmall;
    // The volume could not be opened: say so when the reason is a want of rights.
    const auto table = CurrentDriveTable();
    const DriveEntry* entry = table->ByLetter(letter);
    int open_error = 0;
    if (entry != nullptr && !OpenDrive(*entry, false, &open_error).Valid() &&
        IsAccessDenied(open_error))
      return card_result::kAccessDenied;
    return card_result::kFailed;
  }
  error = 0;
  m_device = m_opener(drive, write, &error);
  if (!m_device) {
    Trace("CDiskSystem - open of drive %d failed, error=%x\n", drive, error);
    return IsAccessDenied(error) ? card_result::kAccessDenied : card_result::kFailed;
  }
  // The guard is taken only after the drive is open; on a refusal the drive is closed again and
  // the guard's own code is returned unchanged.
  if (write) {
    const int refused = m_guard.ForWrite(letter, false);
    if (refused != 0) {
      m_device.reset();
      return refused;
    }
  }
  if (dismount) {
    const auto table = CurrentDriveTable();
    const DriveEntry* entry = table->ByLetter(letter);
    // m_volume stays open until Close; failures on this path leave the drive and guard held until
    // the destructor's Close.
    if (entry == nullptr || !m_volume.OpenVolume(letter, false)) return card_result::kFailed;
    // Writing under a mounted file system would corrupt both; give up when it stays mounted.
    if (!DismountDrive(*table, *entry, &error)) {
      Trace("CDiskSystem - dismount of %s failed, error=%x\n", entry->path.c_str(), error);
      return card_result::kFailed;
    }
  }
  return card_result::kOk;
}

bool CardSession::HasRecorderPcVolume(bool* read_failed) {
  *read_failed = false;
  uint8_t sector[kSectorSize];
  if (!m_device->ReadAt(0, sector, kSectorSize)) {
    *read_failed = true;
    return false;
  }
  if (!HasBootSignature(sector)) return false;
  // When sector 0's 32-bit total sector count is zero, the second sector is taken as the boot
  // sector; it must carry the signature too, and its label decides.
  if (LoadLE32(sector + boot::kTotalSectors32) == 0) {
    if (!m_device->ReadAt(kSectorSize, sector, kSectorSize)) {
      *read_failed = true;
      return false;
    }
    if (!HasBootSignature(sector)) return false;
  }
  // The label lies at byte 71 in a FAT32-style boot sector and at byte 43 otherwise.
  const bool fat32 = std::memcmp(sector + boot::kFat32Type, "FAT32", 5) == 0 &&
                     std::memcmp(sector + boot::kFat16Type, "FAT1", 4) != 0;
  return std::memcmp(sector + (fat32 ? boot::kFat32Label : boot::kFat16Label), "KVFS", 4) == 0;
}

bool CardSession::LocateSettings() {
  m_settings_address = 0;
  bool read_failed = false;
  if (!HasRecorderPcVolume(&read_failed)) {
    if (!read_failed) Trace("CDiskSystem - not a recorder card (PC volume label)\n");
    return false;
  }
  uint8_t sector[kSectorSize];
  if (!m_device->ReadAt(VBR_START_ADDR, sector, kSectorSize)) return false;
  // Without a recorder boot sector at 128 MiB that place holds PC data: leave the card alone.
  if (!CDiskSystem::IsKnownBootSector(sector)) {
    Trace("CDiskSystem - not a recorder card (no boot sector at 128 MiB)\n");
    return false;
  }
  // With create false nothing is written; 0 marks failure, just as 0 in m_settings_address means
  // no settings have been located.
  const uint64_t offset = CreateRecordingFiles(*m_device, m_total_sectors, false);
  if (offset == 0) return false;
  m_settings_address = VBR_START_ADDR + offset + kSettingsSectorOffset;
  return true;
}

bool CardSession::ReadSettings(SettingsSector* sector) {
  // An address of 0 means LocateSettings has not succeeded since the last Open or Close.
  if (m_settings_address == 0) return false;
  return m_device->ReadAt(m_settings_address, sector, sizeof *sector);
}

bool CardSession::WriteSettings(const SettingsSector& sector) {
  if (m_settings_address == 0) return false;
  return m_device->WriteAt(m_settings_address, &sector, sizeof sector);
}

void CardSession::Close() {
  // The guard is released last, after the volume and drive are closed.
  m_volume.CloseDevice();
  m_device.reset();
  m_settings_address = 0;
  m_guard.Release();
}

}  // namespace trackette
