/*
 * Implements the shared test helpers on POSIX. TempDir picks a folder name from the process id and
 * a random number, and removes the folder tree when it is destroyed. RunCommand runs a line
 * through the shell with popen and collects its standard output and exit status. HaveProgram is
 * built on RunCommand and ShellQuote. The file helpers read and write whole files in binary mode.
 */
#include "support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace trackette::test {

TempDir::TempDir() {
  std::random_device rd;
  // Up to 100 names are tried. create_directory returns false when the name already exists, so a
  // clash just draws a new random number.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("trackette-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      m_path = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failures into ec instead of throwing, so a folder that cannot
  // be removed does not make the destructor throw.
  std::filesystem::remove_all(m_path, ec);
}

CommandResult RunCommand(const std::string& command_line) {
  CommandResult result;
  std::FILE* pipe = ::popen(command_line.c_str(), "r");
  // A failed popen gives the default result: exit code -1 and no output.
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  // A command ended by a signal reports -1 rather than a status code.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool HaveProgram(const std::string& name) {
  return RunCommand("command -v " + ShellQuote(name) + " >/dev/null 2>&1").exit_code == 0;
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Each single quote closes the quoted run, adds an escaped quote and reopens the run, so
      // it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string CliPath() {
  return TRACKETTE_CLI;
}

}  // namespace trackette::test
