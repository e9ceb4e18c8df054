/*
 * Simulates a sound buffer that nobody hears. Its bytes live in a vector that Lock hands out
 * directly. The play cursor is not advanced by any reader; it is computed from the milliseconds
 * the tick source reports since playback started. Every public method takes m_mutex, and
 * CursorLocked expects the caller to hold it already. Stop folds the elapsed time into
 * m_start_position, so a later Play resumes from there. VolumeGain, defined here as well, turns
 * the stored volume into a linear gain.
 */
#include <algorithm>
#include <cmath>

#include "platform/sound_device.h"

namespace trackette {

// Hundredths of a decibel divided by 2000 are decibels divided by 20, the amplitude rule: -2000
// gives 10^-1 = 0.1, and -600 gives about 0.5.
float VolumeGain(int32_t hundredths_db) {
  if (hundredths_db <= -10000) return 0.0f;
  if (hundredths_db >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, hundredths_db / 2000.0));
}

NullSoundDevice::NullSoundDevice(TickSource* ticks)
    : m_ticks(ticks != nullptr ? ticks : SystemTicks()) {}

bool NullSoundDevice::CreateBuffer(const PcmFormat& format, uint32_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // CursorLocked divides by block_align and multiplies by the rate, so a format with no frame
  // width or no rate is refused here.
  if (bytes == 0 || format.block_align() <= 0 || format.sample_rate <= 0) return false;
  m_format = format;
  m_buffer.assign(bytes, 0);
  m_has_buffer = true;
  m_playing = false;
  m_start_position = 0;
  return true;
}

void NullSoundDevice::ReleaseBuffer() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_has_buffer = false;
  m_playing = false;
}

bool NullSoundDevice::HasBuffer() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_has_buffer;
}

uint32_t NullSoundDevice::BufferBytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<uint32_t>(m_buffer.size());
}

SoundLock NullSoundDevice::Lock(uint32_t offset, uint32_t bytes, uint8_t** first,
                                uint32_t* first_bytes, uint8_t** second, uint32_t* second_bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto size = static_cast<uint32_t>(m_buffer.size());
  if (!m_has_buffer || offset >= size || bytes == 0 || bytes > size) return SoundLock::kFailed;
  // Example: with size 1000, offset 900 and bytes 300, the first part is 100 bytes at 900 and the
  // second is 200 bytes at 0. A request larger than the buffer is refused above, since it would
  // overlap itself.
  const uint32_t head = std::min(bytes, size - offset);
  *first = m_buffer.data() + offset;
  *first_bytes = head;
  *second = head < bytes ? m_buffer.data() : nullptr;
  *second_bytes = bytes - head;
  return SoundLock::kOk;
}

// The caller holds m_mutex. Example: mono 16-bit at 8080 Hz is 16160 bytes a second, so 250 ms
// gives 4040 bytes, already whole frames. From start 0 in a 4000-byte buffer the cursor is then
// 40.
uint32_t NullSoundDevice::CursorLocked() {
  if (!m_playing || m_buffer.empty()) return m_start_position;
  const uint64_t elapsed = m_ticks->NowMs() - m_start_ms;
  const auto align = static_cast<uint64_t>(m_format.block_align());
  const uint64_t bytes = elapsed * static_cast<uint64_t>(m_format.bytes_per_second()) / 1000;
  return static_cast<uint32_t>((m_start_position + bytes / align * align) % m_buffer.size());
}

bool NullSoundDevice::Play() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_has_buffer) return false;
  // A second Play while already playing keeps the first start time, so the cursor does not jump
  // back.
  if (!m_playing) {
    m_playing = true;
    m_start_ms = m_ticks->NowMs();
  }
  return true;
}

void NullSoundDevice::Stop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The cursor must be taken while m_playing is still true; otherwise it would read back the old
  // start position.
  m_start_position = CursorLocked();
  m_playing = false;
}

bool NullSoundDevice::SetPosition(uint32_t offset) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_has_buffer || offset >= m_buffer.size()) return false;
  m_start_position = offset;
  // Restarting the clock makes the cursor count on from the new offset, whether or not playback is
  // running.
  m_start_ms = m_ticks->NowMs();
  return true;
}

bool NullSoundDevice::GetPosition(uint32_t* play_cursor) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_has_buffer) return false;
  *play_cursor = CursorLocked();
  return true;
}

void NullSoundDevice::SetVolume(int32_t hundredths_db) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_volume = std::clamp(hundredths_db, -10000, 0);
}

int32_t NullSoundDevice::Volume() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_volume;
}

bool NullSoundDevice::IsPlaying() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_playing;
}

}  // namespace trackette
