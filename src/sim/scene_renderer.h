// Synthetic road scenes for simulated recordings: sky and skyline, a road with moving lane marks
// and kerb stones, and burnt-in text (clock, frame number, speed), in full-range planar YUV 4:2:2
// as the MJPEG encoder takes it. Two cameras are drawn side by side with visibly different
// scenes (front: day colours, marks coming closer; rear: dusk colours, marks moving away).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trackette::sim {

// Full-range planar YUV 4:2:2; chroma planes are half as wide as the picture.
struct YuvPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y;
  std::vector<uint8_t> u;
  std::vector<uint8_t> v;

  void Allocate(int w, int h);
  int chroma_width() const { return (width + 1) / 2; }
};

struct SceneState {
  uint32_t frame = 0;
  std::string clock_text;  // "YYYY/MM/DD HH:MM:SS"
  double speed_kmh = 0;
  double distance_m = 0;    // travelled so far: moves the lane marks
  double yaw_rate_dps = 0;  // bends the road
  double course_deg = 0;    // pans the skyline
  bool night = false;
  bool two_cameras = false;  // two half-width pictures side by side
};

// Draws the scene into picture (already allocated) and returns its mean luminance (0..255).
double RenderScene(const SceneState& state, YuvPicture* picture);

// Text scale used for a camera picture of the given size.
int SceneTextScale(int camera_width, int camera_height);

}  // namespace trackette::sim
