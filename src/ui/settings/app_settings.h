// The settings the program keeps between runs in Default_Folder.ini: what is read at start (with
// the defaults written back), the guarded writes of the window switches, what is written at exit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/profile_file.h"

namespace trackette {

struct StartSettings {
  bool map_enabled = false;
  int32_t map_service = 1;  // 0, 1 or 2
  int32_t show_info = 0;    // first value of the GPS-panel flag
  bool gsensor_enabled = false;
  std::string folder_path;    // empty: no backup folder
  bool write_failed = false;  // a default could not be written back
};

// Reads the keys in their start-up order. An absent Enable key takes the default and writes it
// back; "1" switches on without a write; anything else switches off and writes "0". A folder
// path naming nothing that exists is cleared and the empty value written back.
StartSettings ReadStartSettings(const ProfileFile& file, bool map_default, bool gsensor_default);

// The stored LanguageID text, "NULL" when absent.
std::string ReadLanguageText(const ProfileFile& file);

bool StoreMapEnabled(const ProfileFile& file, bool enabled);
bool StoreGSensorEnabled(const ProfileFile& file, bool enabled);

struct ExitSettings {
  bool map_open = false;
  int32_t map_service = 1;
  bool chart_open = false;
  uint16_t language = 1033;
};

// Writes the window switches and the language in their exit order; every write is tried. Returns
// how many writes failed.
int WriteExitSettings(const ProfileFile& file, const ExitSettings& settings);

// "0", "1" or "2" are services; any other text reads as 1.
int32_t ParseMapService(const std::string& text);

}  // namespace trackette
