/*
 * Keeps one constexpr table that links control ids to built-in bitmap ids, replacement file names
 * and strip sizes. Both lookups scan it in order and return the first match. Play/Pause and Repeat
 * have two rows each, so looking up the control finds the paused or off picture, which are listed
 * first.
 */
#include "ui/skin/button_table.h"

#include <array>

namespace trackette {
namespace {

// The 26 must equal the row count: extra rows fail to compile, and missing ones become zero-filled
// rows.
constexpr std::array<ButtonBitmap, 26> kButtons = {{
    {kIdOpen, 162, "Open.bmp", {180, 24}},
    {kIdStop, 149, "Stop.bmp", {180, 24}},
    {kIdPlayPause, kBmpPaused, "Play.bmp", {180, 24}},
    {kIdPlayPause, kBmpPlaying, "Pause.bmp", {180, 24}},
    {kIdSave, 154, "Save.bmp", {180, 24}},
    {kIdSnapshot, 1005, "Snapshot.bmp", {180, 24}},
    {kIdSlow, 160, "Back.bmp", {180, 24}},
    {kIdFast, 159, "Next.bmp", {180, 24}},
    {kIdToolBox, 161, "ToolBox.bmp", {180, 24}},
    {kIdMinimise, 155, "Min.bmp", {104, 18}},
    {kIdExit, 151, "Exit.bmp", {184, 18}},
    {kIdDelete, 189, "Delete.bmp", {180, 24}},
    {kIdUnlock, 198, nullptr, {96, 24}},
    {kIdGSensor, 196, nullptr, {96, 24}},
    {kIdMap, 195, nullptr, {96, 24}},
    {kIdLarge, 177, nullptr, {104, 17}},
    {kIdMedium, 178, nullptr, {104, 17}},
    {kIdSmall, 179, nullptr, {104, 17}},
    {kIdMph, 202, nullptr, {120, 14}},
    {kIdKmh, 203, nullptr, {120, 14}},
    {kIdRepair, 204, nullptr, {96, 24}},
    {kIdDockMap, 224, nullptr, {52, 24}},
    {kIdKml, 246, nullptr, {96, 24}},
    {kIdRotation, 256, nullptr, {96, 24}},
    {kIdRepeat, kBmpRepeatOff, nullptr, {96, 24}},
    {kIdRepeat, kBmpRepeatOn, nullptr, {96, 24}},
}};

}  // namespace

const ButtonBitmap* FindButtonBitmap(int32_t control) {
  // The dock-chart button has no row of its own and uses the dock-map row.
  if (control == kIdDockChart) control = kIdDockMap;
  for (const ButtonBitmap& b : kButtons)
    if (b.control == control) return &b;
  return nullptr;
}

const ButtonBitmap* FindBitmapRow(int32_t bitmap) {
  for (const ButtonBitmap& b : kButtons)
    if (b.bitmap == bitmap) return &b;
  return nullptr;
}

}  // namespace trackette
