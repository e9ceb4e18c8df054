// Where the playback controller hands its frames: the picture sink of a display channel and the
// sound output. The video context and the sound output of the presentation layer implement them;
// tests and the command line put their own in place.
#pragma once

#include <cstdint>

#include "present/frame_record.h"

namespace trackette {

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Decodes and shows one frame record; 0 when shown.
  virtual int Render(const _frame_t* frame) = 0;
  // Drops the remembered last picture (a new recording starts).
  virtual void ForgetLastFrame() = 0;
  // Shows the last picture again.
  virtual void Repaint() {}
};

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // tag_channels = channels x 65536 + format tag. True when the output is ready for that format.
  virtual bool Configure(uint32_t tag_channels, uint32_t rate, uint32_t bits) = 0;
  // Writes one chunk; 0 written (latency_ms receives the output's latency), -1 failure.
  virtual int Process(const _frame_t* frame, int32_t* latency_ms) = 0;
  // Silences and rewinds.
  virtual void Reset() = 0;
  // Hundredths of a decibel, -10000 (silence) .. 0.
  virtual void SetVolume(int32_t hundredths_db) = 0;
};

}  // namespace trackette
