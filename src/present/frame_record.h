// The frame record handed to the decoders and kept in the frame queues: one video or audio
// chunk's payload with its delivery details and the GPS fix of the frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trackette {

// Frame kinds (`ftype`); for video the kind is also the decoder's codec identifier.
inline constexpr int32_t kFrameMjpeg = 8;
inline constexpr int32_t ft_imaadpcm = 48;

// GPS state of a frame.
inline constexpr int32_t kGpsNotEvaluated = 0;
inline constexpr int32_t kGpsAttached = 1;
inline constexpr int32_t kGpsUnusable = 2;

#pragma pack(push, 1)

struct _frame_t {
  uint8_t* data;         // first payload byte
  int32_t fsize;         // payload size in bytes
  int32_t ftype;         // kFrameMjpeg or ft_imaadpcm
  int32_t reserved1;     // not used by the engine
  int32_t speed;         // the facade's speed code at delivery
  int64_t time;          // wall-clock time, seconds since 1970
  int32_t reserved2;     // not used by the engine
  uint8_t reserved3;     // not used by the engine
  int32_t gps_state;     // kGpsNotEvaluated, kGpsAttached or kGpsUnusable
  int32_t index;         // frame index within its recording
  double latitude;       // degrees, south negative
  double longitude;      // degrees, west negative
  double speed_kmh;      // km/h
  double course;         // course value
  uint8_t reserved4[2];  // not used by the engine
  int32_t config_size;   // length of the stream's decoder configuration, 0 when none
  uint8_t* config;       // the stream's decoder configuration bytes
};

#pragma pack(pop)

static_assert(sizeof(void*) == 8);
static_assert(sizeof(_frame_t) == 91);
static_assert(offsetof(_frame_t, fsize) == 8);
static_assert(offsetof(_frame_t, ftype) == 12);
static_assert(offsetof(_frame_t, speed) == 20);
static_assert(offsetof(_frame_t, time) == 24);
static_assert(offsetof(_frame_t, gps_state) == 37);
static_assert(offsetof(_frame_t, index) == 41);
static_assert(offsetof(_frame_t, latitude) == 45);
static_assert(offsetof(_frame_t, longitude) == 53);
static_assert(offsetof(_frame_t, speed_kmh) == 61);
static_assert(offsetof(_frame_t, course) == 69);
static_assert(offsetof(_frame_t, config_size) == 79);
static_assert(offsetof(_frame_t, config) == 83);

}  // namespace trackette
