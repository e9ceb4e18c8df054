// Helpers for the recorder simulator tests: writing a recording into a scratch folder, asking
// ffprobe about it, and finding the top-level chunks after the RIFF chunk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "sim/sim_recording.h"
#include "support/test_support.h"

namespace trackette::test {

// Small, quick recordings unless a test says otherwise.
inline sim::SimOptions SmallOptions() {
  sim::SimOptions o;
  o.width = 320;
  o.height = 240;
  o.fps = 15;
  o.seconds = 2;
  o.quantiser = 8;
  return o;
}

inline std::filesystem::path WriteRecording(const TempDir& dir, const sim::SimOptions& o,
                                            sim::SimRecording* rec = nullptr,
                                            const std::string& name = "rec.avi") {
  const std::filesystem::path path = dir / name;
  std::string error;
  sim::SimRecording local;
  EXPECT_TRUE(sim::WriteSimRecording(o, path, rec ? rec : &local, &error)) << error;
  return path;
}

// ffprobe's view of the streams (and of every frame's packets when counting).
inline nlohmann::json ProbeStreams(const std::filesystem::path& path) {
  const CommandResult r = RunCommand("ffprobe -v error -count_frames -show_streams -of json " +
                                     ShellQuote(path.string()));
  if (r.exit_code != 0) return nlohmann::json();
  return nlohmann::json::parse(r.out, nullptr, false);
}

// The top-level chunks after the RIFF chunk: id -> (payload offset, payload size), in order.
struct AppendedChunk {
  std::string id;
  size_t offset = 0;
  uint32_t size = 0;
};

inline std::vector<AppendedChunk> AppendedChunks(const std::vector<uint8_t>& file) {
  std::vector<AppendedChunk> chunks;
  if (file.size() < 12) return chunks;
  size_t pos = 8 + static_cast<size_t>(LoadLE32(&file[4]));
  while (pos + 8 <= file.size()) {
    AppendedChunk c;
    c.id.assign(reinterpret_cast<const char*>(&file[pos]), 4);
    c.size = LoadLE32(&file[pos + 4]);
    c.offset = pos + 8;
    if (c.offset + c.size > file.size()) break;
    chunks.push_back(c);
    pos = c.offset + c.size;
  }
  return chunks;
}

inline const AppendedChunk* FindChunk(const std::vector<AppendedChunk>& chunks,
                                      const std::string& id) {
  for (const AppendedChunk& c : chunks)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace trackette::test
