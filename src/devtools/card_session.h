// One tool-box operation's hold on a card: the size check, the physical drive, the dismounted
// volume, and the place of the settings sector on a card in the recorder's layout.
#pragma once

#include <cstdint>
#include <memory>

#include "card/card_write_guard.h"
#include "card/sto_reader.h"
#include "devtools/card_tools.h"
#include "devtools/settings_sector.h"

namespace trackette {

class CardSession {
 public:
  explicit CardSession(const CardTools::DeviceOpener& opener) : m_opener(opener) {}
  ~CardSession() { Close(); }
  CardSession(const CardSession&) = delete;
  CardSession& operator=(const CardSession&) = delete;

  // The size check (cards above 2 GiB only), the physical drive for reading or reading and
  // writing, and with `dismount` the volume dismounted. For writing, the card write guard is held
  // until Close. 0, or −8 (2 GiB or less), −13 (no permission to open the drive), −20 or −21 (the
  // guard refused the drive) or −1.
  int Open(char letter, bool write, bool dismount);

  // True when the PC volume at sector 0 is labelled for the recorder ("KVFS"). *read_failed is
  // set when a sector could not be read.
  bool HasRecorderPcVolume(bool* read_failed);

  // Finds the settings sector: the PC volume labelled for the recorder, a recorder boot sector at
  // 128 MiB and the data region D behind it. False for any other card or a failed read.
  bool LocateSettings();
  bool ReadSettings(SettingsSector* sector);
  bool WriteSettings(const SettingsSector& sector);

  CStoReader& Device() { return *m_device; }
  uint64_t TotalSectors() const { return m_total_sectors; }
  // Flushes and closes the drive and the volume.
  void Close();

 private:
  const CardTools::DeviceOpener& m_opener;
  std::unique_ptr<CStoReader> m_device;
  CardWriteGuard m_guard;
  CStoReader m_volume;
  uint64_t m_total_sectors = 0;
  uint64_t m_settings_address = 0;
};

// A settings sector that is wiped when it goes out of scope (it holds the password digest).
struct WipedSettings {
  SettingsSector sector{};
  WipedSettings() = default;
  ~WipedSettings();
  WipedSettings(const WipedSettings&) = delete;
  WipedSettings& operator=(const WipedSettings&) = delete;
};

}  // namespace trackette
