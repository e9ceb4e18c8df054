// The sound card through SDL2 audio: the device's callback reads the looping buffer at the play
// cursor, applies the volume and moves the cursor on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound_device.h"

namespace trackette {

struct Sdl2Audio;

class Sdl2SoundDevice : public SoundDevice {
 public:
  // Null when SDL2 has no usable audio output; error receives SDL's reason.
  static std::unique_ptr<Sdl2SoundDevice> Open(std::string* error);
  ~Sdl2SoundDevice() override;

  bool CreateBuffer(const PcmFormat& format, uint32_t bytes) override;
  void ReleaseBuffer() override;
  bool HasBuffer() const override;
  uint32_t BufferBytes() const override;
  SoundLock Lock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* first_bytes,
                 uint8_t** second, uint32_t* second_bytes) override;
  void Unlock() override;
  bool Restore() override { return HasBuffer(); }
  bool Play() override;
  void Stop() override;
  bool SetPosition(uint32_t offset) override;
  bool GetPosition(uint32_t* play_cursor) override;
  void SetVolume(int32_t hundredths_db) override;
  int32_t Volume() const override;

 private:
  explicit Sdl2SoundDevice(const Sdl2Audio& sdl) : m_sdl(sdl) {}
  static void Callback(void* self, uint8_t* stream, int len);
  void Fill(uint8_t* stream, int len);
  void CloseDevice();

  const Sdl2Audio& m_sdl;  // the library's functions, loaded for the process
  uint32_t m_device = 0;   // SDL_AudioDeviceID
  bool m_locked = false;
  PcmFormat m_format;
  std::vector<uint8_t> m_buffer;
  // Guarded by the device lock (the callback runs with it held).
  bool m_playing = false;
  uint32_t m_cursor = 0;
  int32_t m_volume = 0;
  float m_gain = 1.0f;
};

}  // namespace trackette
