// Shareable clips: a span of the player's list cut into an MP4 file with H.264 video and AAC
// sound, frame-exact at both ends and across recording boundaries, with an optional head-up
// display burnt in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace trackette {

class MediaPlayCtrl;

enum class ClipCamera { kFirst = 1, kSecond = 2, kBoth = 3 };

struct ClipRequest {
  double from = 0;  // UTC seconds since 1970
  double to = 0;
  ClipCamera camera = ClipCamera::kBoth;  // two-camera pictures: one camera, or both side by side
  bool hud = false;
  std::filesystem::path out;
  int threads = 2;
};

struct ClipResult {
  uint32_t frames = 0;
  uint32_t repeated = 0;  // frames that could not be read or decoded, shown as the one before
  int width = 0;
  int height = 0;
  int fps = 0;
  int sample_rate = 0;  // of the clip's sound, 0 without
  std::string error;
};

// Called after each frame with the frames done and the clip's total; false cancels.
using ClipProgress = std::function<bool(uint32_t done, uint32_t total)>;

// Writes the clip. False with result->error set when nothing usable was written (the partial file
// is removed).
bool ExportClip(MediaPlayCtrl& player, const ClipRequest& request, const ClipProgress& progress,
                ClipResult* result);

}  // namespace trackette
