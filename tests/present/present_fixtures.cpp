/*
 * Supplies the MJPEG frames, frame records and message cleanup that the display, burn-in and
 * snapshot tests share. The two frame makers fill an FFEncoder's picture directly and encode it
 * once. VideoFrame wraps such a payload in a _frame_t without copying it. DrainMessages empties a
 * QueueMessageSink after a test has posted to it.
 */
#include "present/present_fixtures.h"

#include <memory>
#include <optional>

#include "format/recording_model.h"

namespace trackette::test {

std::vector<uint8_t> MakeLumaFrame(int width, int height,
                                   const std::function<uint8_t(int, int)>& luma, int quantiser) {
  FFEncoder encoder;
  // An empty vector comes back when the encoder cannot be set up.
  if (encoder.Setup(width, height, quantiser) != 0) return {};
  AVFrame* p = encoder.Picture();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      p->data[0][y * p->linesize[0] + x] = luma(x, y);
    // Chroma is written at half width on every row, which matches the 4:2:2 layout the picture is
    // set up with. 128 is the neutral value.
    for (int x = 0; x < width / 2; ++x) {
      p->data[1][y * p->linesize[1] + x] = 128;
      p->data[2][y * p->linesize[2] + x] = 128;
    }
  }
  std::vector<uint8_t> frame;
  encoder.EncodeVideo(p, frame);
  return frame;
}

std::vector<uint8_t> MakeTexturedFrame(int width, int height) {
  FFEncoder encoder;
  if (encoder.Setup(width, height, 2) != 0) return {};
  AVFrame* p = encoder.Picture();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Squares of 16 by 16 samples alternate between adding 40 and 0 on top of the horizontal
      // ramp, so luma stays between 30 and 219.
      const int checker = ((x / 16) + (y / 16)) % 2 ? 40 : 0;
      p->data[0][y * p->linesize[0] + x] = static_cast<uint8_t>(30 + x * 150 / width + checker);
    }
    for (int x = 0; x < width / 2; ++x) {
      p->data[1][y * p->linesize[1] + x] = static_cast<uint8_t>(70 + y * 110 / height);
      // The second chroma plane scales a half-width x by the full width, so it falls only from 190
      // to about 81.
      p->data[2][y * p->linesize[2] + x] = static_cast<uint8_t>(190 - x * 220 / width);
    }
  }
  std::vector<uint8_t> frame;
  encoder.EncodeVideo(p, frame);
  return frame;
}

// The record points into payload's buffer, so payload must outlive the record and must not be
// resized while the record is in use.
_frame_t VideoFrame(std::vector<uint8_t>& payload, int32_t index, int64_t time, int32_t gps_state) {
  _frame_t frame{};
  frame.data = payload.data();
  frame.fsize = static_cast<int32_t>(payload.size());
  frame.ftype = kFrameMjpeg;
  // Speed code 1 is the normal speed, for which SpeedText gives no text.
  frame.speed = 1;
  frame.time = time;
  frame.gps_state = gps_state;
  frame.index = index;
  return frame;
}

void DrainMessages(QueueMessageSink& sink) {
  // Stops at the first empty TryTake. Messages other than GPS ones are simply dropped.
  while (std::optional<Message> msg = sink.TryTake()) {
    if (msg->msg == kMsgGps) {
      // A GPS message carries a heap _GpsValEntry in lparam. The unique_ptr deletes it at the end
      // of this block.
      const std::unique_ptr<_GpsValEntry> entry(reinterpret_cast<_GpsValEntry*>(msg->lparam));
    }
  }
}

}  // namespace trackette::test

// fontconfig loses a few bytes once per process while it parses its configuration files; that
// is the library's own, not ours.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer reads one suppression per line and drops leaks whose stack passes through the
  // named library.
  return "leak:libfontconfig.so\n";
}
