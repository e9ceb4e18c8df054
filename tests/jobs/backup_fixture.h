// Simulated cards for the backup tests: a group of recordings written by the recorder simulator,
// the card's facts, and ffprobe's view of the files the backup writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "card/card_fixture.h"
#include "common/byte_order.h"
#include "common/trace.h"
#include "format/kv_layout.h"
#include "jobs/card_job_env.h"
#include "jobs/job_types.h"
#include "sim/sim_card.h"
#include "support/test_support.h"

namespace trackette::test {

struct SimulatedCard {
  std::filesystem::path image;
  sim::SimCardOptions options;
  sim::SimCardResult result;

  // Byte address of the recording in a directory slot.
  uint64_t FileStart(uint32_t slot) const {
    const Bytes e = GetAt(image, result.data_region + 32ull * slot, 32);
    const uint32_t cluster = (uint32_t{LoadLE16(&e[20])} << 16) | LoadLE16(&e[26]);
    return result.data_region + (uint64_t{cluster} - 2) * 0x8000;
  }
  // Byte address of index entry k of the recording in a slot.
  uint64_t IndexEntryAt(uint32_t slot, uint32_t k) const {
    const uint64_t s = FileStart(slot);
    const Bytes h = GetAt(image, s, 512);
    return s + kKVMoviListOffset + LoadLE32(&h[kKVMoviSizeOffset]) + 16 + 16ull * k;
  }
  Bytes IndexEntry(uint32_t slot, uint32_t k) const {
    return GetAt(image, IndexEntryAt(slot, k), 16);
  }
  void SetIndexOffset(uint32_t slot, uint32_t k, uint32_t offset) const {
    Bytes b(4);
    StoreLE32(b.data(), offset);
    PutAt(image, IndexEntryAt(slot, k) + 8, b);
  }
  const sim::SimRecording& Recording(size_t k) const { return result.slots.at(k).recording; }
};

// Recordings of one scenario on a fresh card image (no GPS log, so all 30 files can hold one).
inline bool MakeCard(const TempDir& dir, const sim::SimCardScenario& scenario,
                     SimulatedCard* card) {
  card->image = dir / "card.img";
  card->options = {};
  card->options.gps_log = false;
  std::string error;
  if (!sim::BuildSimCardRecordings(scenario, &card->options.recordings, &error) ||
      !sim::WriteSimCard(card->options, card->image, &card->result, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  return true;
}

// Tiny plain recordings: few frames, one second of sound each.
inline sim::SimOptions TinyOptions(uint32_t fps = 4, uint32_t seconds = 1) {
  sim::SimOptions o;
  o.width = 320;
  o.height = 240;
  o.fps = fps;
  o.seconds = seconds;
  o.quantiser = 10;
  return o;
}

inline JobRecord GroupRecord(int first, int count, const std::filesystem::path& base) {
  JobRecord r{};
  r.first = first;
  r.count = count;
  const std::string text = base.string();
  for (size_t k = 0; k < text.size() && k + 1 < std::size(r.output_path); ++k)
    r.output_path[k] = static_cast<char16_t>(text[k]);
  return r;
}

inline nlohmann::json Probe(const std::filesystem::path& file, const std::string& what) {
  const CommandResult r =
      RunCommand("ffprobe -v error " + what + " -of json " + ShellQuote(file.string()));
  if (r.exit_code != 0) return nlohmann::json();
  return nlohmann::json::parse(r.out, nullptr, false);
}

// The 16-bit samples ffmpeg decodes from a file's sound.
inline std::vector<int16_t> DecodeSound(const std::filesystem::path& file) {
  const CommandResult r = RunCommand("ffmpeg -v error -i " + ShellQuote(file.string()) +
                                     " -map 0:a -f s16le -acodec pcm_s16le -");
  std::vector<int16_t> samples(r.out.size() / 2);
  if (!samples.empty()) std::memcpy(samples.data(), r.out.data(), samples.size() * 2);
  return samples;
}

// Frame n of a file as ffmpeg decodes it: 8-bit luma plane of width x height.
inline std::vector<uint8_t> DecodeLuma(const std::filesystem::path& file, int n, int width,
                                       int height, const std::string& scale = "") {
  const std::string filter = "select=eq(n\\," + std::to_string(n) + ")" +
                             (scale.empty() ? "" : "," + scale) + ",format=gray";
  const CommandResult r =
      RunCommand("ffmpeg -v error -i " + ShellQuote(file.string()) + " -map 0:v -vf " +
                 ShellQuote(filter) + " -frames:v 1 -f rawvideo -");
  if (r.out.size() != static_cast<size_t>(width) * height) return {};
  return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

}  // namespace trackette::test
