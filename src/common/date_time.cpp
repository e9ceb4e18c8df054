/*
 * Converts the recorder's six-byte stamps to and from calendar time through local time, orders
 * stamps by converted time, and formats their stored fields as text. CompareStamps goes through
 * StampToTime, so two stamps that both fail conversion compare equal.
 */
#include "common/date_time.h"

#include <cstdio>

namespace trackette {

std::time_t StampToTime(const uint8_t* stamp) {
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so a stored year byte of 5 (2005) becomes 105 and
  // month 1 becomes 0.
  tm.tm_year = stamp[0] + 100;
  tm.tm_mon = stamp[1] - 1;
  tm.tm_mday = stamp[2];
  tm.tm_hour = stamp[3];
  tm.tm_min = stamp[4];
  tm.tm_sec = stamp[5];
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

int CompareStamps(const uint8_t* a, const uint8_t* b) {
  const std::time_t ta = StampToTime(a);
  const std::time_t tb = StampToTime(b);
  return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

DateTimeStamp TimeToStamp(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  int year = tm.tm_year - 100;
  if (year < 0) year = 0;
  if (year > 255) year = 255;
  return {static_cast<uint8_t>(year),       static_cast<uint8_t>(tm.tm_mon + 1),
          static_cast<uint8_t>(tm.tm_mday), static_cast<uint8_t>(tm.tm_hour),
          static_cast<uint8_t>(tm.tm_min),  static_cast<uint8_t>(tm.tm_sec)};
}

std::string FormatStamp(const uint8_t* stamp) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 2000 + stamp[0], stamp[1],
                stamp[2], stamp[3], stamp[4], stamp[5]);
  return text;
}

}  // namespace trackette
