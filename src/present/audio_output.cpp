/*
 * Feeds audio chunks into a looping sound buffer on a SoundDevice, one chunk per slot. Configure
 * derives the slot size from the recording's format and rebuilds the buffer. Process first
 * compares the device's play cursor with its own write cursor, which measures latency or detects a
 * lost sync that stops and rewinds. It then locks the next slot, fills it, advances the write
 * cursor with wrap-around, and starts playback after the first successful write. m_write_cursor,
 * m_wrap_mark and m_playing are shared by Process, Reset and StopAndRewind. Create or Configure
 * must run before Process finds a buffer.
 */
#include "present/audio_output.h"

#include <cstring>

#include "common/trace.h"
#include "present/ima_adpcm.h"

namespace trackette {

AudioOutput::AudioOutput(std::unique_ptr<SoundDevice> device) : m_device(std::move(device)) {}

AudioOutput::~AudioOutput() {
  Release();
}

bool AudioOutput::Create() {
  if (!m_device) {
    Trace("DirectSound: DirectSoundCreate8 cannot create DirectSound Object!\n");
    Trace("CAudioCtx: can't create DirectSound Object...\n");
    return false;
  }
  // With a device but no buffer, the buffer is built from the current format fields, which hold
  // the defaults until Configure runs.
  if (!m_device->HasBuffer()) return CreateBuffer();
  return true;
}

bool AudioOutput::CreateBuffer() {
  if (!m_device) {
    Trace(
        "DirectSound: the IDirectSound8::Initialize() method has not been called or has not been "
        "called successfully before other methods were called\n");
    return false;
  }
  // The buffer holds slot size times slot count bytes; the defaults give 16160 * 60 = 969600.
  const PcmFormat format{m_channels, m_sample_rate, m_bits};
  if (m_slot_size <= 0 || format.block_align() <= 0 ||
      !m_device->CreateBuffer(format, static_cast<uint32_t>(m_slot_size) * m_slot_count)) {
    Trace("DirectSound: an invalid parameter was passed to the returning function\n");
    return false;
  }
  Trace("DirectSound: create buffer ok\n");
  return true;
}

bool AudioOutput::Configure(int32_t tag_channels, int32_t sample_rate, int32_t bits_per_sample) {
  // The high 16 bits hold the channel count and the low 16 the format tag, so 0x00010011 gives 1
  // channel with tag 17.
  const auto channels = static_cast<int16_t>(tag_channels >> 16);
  const auto tag = static_cast<int16_t>(tag_channels & 0xFFFF);
  // Only channels, tag and rate are compared. An unchanged format keeps the existing buffer and
  // just reports whether one exists.
  if (channels == m_channels && tag == m_format_tag && sample_rate == m_sample_rate)
    return m_device && m_device->HasBuffer();
  Reset();
  m_channels = channels;
  m_format_tag = tag;
  m_sample_rate = sample_rate;
  // IMA ADPCM is written to the buffer as 16-bit PCM.
  m_bits =
      static_cast<int16_t>(tag == kFormatImaAdpcm && bits_per_sample == 4 ? 16 : bits_per_sample);
  // A slot holds one second of sound: 1 channel, 16 bits and 8080 Hz give 1 * (16 * 8080 / 8) =
  // 16160 bytes.
  m_slot_size = m_channels * (m_bits * m_sample_rate / 8);
  // The old buffer is dropped because its size depends on the slot size. The outcome of
  // CreateBuffer is judged by HasBuffer below.
  if (m_device) m_device->ReleaseBuffer();
  CreateBuffer();
  return m_device && m_device->HasBuffer();
}

void AudioOutput::StopAndRewind() {
  m_device->Stop();
  m_playing = false;
  m_write_cursor = 0;
  m_wrap_mark = 0;
  m_device->SetPosition(0);
}

void AudioOutput::FillSlot(const _frame_t& frame, uint8_t* slot) {
  const auto slot_size = static_cast<size_t>(m_slot_size);
  // A frame that is exactly one slot long is taken as ready PCM and copied as it is.
  if (static_cast<size_t>(frame.fsize) == slot_size) {
    std::memcpy(slot, frame.data, slot_size);
    return;
  }
  size_t used = 0;
  // Other sizes are decoded only for the ADPCM tags. The decoder's count of 16-bit samples times 2
  // gives bytes; any other tag leaves used at 0.
  if (m_format_tag == kFormatImaAdpcm || m_format_tag == kFormatAdpcm2) {
    used = DecodeImaAdpcm(frame.data, static_cast<size_t>(frame.fsize),
                          reinterpret_cast<int16_t*>(slot), slot_size / 2) *
           2;
  }
  // A short decode or an unknown tag silences the whole slot, so no stale sound from an earlier
  // pass is played.
  if (used != slot_size) {
    std::memset(slot, 0, slot_size);
    Trace("CAudioCtx::Process used!=DSB8_NOTIFY_SIZE \n");
  }
}

int AudioOutput::Process(const _frame_t& frame, int32_t* latency_ms) {
  *latency_ms = 0;
  if (!m_device || !m_device->HasBuffer()) {
    Trace("CAudioCtx::Process ddsound init failed cuz no device or something \n");
    return -1;
  }
  const int32_t buffer_size = m_slot_size * m_slot_count;
  if (m_playing) {
    uint32_t play = 0;
    if (!m_device->GetPosition(&play)) {
      StopAndRewind();
      Trace("CAudioCtx::Process GetCurrentPosition failed \n");
      return -1;
    }
    // p is the play cursor and w the write cursor, both byte offsets into the buffer.
    const auto p = static_cast<int32_t>(play);
    const int32_t w = m_write_cursor;
    const int32_t half = buffer_size / 2;
    // The writer is behind the player, which is normal only after the writer has wrapped. This
    // counts as lag only if a wrap was recorded and the player is past the first half. Otherwise
    // the player has overtaken the writer and everything restarts.
    if (w < p) {
      // After a wrap at mark M, the queued bytes are (M - p) + w. With slot 16160, M = 953440, p =
      // 900000 and w = 16160, that is 69600 bytes, or 69600 * 1000 / 16160 = 4306 ms, since a slot
      // is one second.
      if (m_wrap_mark == 0 || p <= half) {
        Trace(
            "CAudioCtx::Process Stop playing, &&&&&&&&&&&&&&&&&&&& play pos %d > current pos %d ,  "
            "diff %d\n",
            p, w, p - w);
        StopAndRewind();
      } else {
        *latency_ms =
            static_cast<int32_t>(static_cast<int64_t>(w - p + m_wrap_mark) * 1000 / m_slot_size);
      }
    } else if (w - p > half) {
      // A writer more than half a buffer ahead of the player is treated as lost sync and
      // restarted.
      Trace(
          "CAudioCtx::Process Stop playing, &&&&&&&&&&&&&&&&&&&& current pos %d > play pos %d too "
          "much , diff %d\n",
          w, p, w - p);
      StopAndRewind();
    } else {
      // There is no wrap between the cursors, so any earlier mark is stale and the queue is simply
      // w - p.
      m_wrap_mark = 0;
      *latency_ms = static_cast<int32_t>(static_cast<int64_t>(w - p) * 1000 / m_slot_size);
    }
  } else {
    // When not playing, writing starts again at the buffer's start.
    m_write_cursor = 0;
    m_wrap_mark = 0;
    if (!m_device->SetPosition(0)) {
      Trace("CAudioCtx::Process SetCurrentPosition failed \n");
      return -1;
    }
  }

  // A missing or non-ADPCM frame writes nothing but still advances one slot, which keeps the
  // cursor in step with the second the chunk would have covered.
  if (frame.fsize < 1 || frame.ftype != ft_imaadpcm || frame.data == nullptr) {
    Trace(
        "CAudioCtx::Process audio data ????? afrm.fsize %d < 1 || afrm.ftype %d != ft_imaadpcm  "
        "\n",
        frame.fsize, frame.ftype);
    m_write_cursor += m_slot_size;
    // Wraps when another whole slot would not fit. The mark records where writing stopped, and the
    // wrapped latency sum needs it.
    if (m_write_cursor + m_slot_size > buffer_size) {
      m_wrap_mark = m_write_cursor;
      m_write_cursor = 0;
    }
    return 0;
  }

  uint8_t* first = nullptr;
  uint8_t* second = nullptr;
  uint32_t first_bytes = 0;
  uint32_t second_bytes = 0;
  const auto offset = static_cast<uint32_t>(m_write_cursor);
  const auto slot = static_cast<uint32_t>(m_slot_size);
  // The lock may return the region in two parts when it crosses the buffer's end.
  SoundLock locked = m_device->Lock(offset, slot, &first, &first_bytes, &second, &second_bytes);
  // A lost buffer is restored and locked once more; a second failure is reported below.
  if (locked == SoundLock::kLost) {
    Trace("CAudioCtx::Process1 DSERR_BUFFERLOST \n");
    m_device->Restore();
    locked = m_device->Lock(offset, slot, &first, &first_bytes, &second, &second_bytes);
  }
  if (locked != SoundLock::kOk) {
    m_device->Unlock();
    Trace("CAudioCtx::Process2 DSERR_BUFFERLOST \n");
    return -1;
  }
  // The cursor wraps before a slot could overrun the end, so a good lock fits in one piece. A
  // split or short region is refused.
  if (second != nullptr || first_bytes < slot) {
    m_device->Unlock();
    Trace("CAudioCtx::Process m_pDSBuf8->Unlock continue\n");
    return -1;
  }
  FillSlot(frame, first);
  m_device->Unlock();

  m_write_cursor += m_slot_size;
  if (m_write_cursor + m_slot_size > buffer_size) {
    m_wrap_mark = m_write_cursor;
    m_write_cursor = 0;
  }

  // The first written chunk starts playback from position 0 at the stored volume. If the start
  // fails, the write cursor is rewound so the next call begins again.
  if (!m_playing) {
    m_device->SetPosition(0);
    m_device->SetVolume(m_volume);
    if (m_device->Play()) {
      m_playing = true;
      Trace("CAudioCtx::Process Audio start to play ~~~~~~~~~~~~ \n");
      return 0;
    }
    m_write_cursor = 0;
    m_wrap_mark = 0;
    Trace("CAudioCtx::Process Start to play failed XXX \n");
    return -1;
  }
  return 0;
}

void AudioOutput::Reset() {
  m_playing = false;
  m_wrap_mark = 0;
  m_write_cursor = 0;
  if (m_device && m_device->HasBuffer()) {
    // Silences with -10000 hundredths of a decibel without touching m_volume, which is applied
    // again when playback next starts.
    m_device->SetVolume(-10000);
    m_device->Stop();
    m_device->SetPosition(0);
  }
}

void AudioOutput::SetVolume(int32_t volume) {
  m_volume = volume;
  if (m_device && m_device->HasBuffer()) m_device->SetVolume(volume);
}

// The format fields are kept, so Create can build the buffer again afterwards.
void AudioOutput::Release() {
  if (!m_device) return;
  m_device->Stop();
  m_device->ReleaseBuffer();
  m_playing = false;
}

}  // namespace trackette
