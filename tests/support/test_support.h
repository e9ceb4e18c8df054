// Helpers shared by the tests: scratch folders, running programs, reading files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace trackette::test {

// A fresh folder under the system temp folder, removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

struct CommandResult {
  int exit_code = -1;
  std::string out;  // standard output
};

// Runs a shell command line; standard error goes to the test log.
CommandResult RunCommand(const std::string& command_line);

// True when the named program is on PATH.
bool HaveProgram(const std::string& name);

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::string ReadFileText(const std::filesystem::path& path);

// Quotes a string for the shell.
std::string ShellQuote(const std::string& text);

// The path of trackette-cli built beside the tests.
std::string CliPath();

}  // namespace trackette::test
