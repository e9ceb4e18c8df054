// Interface texts of the driving events: the commands, the trip columns of the group list, the
// names of the event kinds and the one-line descriptions the grid and the map show.
#pragma once

#include <QString>

#include "engine/driving_events.h"

namespace trackette {

struct DrivingEvent;

inline constexpr int kTextNextEvent = 570;
inline constexpr int kTextPreviousEvent = 571;
inline constexpr int kTextDistanceColumn = 572;
inline constexpr int kTextMaxSpeedColumn = 573;
inline constexpr int kTextKilometres = 574;         // "%1 km"
inline constexpr int kTextKilometresPerHour = 575;  // "%1 km/h"
inline constexpr int kTextHardBraking = 576;
inline constexpr int kTextHardAcceleration = 577;
inline constexpr int kTextHardCornering = 578;
inline constexpr int kTextImpact = 579;
inline constexpr int kTextOverspeed = 580;
inline constexpr int kTextProtected = 581;

// The name of an event kind in the current language.
QString EventKindText(DrivingEventKind kind);

// "12.3 km": a distance in metres as kilometres with one decimal.
QString DistanceText(double metres);
// "87 km/h": a speed rounded to whole kilometres per hour.
QString SpeedText(double kmh);

// One line about an event: its kind and local time, and its speed when `with_speed` and it has a
// position ("Hard braking  2024-05-17 11:00:03  42 km/h").
QString EventLine(const DrivingEvent& event, bool with_speed);

}  // namespace trackette
