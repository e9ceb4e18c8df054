#include "engine/clip_span.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "format/recording_groups.h"

namespace trackette {
namespace {

// Times near 2^31 seconds carry about 2e-7 s of rounding; a frame boundary is met within this
// share of a frame.
constexpr double kFrameSlack = 1e-3;

}  // namespace

std::vector<ClipPiece> ClipPieces(const std::vector<KVFileInfo>& list, double from, double to) {
  std::vector<ClipPiece> pieces;
  double covered = from;  // the clip is complete up to here
  for (size_t i = 0; i < list.size() && covered < to; ++i) {
    const KVFileInfo& info = list[i];
    if (info.fps == 0 || info.total_frames == 0) continue;
    const double start = static_cast<double>(TimesOf(info).start);
    const double fps = info.fps;
    // Frames starting at or after `covered` and before `to`, rounded to the nearest frame.
    const double first = std::max(0.0, std::ceil((covered - start) * fps - kFrameSlack));
    const double end =
        std::min<double>(info.total_frames, std::ceil((to - start) * fps - kFrameSlack));
    if (end <= first) continue;
    pieces.push_back(
        {static_cast<int32_t>(i), static_cast<uint32_t>(first), static_cast<uint32_t>(end)});
    covered = start + end / fps;
  }
  return pieces;
}

std::optional<double> ParseClipTime(const std::string& text, double list_start) {
  int y, mo, d, h, mi, n = 0;
  double s;
  std::tm tm{};
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%lf%n", &y, &mo, &d, &h, &mi, &s, &n) == 6 &&
      static_cast<size_t>(n) == text.size()) {
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
  } else if (std::sscanf(text.c_str(), "%d:%d:%lf%n", &h, &mi, &s, &n) == 3 &&
             static_cast<size_t>(n) == text.size()) {
    const std::time_t day = static_cast<std::time_t>(list_start);
    localtime_r(&day, &tm);
  } else {
    char* end = nullptr;
    const double offset = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(offset) || offset < 0) return std::nullopt;
    return list_start + offset;
  }
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || !(s >= 0 && s < 61)) return std::nullopt;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  const std::time_t whole = std::mktime(&tm);
  if (whole == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<double>(whole) + s;
}

}  // namespace trackette
