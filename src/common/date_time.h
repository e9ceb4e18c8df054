// The recorder's six-byte date-time stamp, read as local time of this computer.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

namespace trackette {

// year - 2000, month 1..12, day 1..31, hour, minute, second.
using DateTimeStamp = std::array<uint8_t, 6>;

// Converts a stamp to calendar time through the local-time conversion (daylight saving left to
// the conversion). Returns -1 when the stamp cannot be represented.
std::time_t StampToTime(const uint8_t* stamp);

// Orders two stamps by their converted times: negative, zero or positive.
int CompareStamps(const uint8_t* a, const uint8_t* b);

// Builds a stamp from calendar time in local time; years outside 2000..2255 are clamped.
DateTimeStamp TimeToStamp(std::time_t t);

// "YYYY-MM-DD HH:MM:SS" of the stamp's fields as stored (no conversion).
std::string FormatStamp(const uint8_t* stamp);

}  // namespace trackette
