// Interface texts of the clip commands: the marks, the clip dialog and the export's progress.
#pragma once

#include <cstdint>

namespace trackette {

inline constexpr uint32_t kTextExportClip = 586;
inline constexpr uint32_t kTextMarkIn = 587;
inline constexpr uint32_t kTextMarkOut = 588;
inline constexpr uint32_t kTextClipTitle = 589;
inline constexpr uint32_t kTextClipFrom = 590;
inline constexpr uint32_t kTextClipTo = 591;
inline constexpr uint32_t kTextClipHud = 592;
inline constexpr uint32_t kTextClipSaveAs = 593;
inline constexpr uint32_t kTextCancel = 594;
inline constexpr uint32_t kTextClipEndBeforeStart = 595;
inline constexpr uint32_t kTextClipOutsideList = 596;
inline constexpr uint32_t kTextClipProgress = 597;
inline constexpr uint32_t kTextClipWritten = 598;
inline constexpr uint32_t kTextClipFailed = 599;
// Texts shared with other windows: "Ok", "Channel" and "Sure to overwrite?".
inline constexpr uint32_t kTextOk = 128;
inline constexpr uint32_t kTextChannel = 154;
inline constexpr uint32_t kTextSureToOverwrite = 356;

}  // namespace trackette
