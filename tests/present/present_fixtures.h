// Frames and frame records for the display, burn-in and snapshot tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/message_sink.h"
#include "present/ff_codec.h"
#include "present/frame_record.h"

namespace trackette::test {

// An MJPEG frame (full-range 4:2:2) whose luma is luma(x, y) and chroma neutral grey.
std::vector<uint8_t> MakeLumaFrame(int width, int height,
                                   const std::function<uint8_t(int, int)>& luma, int quantiser = 2);

// A textured frame: gradients, a checker pattern and coloured chroma.
std::vector<uint8_t> MakeTexturedFrame(int width, int height);

// A video frame record over the payload (kept by the caller).
_frame_t VideoFrame(std::vector<uint8_t>& payload, int32_t index = 1, int64_t time = 1700000000,
                    int32_t gps_state = kGpsNotEvaluated);

// Takes every queued message, freeing the GPS entries that the receiver owns.
void DrainMessages(QueueMessageSink& sink);

}  // namespace trackette::test
