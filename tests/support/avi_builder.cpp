/*
 * Builds little-endian RIFF AVI byte images for tests from nested id-size-payload chunks. AddVideo
 * and AddAudio record items in m_items in order. Build then makes the hdrl list from the public
 * settings, the movi list from the items (each followed by its optional trailer), and an idx1 from
 * the indexed items plus the extra_index entries, which are placed before item extra_index_before.
 * Items must all be added before Build. Build also records where the "movi" type lies in the
 * result.
 */
#include "support/avi_builder.h"

#include <cstring>

#include "format/avi_records.h"

namespace trackette::test {

void AppendLE16(Bytes* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

void AppendLE32(Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Ids shorter than four characters are padded with spaces ("AVI" becomes "AVI "). Any characters
// past the fourth are dropped.
void AppendId(Bytes* out, const std::string& id) {
  for (size_t i = 0; i < 4; ++i)
    out->push_back(i < id.size() ? static_cast<uint8_t>(id[i]) : ' ');
}

Bytes Chunk(const std::string& id, const Bytes& payload) {
  Bytes out;
  AppendId(&out, id);
  AppendLE32(&out, static_cast<uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The size counts the four-byte type as well as the body.
Bytes ListChunk(const std::string& kind, const std::string& type, const Bytes& body) {
  Bytes out;
  AppendId(&out, kind);
  AppendLE32(&out, static_cast<uint32_t>(body.size() + 4));
  AppendId(&out, type);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Size 0 picks 100 + (n × 7) % 50 bytes, so the third picture (n = 2) gets 114. The returned
// reference points into m_items and is invalidated by a later Add.
const Bytes& AviBuilder::AddVideo(uint32_t size) {
  const uint32_t n = m_video_count++;
  Bytes payload(size != 0 ? size : 100 + (n * 7) % 50);
  for (size_t i = 0; i < payload.size(); ++i)
    payload[i] = static_cast<uint8_t>(n * 31 + i);
  payload[0] = 0xFF;
  payload[1] = 0xD8;
  m_items.push_back(Item{"00dc", std::move(payload), {}, true});
  return m_items.back().payload;
}

// The trailer is written after the chunk and is not counted in its size.
const Bytes& AviBuilder::AddAudio(uint32_t size, const Bytes& trailer) {
  const uint32_t n = m_audio_count++;
  Bytes payload(size);
  for (size_t i = 0; i < payload.size(); ++i)
    payload[i] = static_cast<uint8_t>(0x80 + n * 13 + i);
  m_items.push_back(Item{"01wb", std::move(payload), trailer, true});
  return m_items.back().payload;
}

Bytes AviBuilder::UserDataTrailer(const Bytes& data) {
  return UserDataTrailer(static_cast<uint16_t>(data.size()), data);
}

// The declared length is written as given, whatever size data has.
Bytes AviBuilder::UserDataTrailer(uint16_t declared_length, const Bytes& data) {
  Bytes out;
  AppendId(&out, "USR1");
  AppendLE16(&out, declared_length);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes AviBuilder::Build() const {
  uint32_t video_chunks = 0;
  for (const Item& item : m_items)
    if (item.id == "00dc" || item.id == "00db") ++video_chunks;
  // total_frames, when set, overrides the count of 00dc and 00db chunks.
  const uint32_t frames = total_frames.value_or(video_chunks);

  AviMainHeader avih{};
  // Microseconds per frame is 1,000,000 × scale / rate. Scale 1 and rate 15 give 66666, and rate 0
  // gives 0.
  avih.micro_sec_per_frame = rate != 0 ? static_cast<uint32_t>(1'000'000ULL * scale / rate) : 0;
  avih.flags = with_index ? kAviHasIndex : 0;
  avih.total_frames = frames;
  avih.streams = with_audio ? 2 : 1;
  avih.width = width;
  avih.height = height;
  Bytes avih_bytes(sizeof avih);
  std::memcpy(avih_bytes.data(), &avih, sizeof avih);

  AviStreamHeader vids{};
  std::memcpy(&vids.type, "vids", 4);
  if (video_handler.empty()) {
    vids.handler = 0;
  } else {
    std::memcpy(&vids.handler, video_handler.data(), 4);
  }
  vids.scale = scale;
  vids.rate = rate;
  vids.length = frames;
  Bytes vids_bytes(sizeof vids);
  std::memcpy(vids_bytes.data(), &vids, sizeof vids);

  BitmapInfoHeader bih{};
  bih.size = sizeof bih;
  bih.width = static_cast<int32_t>(width);
  bih.height = static_cast<int32_t>(height);
  bih.planes = 1;
  bih.bit_count = 24;
  std::memcpy(&bih.compression, "MJPG", 4);
  Bytes bih_bytes(sizeof bih);
  std::memcpy(bih_bytes.data(), &bih, sizeof bih);

  Bytes video_strl = Concat({Chunk("strh", vids_bytes), Chunk("strf", bih_bytes)});
  if (strd) video_strl = Concat({video_strl, Chunk("strd", *strd)});
  Bytes hdrl_body = Concat({Chunk("avih", avih_bytes), ListChunk("LIST", "strl", video_strl)});

  if (with_audio) {
    AviStreamHeader auds{};
    std::memcpy(&auds.type, "auds", 4);
    auds.scale = 1;
    auds.rate = sample_rate;
    Bytes auds_bytes(sizeof auds);
    std::memcpy(auds_bytes.data(), &auds, sizeof auds);
    WaveFormat wave{};
    wave.format_tag = audio_tag;
    wave.channels = audio_channels;
    wave.samples_per_sec = sample_rate;
    wave.avg_bytes_per_sec = sample_rate / 2;
    wave.block_align = 256;
    wave.bits_per_sample = audio_bits;
    Bytes wave_bytes(sizeof wave);
    std::memcpy(wave_bytes.data(), &wave, sizeof wave);
    hdrl_body = Concat(
        {hdrl_body, ListChunk("LIST", "strl",
                              Concat({Chunk("strh", auds_bytes), Chunk("strf", wave_bytes)}))});
  }
  const Bytes hdrl = ListChunk("LIST", "hdrl", hdrl_body);

  Bytes movi_body;
  Bytes index;
  auto append_extra = [&] {
    for (const AVIINDEX_ENTRY& e : extra_index) {
      AppendLE32(&index, e.chunk_id);
      AppendLE32(&index, e.flags);
      AppendLE32(&index, e.offset);
      AppendLE32(&index, e.size);
    }
  };
  for (size_t n = 0; n < m_items.size(); ++n) {
    const Item& item = m_items[n];
    // Extra entries go just before item n's own entry. If extra_index_before is past the last
    // item, they go at the end.
    if (n == extra_index_before) append_extra();
    // Offsets count from the "movi" type field, so the first chunk's offset is 4.
    const uint32_t offset = static_cast<uint32_t>(movi_body.size() + 4);
    const Bytes chunk = Chunk(item.id, item.payload);
    movi_body.insert(movi_body.end(), chunk.begin(), chunk.end());
    movi_body.insert(movi_body.end(), item.trailer.begin(), item.trailer.end());
    if (!item.indexed) continue;
    AppendId(&index, item.id);
    // Sound entries get flags 0, and every other entry gets 0x10.
    AppendLE32(&index, item.id == "01wb" ? 0 : 0x10);
    AppendLE32(&index, offset);
    AppendLE32(&index, static_cast<uint32_t>(item.payload.size()));
  }
  if (extra_index_before >= m_items.size()) append_extra();
  const Bytes movi = ListChunk("LIST", "movi", movi_body);
  Bytes body = Concat({hdrl, movi});
  if (with_index) body = Concat({body, Chunk("idx1", index)});
  const Bytes riff = ListChunk("RIFF", form, body);
  // The offset is the 12-byte RIFF header and form, then hdrl, then the 8-byte LIST header, which
  // lands on the file offset of "movi".
  m_movi_type = 12 + hdrl.size() + 8;
  return riff;
}

}  // namespace trackette::test
