/*
 * Plays the looping buffer through an SDL2 audio device. The device's callback copies 16-bit
 * samples from the play cursor into SDL's stream, scaled by the volume gain. The library and its
 * audio subsystem are started at most once per process. Open only checks that some output can be
 * opened, and CreateBuffer opens the real device at the buffer's format. State shared with the
 * callback changes only under SDL's device lock, taken briefly by a DeviceLock or held from Lock
 * until Unlock. OpenSoundDevice falls back to NullSoundDevice when no output opens.
 */
#include "platform/sdl2_sound_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "common/trace.h"
#include "platform/sdl2_library.h"

namespace trackette {

namespace {

// SDL's audio subsystem is started once for the process and left running. Null when SDL2 or its
// audio cannot be had.
const Sdl2Audio* StartSdlAudio(std::string* error) {
  const Sdl2Audio* sdl = LoadSdl2Audio(error);
  if (sdl == nullptr) return nullptr;
  static std::once_flag once;
  static bool ok = false;
  static std::string reason;
  std::call_once(once, [sdl] {
    // SDL_SetMainReady is called because SDL's own main entry is not used. A failure is remembered
    // and reported to every later caller without retrying.
    sdl->SetMainReady();
    ok = sdl->InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!ok) reason = sdl->GetError();
  });
  if (!ok && error != nullptr) *error = reason;
  return ok ? sdl : nullptr;
}

class DeviceLock {
 public:
  // A device of 0 takes no lock. Callers pass 0 when Lock already holds the device lock, so the
  // lock is never taken twice.
  DeviceLock(const Sdl2Audio& sdl, uint32_t device) : m_sdl(sdl), m_device(device) {
    if (m_device != 0) m_sdl.LockAudioDevice(m_device);
  }
  ~DeviceLock() {
    if (m_device != 0) m_sdl.UnlockAudioDevice(m_device);
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  const Sdl2Audio& m_sdl;
  uint32_t m_device;
};

}  // namespace

std::unique_ptr<Sdl2SoundDevice> Sdl2SoundDevice::Open(std::string* error) {
  const Sdl2Audio* sdl = StartSdlAudio(error);
  if (sdl == nullptr) return nullptr;
  // A short test opening tells whether any output exists at all.
  SDL_AudioSpec want{};
  // Only whether opening succeeds matters here; the probe is closed at once, and the real device
  // opens in CreateBuffer.
  want.freq = 8080;
  want.format = AUDIO_S16LSB;
  want.channels = 1;
  want.samples = 512;
  want.callback = nullptr;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID probe = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (probe == 0) {
    if (error != nullptr) *error = sdl->GetError();
    return nullptr;
  }
  sdl->CloseAudioDevice(probe);
  return std::unique_ptr<Sdl2SoundDevice>(new Sdl2SoundDevice(*sdl));
}

Sdl2SoundDevice::~Sdl2SoundDevice() {
  CloseDevice();
}

void Sdl2SoundDevice::CloseDevice() {
  if (m_device != 0) {
    // A device lock still held from a Lock without its Unlock is released before closing.
    if (m_locked) m_sdl.UnlockAudioDevice(m_device);
    m_locked = false;
    m_sdl.CloseAudioDevice(m_device);
    m_device = 0;
  }
}

bool Sdl2SoundDevice::CreateBuffer(const PcmFormat& format, uint32_t bytes) {
  // Closing first stops the callback before m_buffer is replaced under it.
  CloseDevice();
  // Only 16-bit samples are accepted, because Fill reads the buffer as int16_t values.
  if (bytes == 0 || format.bits_per_sample != 16 || format.channels < 1 || format.sample_rate <= 0)
    return false;
  m_format = format;
  m_buffer.assign(bytes, 0);
  m_playing = false;
  m_cursor = 0;
  SDL_AudioSpec want{};
  want.freq = format.sample_rate;
  want.format = AUDIO_S16LSB;
  want.channels = static_cast<uint8_t>(format.channels);
  want.samples = 512;
  want.callback = &Sdl2SoundDevice::Callback;
  want.userdata = this;
  // SDL converts the rate and layout to what the card takes.
  m_device = m_sdl.OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (m_device == 0) {
    Trace("Sdl2SoundDevice::CreateBuffer - %s \n", m_sdl.GetError());
    // Clearing the buffer keeps BufferBytes at 0 while HasBuffer is false.
    m_buffer.clear();
    return false;
  }
  m_sdl.PauseAudioDevice(m_device, 0);  // the callback plays silence until Play
  return true;
}

void Sdl2SoundDevice::ReleaseBuffer() {
  CloseDevice();
  m_buffer.clear();
  m_playing = false;
}

bool Sdl2SoundDevice::HasBuffer() const {
  return m_device != 0;
}

uint32_t Sdl2SoundDevice::BufferBytes() const {
  return static_cast<uint32_t>(m_buffer.size());
}

SoundLock Sdl2SoundDevice::Lock(uint32_t offset, uint32_t bytes, uint8_t** first,
                                uint32_t* first_bytes, uint8_t** second, uint32_t* second_bytes) {
  const auto size = static_cast<uint32_t>(m_buffer.size());
  // A second Lock before Unlock fails, since this object already holds the device lock.
  if (m_device == 0 || m_locked || offset >= size || bytes == 0 || bytes > size)
    return SoundLock::kFailed;
  // The device lock is held until Unlock, so the callback cannot read bytes while they are being
  // written.
  m_sdl.LockAudioDevice(m_device);
  m_locked = true;
  const uint32_t head = std::min(bytes, size - offset);
  *first = m_buffer.data() + offset;
  *first_bytes = head;
  *second = head < bytes ? m_buffer.data() : nullptr;
  *second_bytes = bytes - head;
  return SoundLock::kOk;
}

void Sdl2SoundDevice::Unlock() {
  if (m_device != 0 && m_locked) {
    m_locked = false;
    m_sdl.UnlockAudioDevice(m_device);
  }
}

bool Sdl2SoundDevice::Play() {
  if (m_device == 0) return false;
  // The cursor is not moved, so playback resumes where the callback last left it.
  DeviceLock lock(m_sdl, m_locked ? 0 : m_device);
  m_playing = true;
  return true;
}

void Sdl2SoundDevice::Stop() {
  DeviceLock lock(m_sdl, m_locked ? 0 : m_device);
  m_playing = false;
}

bool Sdl2SoundDevice::SetPosition(uint32_t offset) {
  if (m_device == 0 || offset >= m_buffer.size()) return false;
  DeviceLock lock(m_sdl, m_locked ? 0 : m_device);
  const auto align = static_cast<uint32_t>(m_format.block_align());
  // Rounded down to a whole frame: with stereo 16-bit, align is 4 and offset 1002 becomes 1000.
  m_cursor = offset / align * align;
  return true;
}

bool Sdl2SoundDevice::GetPosition(uint32_t* play_cursor) {
  if (m_device == 0) return false;
  DeviceLock lock(m_sdl, m_locked ? 0 : m_device);
  *play_cursor = m_cursor;
  return true;
}

void Sdl2SoundDevice::SetVolume(int32_t hundredths_db) {
  DeviceLock lock(m_sdl, m_locked ? 0 : m_device);
  m_volume = std::clamp(hundredths_db, -10000, 0);
  // The gain changes under the lock, and the callback runs with that lock held, so one block in
  // Fill uses a single gain.
  m_gain = VolumeGain(m_volume);
}

int32_t Sdl2SoundDevice::Volume() const {
  return m_volume;
}

void Sdl2SoundDevice::Callback(void* self, uint8_t* stream, int len) {
  // self is the userdata set in CreateBuffer, which is this device object.
  static_cast<Sdl2SoundDevice*>(self)->Fill(stream, len);
}

void Sdl2SoundDevice::Fill(uint8_t* stream, int len) {
  // Zeroing the stream first makes a stopped or empty device play silence.
  std::memset(stream, 0, static_cast<size_t>(len));
  const auto size = static_cast<uint32_t>(m_buffer.size());
  if (!m_playing || size == 0) return;
  auto* out = reinterpret_cast<int16_t*>(stream);
  const int samples = len / 2;
  for (int i = 0; i < samples; ++i) {
    int16_t value = 0;
    // memcpy reads the sample without assuming that the bytes at m_cursor are aligned for int16_t.
    std::memcpy(&value, m_buffer.data() + m_cursor, 2);
    out[i] = static_cast<int16_t>(std::lround(value * m_gain));
    m_cursor += 2;
    // Wrapping when fewer than two bytes remain keeps each read inside the buffer. With size 1000,
    // cursor 998 reads bytes 998-999, then 1000 wraps to 0; in an odd-sized buffer the last byte
    // is skipped.
    if (m_cursor + 1 >= size) m_cursor = 0;
  }
}

std::unique_ptr<SoundDevice> OpenSoundDevice() {
  std::string error;
  std::unique_ptr<Sdl2SoundDevice> sdl = Sdl2SoundDevice::Open(&error);
  if (sdl) return sdl;
  static std::once_flag told;
  // Only the first failure in the process is traced; later calls still try SDL and fall back
  // quietly.
  std::call_once(told, [&error] {
    Trace("SoundDevice: no sound output (%s), playing on without sound \n", error.c_str());
  });
  return std::make_unique<NullSoundDevice>();
}

}  // namespace trackette
