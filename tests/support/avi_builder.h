// Lays out small AVI files byte by byte, so tests can make exact layouts: RIFF and LIST chunks,
// header chunks, a movi list of chunks with optional trailing user data, and an idx1 index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/recording_model.h"

namespace trackette::test {

using Bytes = std::vector<uint8_t>;

void AppendLE16(Bytes* out, uint16_t v);
void AppendLE32(Bytes* out, uint32_t v);
void AppendId(Bytes* out, const std::string& id);  // four characters
// id, u32 size, payload (no pad byte).
Bytes Chunk(const std::string& id, const Bytes& payload);
// "RIFF" or "LIST", size, type, body.
Bytes ListChunk(const std::string& kind, const std::string& type, const Bytes& body);
Bytes Concat(std::initializer_list<Bytes> parts);

// A recording-like AVI: one MJPEG video stream, one IMA ADPCM audio stream, the chunks in the
// order added, an idx1 index over them.
class AviBuilder {
 public:
  // One chunk of the movi list.
  struct Item {
    std::string id;
    Bytes payload;
    Bytes trailer;  // raw bytes written after the chunk, outside its size (user data)
    bool indexed = true;
  };

  std::string form = "AVI ";
  std::string video_handler = "MJPG";
  uint32_t width = 64;
  uint32_t height = 48;
  uint32_t rate = 30;
  uint32_t scale = 1;
  std::optional<uint32_t> total_frames;  // default: the number of video chunks
  bool with_audio = true;
  uint16_t audio_tag = 17;
  uint16_t audio_bits = 4;
  uint16_t audio_channels = 1;
  uint32_t sample_rate = 16160;
  std::optional<Bytes> strd;  // the private stream header chunk's payload
  bool with_index = true;
  std::vector<AVIINDEX_ENTRY> extra_index;  // put into the index as given...
  size_t extra_index_before = SIZE_MAX;  // ...before the entry of this item (default: at the end)

  // Adds a video chunk ("00dc") with a payload that names the frame; returns its payload.
  const Bytes& AddVideo(uint32_t size = 0);
  // Adds an audio chunk ("01wb"), optionally followed by raw trailer bytes (see UserDataTrailer).
  const Bytes& AddAudio(uint32_t size = 1010, const Bytes& trailer = {});
  void Add(Item item) { m_items.push_back(std::move(item)); }
  // The "USR1" + u16 length + data trailer (the length is the data's size).
  static Bytes UserDataTrailer(const Bytes& data);
  static Bytes UserDataTrailer(uint16_t declared_length, const Bytes& data);

  Bytes Build() const;
  // After Build: where the movi list's type lies (index offsets count from it).
  size_t MoviTypePosition() const { return m_movi_type; }
  const std::vector<Item>& Items() const { return m_items; }
  std::vector<Item>& MutableItems() { return m_items; }

 private:
  std::vector<Item> m_items;
  uint32_t m_video_count = 0;
  uint32_t m_audio_count = 0;
  mutable size_t m_movi_type = 0;
};

}  // namespace trackette::test
