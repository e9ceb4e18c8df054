// A sectioned key=value settings file in the usual profile format (Default_Folder.ini), read and
// written the same way by the desktop program and the command line. The file is opened for each
// access and never held open.
#pragma once

#include <filesystem>
#include <string>

namespace trackette {

class ProfileFile {
 public:
  explicit ProfileFile(std::filesystem::path path) : m_path(std::move(path)) {}

  const std::filesystem::path& Path() const { return m_path; }
  bool Exists() const;

  // The value of the key (blanks around it removed, at most 259 characters), or the default
  // when the file, the section or the key is absent. Section and key names ignore case.
  std::string Read(const std::string& section, const std::string& key,
                   const std::string& default_value) const;
  // Sets the key, adding the section and the key when missing and creating the file (and its
  // folder) when there is none. False when the file cannot be written.
  bool Write(const std::string& section, const std::string& key, const std::string& value) const;

 private:
  std::filesystem::path m_path;
};

// $XDG_CONFIG_HOME/trackette/Default_Folder.ini (~/.config when XDG_CONFIG_HOME is unset or not
// an absolute path).
std::filesystem::path DefaultSettingsPath();

// The settings file a program uses: the one named (by an option), or DefaultSettingsPath() when
// none is named.
std::filesystem::path SettingsFilePath(const std::filesystem::path& named);

}  // namespace trackette
