// The header blocks the AVI writer keeps as images of the file and rewrites in place: the main
// header block, the stream lists, the OpenDML list, the movi list header and the AVIX part header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/avi_records.h"

namespace trackette {

#pragma pack(push, 1)

// The file's first 88 bytes: RIFF header, hdrl list header and the avih chunk.
struct AviMainHeaderBlock {
  uint32_t riff_id;    // "RIFF"
  uint32_t riff_size;  // first part
  uint32_t form_type;  // "AVI "
  uint32_t list_id;    // "LIST"
  uint32_t hdrl_size;
  uint32_t hdrl_type;  // "hdrl"
  uint32_t avih_id;    // "avih"
  uint32_t avih_size;  // 56
  AviMainHeader avih;
};
static_assert(sizeof(AviMainHeaderBlock) == 88);
static_assert(offsetof(AviMainHeaderBlock, riff_size) == 4);
static_assert(offsetof(AviMainHeaderBlock, hdrl_size) == 16);
static_assert(offsetof(AviMainHeaderBlock, avih) == 32);
static_assert(offsetof(AviMainHeaderBlock, avih) + offsetof(AviMainHeader, total_frames) == 48);
static_assert(offsetof(AviMainHeaderBlock, avih) + offsetof(AviMainHeader, width) == 64);

// The video strl list: strh and a 40-byte bitmap header.
struct AviVideoStreamList {
  uint32_t list_id;    // "LIST"
  uint32_t list_size;  // 108
  uint32_t strl_type;  // "strl"
  uint32_t strh_id;    // "strh"
  uint32_t strh_size;  // 48
  AviStreamHeader strh;
  uint32_t strf_id;    // "strf"
  uint32_t strf_size;  // 40
  BitmapInfoHeader strf;
};
static_assert(sizeof(AviVideoStreamList) == 116);
static_assert(offsetof(AviVideoStreamList, strh) == 20);
static_assert(offsetof(AviVideoStreamList, strf_id) == 68);
static_assert(offsetof(AviVideoStreamList, strf) == 76);

// The audio strl list: strh and a 16-byte wave format.
struct AviAudioStreamList {
  uint32_t list_id;    // "LIST"
  uint32_t list_size;  // 84
  uint32_t strl_type;  // "strl"
  uint32_t strh_id;    // "strh"
  uint32_t strh_size;  // 48
  AviStreamHeader strh;
  uint32_t strf_id;    // "strf"
  uint32_t strf_size;  // 16
  WaveFormat strf;
};
static_assert(sizeof(AviAudioStreamList) == 92);
static_assert(offsetof(AviAudioStreamList, strh) == 20);
static_assert(offsetof(AviAudioStreamList, strf_id) == 68);
static_assert(offsetof(AviAudioStreamList, strf) == 76);

// The OpenDML list with the frame count over all parts.
struct AviOdmlList {
  uint32_t list_id;    // "LIST"
  uint32_t list_size;  // 16
  uint32_t odml_type;  // "odml"
  uint32_t dmlh_id;    // "dmlh"
  uint32_t dmlh_size;  // 4
  uint32_t total_frames;
};
static_assert(sizeof(AviOdmlList) == 24);
static_assert(offsetof(AviOdmlList, total_frames) == 20);

// "LIST", size, type.
struct AviListHeader {
  uint32_t id;
  uint32_t size;
  uint32_t type;
};
static_assert(sizeof(AviListHeader) == 12);

// Chunk id and payload size.
struct AviChunkHeader {
  uint32_t id;
  uint32_t size;
};
static_assert(sizeof(AviChunkHeader) == 8);

// The head of each continuation part: "RIFF", size, "AVIX", "LIST", size, "movi".
struct AviAvixHeader {
  uint32_t riff_id;
  uint32_t riff_size;
  uint32_t form_type;
  uint32_t list_id;
  uint32_t list_size;
  uint32_t movi_type;
};
static_assert(sizeof(AviAvixHeader) == 24);
static_assert(offsetof(AviAvixHeader, list_size) == 16);

#pragma pack(pop)

}  // namespace trackette
