/*
 * Reads and writes single keys in an INI-style text file by loading all of its lines, finding a
 * [section] header and then key=value lines. A write rewrites the whole file. Names compare
 * without regard to ASCII case, values are trimmed, and lines before the first header belong to no
 * section. Write saves through a .tmp file that is renamed over the target, and it ends every line
 * with CRLF.
 */
#include "platform/profile_file.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace trackette {
namespace {

// Read cuts every result to kValueBuffer - 1 = 259 characters, including a default value.
constexpr size_t kValueBuffer = 260;

std::string Trim(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
    ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
    --e;
  return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
  // Compares byte by byte through std::tolower, so only single-byte letters match across case.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool ReadLines(const std::filesystem::path& path, std::vector<std::string>* lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // Stripping a trailing carriage return lets files with CRLF endings parse the same as LF ones.
    // False comes only when the file cannot be opened.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
  }
  return true;
}

// "[name]" gives the section name; anything else gives false.
bool SectionName(const std::string& line, std::string* name) {
  const std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  // Text after the closing bracket is ignored, so "[ Audio ] x" names Audio.
  const size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = Trim(t.substr(1, close - 1));
  return true;
}

bool KeyValue(const std::string& line, std::string* key, std::string* value) {
  // Splitting at the first '=' lets values contain '='. A line with an empty key is not taken as a
  // key line.
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(line.substr(0, eq));
  *value = Trim(line.substr(eq + 1));
  return !key->empty();
}

}  // namespace

bool ProfileFile::Exists() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(m_path, ec);
}

std::string ProfileFile::Read(const std::string& section, const std::string& key,
                              const std::string& default_value) const {
  std::vector<std::string> lines;
  std::string result = default_value;
  if (ReadLines(m_path, &lines)) {
    bool in_section = false;
    for (const std::string& line : lines) {
      std::string name;
      if (SectionName(line, &name)) {
        in_section = SameName(name, section);
        continue;
      }
      std::string k;
      std::string v;
      // The first matching key wins. A later section of the same name is searched too, because
      // in_section is set again at each header.
      if (in_section && KeyValue(line, &k, &v) && SameName(k, key)) {
        // Quotes are removed only when they enclose the whole value: "abc" becomes abc, but "abc
        // stays as written.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        result = v;
        break;
      }
    }
  }
  if (result.size() > kValueBuffer - 1) result.resize(kValueBuffer - 1);
  return result;
}

bool ProfileFile::Write(const std::string& section, const std::string& key,
                        const std::string& value) const {
  // A line break in the value would split it into extra lines of the file.
  if (value.find_first_of("\r\n") != std::string::npos) return false;
  std::vector<std::string> lines;
  // A missing or unreadable file leaves lines empty, so the section and key are appended to form a
  // new file.
  ReadLines(m_path, &lines);
  bool in_section = false;
  bool done = false;
  ptrdiff_t section_end = -1;  // where a new key of the section goes
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::string name;
    if (SectionName(lines[i], &name)) {
      // Only the first section of the given name is edited; the scan ends at the next header after
      // it.
      if (in_section) break;
      in_section = SameName(name, section);
      if (in_section) section_end = static_cast<ptrdiff_t>(i) + 1;
      continue;
    }
    if (!in_section) continue;
    std::string k;
    std::string v;
    if (KeyValue(lines[i], &k, &v)) {
      if (SameName(k, key)) {
        lines[i] = k + "=" + value;  // the stored spelling of the name stays
        done = true;
      }
      // section_end follows the last key line, so a new key lands right after it. For [A], x=1, a
      // blank line, [B], writing y gives [A], x=1, y=..., the blank line, [B].
      section_end = static_cast<ptrdiff_t>(i) + 1;
    }
  }
  if (!done) {
    if (section_end >= 0) {
      lines.insert(lines.begin() + section_end, key + "=" + value);
    } else {
      lines.push_back("[" + section + "]");
      lines.push_back(key + "=" + value);
    }
  }
  std::error_code ec;
  // A file the user may not write (read-only) is refused as it stands.
  if (Exists() && ::access(m_path.c_str(), W_OK) != 0) return false;
  // Errors making the folder are ignored; a folder that could not be made makes the open of the
  // temporary file fail below.
  if (m_path.has_parent_path()) std::filesystem::create_directories(m_path.parent_path(), ec);
  // Written beside the file and renamed over it, so a failed write leaves the old file whole.
  std::filesystem::path temp = m_path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const std::string& line : lines)
      out << line << "\r\n";
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  // On failure the old file is left in place and the temporary copy is removed.
  std::filesystem::rename(temp, m_path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

std::filesystem::path DefaultSettingsPath() {
  std::filesystem::path base;
  // XDG_CONFIG_HOME counts only when it is absolute, and HOME only when it is non-empty. With
  // neither, the current folder is used.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0) {
    base = std::filesystem::path(home) / ".config";
  } else {
    base = std::filesystem::current_path();
  }
  return base / "trackette" / "Default_Folder.ini";
}

std::filesystem::path SettingsFilePath(const std::filesystem::path& named) {
  return named.empty() ? DefaultSettingsPath() : named;
}

}  // namespace trackette
