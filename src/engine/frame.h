// _frame_t: the record handed to the decoders and kept in the frame queues. Its fields follow one
// another without gaps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trackette {

// Frame kinds; for video the kind is also the decoder identifier.
enum : int32_t {
  kFrameMjpeg = 8,
  ft_imaadpcm = 48,
};

// GPS state of a frame.
enum : int32_t {
  kGpsNotEvaluated = 0,
  kGpsAttached = 1,
  kGpsUnusable = 2,
};

#pragma pack(push, 1)
struct _frame_t {
  uint8_t* data;        // first payload byte (inside a queue arena)
  int32_t fsize;        // payload size in bytes
  int32_t ftype;        // kFrameMjpeg or ft_imaadpcm
  int32_t reserved1;    // not used by the engine
  int32_t speed_code;   // facade speed code at delivery time (1 normal)
  int64_t wall_time;    // seconds since 1970: recording start plus the frame's time
  int32_t reserved2;    // not used by the engine
  uint8_t reserved3;    // not used by the engine
  int32_t gps_state;    // kGpsNotEvaluated, kGpsAttached, kGpsUnusable
  int32_t frame_index;  // within its recording
  double latitude;      // the attached fix, when gps_state is kGpsAttached
  double longitude;
  double speed;  // km/h
  double course;
  uint8_t reserved4[2];   // not used by the engine
  int32_t config_length;  // decoder configuration bytes, 0 when none
  uint8_t* config;
};
#pragma pack(pop)

static_assert(offsetof(_frame_t, fsize) == 8);
static_assert(offsetof(_frame_t, ftype) == 12);
static_assert(offsetof(_frame_t, speed_code) == 20);
static_assert(offsetof(_frame_t, wall_time) == 24);
static_assert(offsetof(_frame_t, gps_state) == 37);
static_assert(offsetof(_frame_t, frame_index) == 41);
static_assert(offsetof(_frame_t, latitude) == 45);
static_assert(offsetof(_frame_t, course) == 69);
static_assert(offsetof(_frame_t, config_length) == 79);
static_assert(offsetof(_frame_t, config) == 83);
static_assert(sizeof(_frame_t) == 91);

}  // namespace trackette
