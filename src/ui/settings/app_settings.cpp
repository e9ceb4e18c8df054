/*
 * Maps the program's settings onto ProfileFile sections and keys. Start-up reads write the
 * defaults back and clean up bad values, two functions write the Enable switches, and the exit
 * writes store the window state. A failed write never stops the reading: it shows only in
 * write_failed or in the returned count.
 */
#include "ui/settings/app_settings.h"

#include <cstdlib>
#include <filesystem>

namespace trackette {
namespace {

// Reads an Enable key: absent takes the default (written back), "1" is on, anything else is
// off (written back as "0").
bool ReadSwitch(const ProfileFile& file, const char* section, bool default_value,
                bool (*store)(const ProfileFile&, bool), bool* write_failed) {
  // An empty stored value counts as absent, because "" is also the fallback passed to Read.
  const std::string v = file.Read(section, "Enable", "");
  if (v.empty()) {
    if (!store(file, default_value)) *write_failed = true;
    return default_value;
  }
  if (v == "1") return true;
  // Any other value, such as "yes" or "0", is stored again as "0", so the file holds only "0" or
  // "1" afterwards.
  if (!store(file, false)) *write_failed = true;
  return false;
}

}  // namespace

int32_t ParseMapService(const std::string& text) {
  if (text == "0") return 0;
  if (text == "2") return 2;
  // Every other text, "1", empty or "7", becomes 1.
  return 1;
}

StartSettings ReadStartSettings(const ProfileFile& file, bool map_default, bool gsensor_default) {
  StartSettings s;
  s.map_enabled = ReadSwitch(file, "GoogleMap", map_default, StoreMapEnabled, &s.write_failed);
  s.map_service = ParseMapService(file.Read("GoogleMap", "Select", ""));
  // strtol gives 0 for text with no leading digits, such as "abc"; "3x" gives 3.
  s.show_info = static_cast<int32_t>(
      std::strtol(file.Read("GoogleMap", "ShowInfo", "0").c_str(), nullptr, 10));
  s.gsensor_enabled =
      ReadSwitch(file, "GSensor", gsensor_default, StoreGSensorEnabled, &s.write_failed);
  s.folder_path = file.Read("FolderPath", "Path", "");
  std::error_code ec;
  // The error_code overload of exists reports an error instead of throwing; an error counts as not
  // existing, so the path is cleared.
  if (s.folder_path.empty() || !std::filesystem::exists(s.folder_path, ec)) {
    s.folder_path.clear();
    if (!file.Write("FolderPath", "Path", "")) s.write_failed = true;
  }
  return s;
}

std::string ReadLanguageText(const ProfileFile& file) {
  return file.Read("System", "LanguageID", "NULL");
}

bool StoreMapEnabled(const ProfileFile& file, bool enabled) {
  return file.Write("GoogleMap", "Enable", enabled ? "1" : "0");
}

bool StoreGSensorEnabled(const ProfileFile& file, bool enabled) {
  return file.Write("GSensor", "Enable", enabled ? "1" : "0");
}

int WriteExitSettings(const ProfileFile& file, const ExitSettings& settings) {
  int failed = 0;
  if (!StoreMapEnabled(file, settings.map_open)) ++failed;
  const int32_t service =
      settings.map_service >= 0 && settings.map_service <= 2 ? settings.map_service : 1;
  if (!file.Write("GoogleMap", "Select", std::to_string(service))) ++failed;
  if (!StoreGSensorEnabled(file, settings.chart_open)) ++failed;
  if (!file.Write("System", "LanguageID", std::to_string(settings.language))) ++failed;
  return failed;
}

}  // namespace trackette
