/*
 * Derives time spans from the player's list and checks a clip span against it. A recording lasts
 * total_frames / fps seconds from its start. The list's span runs from the first recording's start
 * to the latest end among the recordings. A clip span fits when it lies inside that span, give or
 * take a millisecond, and ClipPieces finds pieces in it.
 */
#include "ui/clip/clip_span_check.h"

#include <algorithm>

#include "engine/clip_span.h"
#include "format/recording_groups.h"
#include "ui/clip/clip_texts.h"

namespace trackette {
namespace {

// Times read back from the dialog's editors carry a millisecond of rounding.
constexpr double kEdgeSlack = 1e-3;

double EndOf(const KVFileInfo& info) {
  const double start = static_cast<double>(TimesOf(info).start);
  // A recording with fps 0 lasts no time. Example: start 1000 with 900 frames at 30 fps ends at
  // 1030.
  return info.fps == 0 ? start : start + static_cast<double>(info.total_frames) / info.fps;
}

}  // namespace

TimeSpan RecordingsSpan(const std::vector<KVFileInfo>& list, int first, int count) {
  const int size = static_cast<int>(list.size());
  if (first < 0 || count <= 0 || first >= size) return {};
  // A run reaching past the list is cut at the list's last recording.
  const int last = std::min(size, first + count) - 1;
  TimeSpan span{static_cast<double>(TimesOf(list[static_cast<size_t>(first)]).start), 0};
  // The end is the largest end in the run, not simply the last recording's end.
  for (int i = first; i <= last; ++i)
    span.to = std::max(span.to, EndOf(list[static_cast<size_t>(i)]));
  return span;
}

double FrameTime(const std::vector<KVFileInfo>& list, int index, uint32_t frame) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return 0;
  const KVFileInfo& info = list[static_cast<size_t>(index)];
  const double start = static_cast<double>(TimesOf(info).start);
  return info.fps == 0 ? start : start + static_cast<double>(frame) / info.fps;
}

uint32_t ClipSpanProblem(const std::vector<KVFileInfo>& list, const TimeSpan& span) {
  // The negated comparison also refuses a span whose edges are NaN.
  if (!(span.to > span.from)) return kTextClipEndBeforeStart;
  const TimeSpan whole = RecordingsSpan(list, 0, static_cast<int>(list.size()));
  // An empty list gives a whole span of {0, 0}, so emptiness is tested on its own. A span inside
  // the whole list can still fall in a gap between recordings; ClipPieces then finds nothing in
  // it.
  if (list.empty() || span.from < whole.from - kEdgeSlack || span.to > whole.to + kEdgeSlack ||
      ClipPieces(list, span.from, span.to).empty())
    return kTextClipOutsideList;
  return 0;
}

}  // namespace trackette
