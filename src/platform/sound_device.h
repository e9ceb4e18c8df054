// A looping PCM sound buffer with a play cursor: the writer fills regions ahead of the cursor
// while the device plays the buffer round and round.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/ticks.h"

namespace trackette {

struct PcmFormat {
  int channels = 1;
  int sample_rate = 8080;
  int bits_per_sample = 16;

  int block_align() const { return channels * bits_per_sample / 8; }
  int bytes_per_second() const { return sample_rate * block_align(); }
  bool operator==(const PcmFormat&) const = default;
};

// Results of SoundDevice::Lock.
enum class SoundLock { kOk, kLost, kFailed };

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;

  // Creates the looping buffer (silent, stopped, position 0), replacing an existing one.
  virtual bool CreateBuffer(const PcmFormat& format, uint32_t bytes) = 0;
  virtual void ReleaseBuffer() = 0;
  virtual bool HasBuffer() const = 0;
  virtual uint32_t BufferBytes() const = 0;

  // Locks bytes from offset for writing. When the region wraps round the end of the buffer it
  // comes in two parts (second non-null); otherwise second is null and second_bytes 0.
  virtual SoundLock Lock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* first_bytes,
                         uint8_t** second, uint32_t* second_bytes) = 0;
  virtual void Unlock() = 0;
  // Makes a lost buffer usable again.
  virtual bool Restore() = 0;

  // Starts looping playback from the play cursor.
  virtual bool Play() = 0;
  virtual void Stop() = 0;
  virtual bool SetPosition(uint32_t offset) = 0;
  virtual bool GetPosition(uint32_t* play_cursor) = 0;
  // Volume in hundredths of a decibel: 0 full, -10,000 silent.
  virtual void SetVolume(int32_t hundredths_db) = 0;
  virtual int32_t Volume() const = 0;
};

// The linear gain of a volume in hundredths of a decibel (0 for -10,000 and below).
float VolumeGain(int32_t hundredths_db);

// A buffer that nobody hears: while playing, its play cursor advances at the real-time rate of
// the format (read from the tick source) and wraps round the buffer.
class NullSoundDevice : public SoundDevice {
 public:
  explicit NullSoundDevice(TickSource* ticks = nullptr);

  bool CreateBuffer(const PcmFormat& format, uint32_t bytes) override;
  void ReleaseBuffer() override;
  bool HasBuffer() const override;
  uint32_t BufferBytes() const override;
  SoundLock Lock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* first_bytes,
                 uint8_t** second, uint32_t* second_bytes) override;
  void Unlock() override {}
  bool Restore() override { return HasBuffer(); }
  bool Play() override;
  void Stop() override;
  bool SetPosition(uint32_t offset) override;
  bool GetPosition(uint32_t* play_cursor) override;
  void SetVolume(int32_t hundredths_db) override;
  int32_t Volume() const override;

  bool IsPlaying() const;
  // The buffer's bytes (to check what was written).
  const std::vector<uint8_t>& Buffer() const { return m_buffer; }

 private:
  uint32_t CursorLocked();

  TickSource* m_ticks;
  mutable std::mutex m_mutex;
  PcmFormat m_format;
  std::vector<uint8_t> m_buffer;
  bool m_has_buffer = false;
  bool m_playing = false;
  uint32_t m_start_position = 0;
  uint64_t m_start_ms = 0;
  int32_t m_volume = 0;
};

// Opens the sound card through SDL2. When there is none, traces so once for the process and
// gives a NullSoundDevice, so the program keeps working without sound.
std::unique_ptr<SoundDevice> OpenSoundDevice();

}  // namespace trackette
