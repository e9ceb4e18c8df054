/*
 * Formats trace text into a fixed stack buffer and hands it to Emit, which copies it to standard
 * error when enabled and, for Trace only, appends it to the shared trace file under a mutex.
 * OpenTraceFile and CloseTraceFile swap the file under the same mutex, so a line never reaches a
 * closed file.
 */
#include "common/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace trackette {
namespace {

constexpr size_t kTraceBufferSize = 512;

struct TraceState {
  std::mutex mutex;
  std::FILE* file = nullptr;
};

TraceState& State() {
  static TraceState state;
  return state;
}

bool DebugOutputEnabled() {
  // Read once on first use, so later changes to the environment are ignored; only the exact value
  // "1" enables output.
  static const bool enabled = [] {
    const char* v = std::getenv("TRACKETTE_TRACE");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  return enabled;
}

void Emit(const char* text, bool to_file) {
  if (DebugOutputEnabled()) std::fputs(text, stderr);
  if (!to_file) return;
  TraceState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.file != nullptr) {
    std::fputs(text, s.file);
    // Flushed per line so the file holds every trace up to an abrupt end of the process.
    std::fflush(s.file);
  }
}

}  // namespace

void Trace(const char* format, ...) {
  char buffer[kTraceBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Emit(buffer, true);
}

void TraceDebug(const char* file, int line, const char* format, ...) {
  if (!DebugOutputEnabled()) return;
  char buffer[kTraceBufferSize];
  int n = std::snprintf(buffer, sizeof buffer, "%s(%d): ", file, line);
  // When the prefix fails or fills the buffer it is dropped and the message starts at the buffer's
  // beginning.
  if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) n = 0;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer + n, sizeof buffer - n, format, args);
  va_end(args);
  Emit(buffer, false);
}

bool OpenTraceFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::FILE* f = std::fopen(path.c_str(), "w");
  TraceState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.file != nullptr) std::fclose(s.file);
  s.file = f;
  return f != nullptr;
}

void CloseTraceFile() {
  TraceState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.file != nullptr) std::fclose(s.file);
  s.file = nullptr;
}

std::filesystem::path DefaultTracePath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::filesystem::path base;
  if (state != nullptr && *state != '\0') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home != nullptr ? home : ".") / ".local" / "state";
  }
  return base / "trackette" / "debug.txt";
}

}  // namespace trackette
