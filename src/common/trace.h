// The one diagnostic trace routine of the engine.
//
// A line is formatted printf-style into a 512-byte buffer (longer text is cut), appended to the
// trace file while it is open, and copied to standard error when TRACKETTE_TRACE=1 (our stand-in
// for the debugger output). Trace texts carry their own "\n".
#pragma once

#include <filesystem>

namespace trackette {

// Formats and writes one trace line.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes a line to the debugger output only (standard error when TRACKETTE_TRACE=1), prefixed with
// the source file and line. Used by the playback threads and the card file system.
void TraceDebug(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#define TRACE_DEBUG(...) ::trackette::TraceDebug(__FILE__, __LINE__, __VA_ARGS__)

// Opens the trace file for writing, replacing its contents; creates missing parent folders.
// Returns false when the file cannot be created (tracing then goes to the debugger output only).
bool OpenTraceFile(const std::filesystem::path& path);
void CloseTraceFile();

// The default trace file: $XDG_STATE_HOME/trackette/debug.txt (~/.local/state/trackette/...).
std::filesystem::path DefaultTracePath();

}  // namespace trackette
