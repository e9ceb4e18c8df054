// The recorder's metadata interface: recording header, GPS, G-sensor and image-quality data.
#pragma once

#include <cstdint>

#include "format/recording_model.h"

namespace trackette {

class KVCodecInstance {
 public:
  virtual ~KVCodecInstance() = default;
  // Each returns a new buffer owned by the caller (release with FreeBuffer) and its size in
  // bytes, or null with size 0.
  virtual uint8_t* ReadGps(uint32_t* size) = 0;
  virtual uint8_t* ReadGSensor(uint32_t* size, GSensorHeader* header) = 0;
  virtual uint8_t* ReadIq(uint32_t* size, IqHeader* header) = 0;
  virtual uint8_t* ReadHeader(uint32_t* size) = 0;
  virtual void FreeBuffer(uint8_t* buffer) = 0;
};

}  // namespace trackette
