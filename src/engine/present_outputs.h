// The presentation layer's video context and sound output behind the player's frame sink and
// sound output.
#pragma once

#include <memory>

#include "engine/media_outputs.h"
#include "platform/sound_device.h"
#include "platform/video_target.h"
#include "present/audio_output.h"
#include "present/presentation_state.h"
#include "present/video_ctx.h"

namespace trackette {

class VideoCtxSink : public FrameSink {
 public:
  explicit VideoCtxSink(PresentationState* state) : m_ctx(state) {}
  // Binds the window and the channel's queue; false when the display cannot be set up.
  bool Init(VideoTarget* window, const void* queue) { return m_ctx.Init(window, queue, 0); }
  int Render(const _frame_t* frame) override { return m_ctx.Render(*frame); }
  void ForgetLastFrame() override { m_ctx.ForgetLastFrame(); }
  void Repaint() override { m_ctx.Repaint(); }
  CVideoCtx& Context() { return m_ctx; }

 private:
  CVideoCtx m_ctx;
};

class AudioOutputSound : public SoundOutput {
 public:
  explicit AudioOutputSound(std::unique_ptr<SoundDevice> device) : m_output(std::move(device)) {
    m_output.Create();
  }
  bool Configure(uint32_t tag_channels, uint32_t rate, uint32_t bits) override {
    return m_output.Configure(static_cast<int32_t>(tag_channels), static_cast<int32_t>(rate),
                              static_cast<int32_t>(bits));
  }
  int Process(const _frame_t* frame, int32_t* latency_ms) override {
    return m_output.Process(*frame, latency_ms);
  }
  void Reset() override { m_output.Reset(); }
  void SetVolume(int32_t hundredths_db) override { m_output.SetVolume(hundredths_db); }
  AudioOutput& Output() { return m_output; }

 private:
  AudioOutput m_output;
};

}  // namespace trackette
