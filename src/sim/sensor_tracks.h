// The recorder's sensor data for a simulated drive: one GPS fix per second, G-sensor samples ten
// times a second, one image-quality record per video frame.
#pragma once

#include <cstdint>
#include <vector>

#include "common/date_time.h"
#include "format/recording_model.h"
#include "sim/drive_profile.h"

namespace trackette::sim {

// Adds whole seconds to a stamp by plain calendar arithmetic (no time zone involved).
DateTimeStamp AddSeconds(const DateTimeStamp& stamp, int64_t seconds);

// One fix per second: time key = second × fps; status 'A' (ddmm.mmmm, knots), 'C' (ddmm.mmmm,
// km/h), 'B' (decimal degrees, km/h) or 'V' (no fix, position fields zero).
std::vector<GpsRecord> MakeGpsTrack(const DriveProfile& drive, uint32_t seconds, uint32_t fps,
                                    char status, const DateTimeStamp& start);

// Ten samples a second: X along the course (braking negative), Y across it, Z up with gravity and
// road bumps. The values are raw, such that the header's levels scale them to the drive's
// acceleration (RawGSensorForG).
std::vector<GSensorSample> MakeGSensorTrack(const DriveProfile& drive, uint32_t seconds,
                                            uint32_t fps, uint64_t seed,
                                            const GSensorHeader& levels);

// One image-quality record for a frame whose mean picture luminance is mean_luma (0..255).
IqRecord MakeIqRecord(uint32_t frame, double mean_luma, bool night);

}  // namespace trackette::sim
