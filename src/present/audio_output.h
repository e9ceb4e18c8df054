// The sound output of playback: each one-second audio chunk is decoded to 16-bit PCM into one
// slot of a looping buffer of 60 slots; playback starts with the first chunk after a reset, and
// every chunk reports how much sound is still queued ahead of the play cursor.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/sound_device.h"
#include "present/frame_record.h"

namespace trackette {

inline constexpr int kFormatImaAdpcm = 17;
inline constexpr int kFormatAdpcm2 = 2;
inline constexpr int kDefaultSampleRate = 8080;  // DSB8_WAVE_SAMPLES
inline constexpr int kDefaultSlotCount = 60;

class AudioOutput {
 public:
  explicit AudioOutput(std::unique_ptr<SoundDevice> device);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Creates the looping buffer when there is none. False without a device.
  bool Create();
  // channels * 65,536 + format tag, sample rate, bits per sample of the recording's audio.
  bool Configure(int32_t tag_channels, int32_t sample_rate, int32_t bits_per_sample);
  // Writes one chunk into the next slot: 0 written, -1 failure. latency_ms receives the sound
  // queued ahead of the play cursor before this chunk.
  int Process(const _frame_t& frame, int32_t* latency_ms);
  // Silences, stops and rewinds.
  void Reset();
  // Hundredths of a decibel.
  void SetVolume(int32_t volume);
  void Release();

  // --- State ---
  int32_t SlotSize() const { return m_slot_size; }
  int32_t BufferSize() const { return m_slot_size * m_slot_count; }
  int32_t WriteCursor() const { return m_write_cursor; }
  int32_t WrapMark() const { return m_wrap_mark; }
  bool Playing() const { return m_playing; }
  int32_t Volume() const { return m_volume; }
  SoundDevice* Device() const { return m_device.get(); }

 private:
  bool CreateBuffer();
  void StopAndRewind();
  void FillSlot(const _frame_t& frame, uint8_t* slot);

  std::unique_ptr<SoundDevice> m_device;
  int16_t m_format_tag = kFormatImaAdpcm;
  int16_t m_channels = 1;
  int32_t m_sample_rate = kDefaultSampleRate;
  int16_t m_bits = 16;
  int32_t m_slot_size = 16160;  // DSB8_NOTIFY_SIZE
  int32_t m_slot_count = kDefaultSlotCount;
  int32_t m_volume = 0;
  bool m_playing = false;
  int32_t m_write_cursor = 0;
  int32_t m_wrap_mark = 0;
};

}  // namespace trackette
