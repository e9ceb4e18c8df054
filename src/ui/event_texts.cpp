/*
 * Turns driving events into interface texts. Kind names come from the UI string table, and
 * distances and speeds fill its "%1" patterns. EventLine joins the kind, the local time and, when
 * asked, the speed, with two spaces between each part.
 */
#include "ui/event_texts.h"

#include <cmath>

#include "engine/trips.h"
#include "ui/texts/ui_strings.h"

namespace trackette {

QString EventKindText(DrivingEventKind kind) {
  switch (kind) {
    case DrivingEventKind::kHardBraking:
      return LoadUiString(kTextHardBraking);
    case DrivingEventKind::kHardAcceleration:
      return LoadUiString(kTextHardAcceleration);
    case DrivingEventKind::kHardCornering:
      return LoadUiString(kTextHardCornering);
    case DrivingEventKind::kImpact:
      return LoadUiString(kTextImpact);
    case DrivingEventKind::kOverspeed:
      return LoadUiString(kTextOverspeed);
    case DrivingEventKind::kProtected:
      return LoadUiString(kTextProtected);
  }
  // A value outside the listed kinds falls through the switch to the engine's own name for it,
  // read as Latin-1.
  return QString::fromLatin1(DrivingEventKindName(kind));
}

QString DistanceText(double metres) {
  // Metres become kilometres with one decimal, rounded: 12345 m gives "12.3".
  return LoadUiString(kTextKilometres).arg(metres / 1000.0, 0, 'f', 1);
}

QString SpeedText(double kmh) {
  // lround rounds halves away from zero, so 86.5 gives 87.
  return LoadUiString(kTextKilometresPerHour).arg(static_cast<long long>(std::lround(kmh)));
}

QString EventLine(const DrivingEvent& event, bool with_speed) {
  QString line = EventKindText(event.kind) + QStringLiteral("  ") +
                 QString::fromStdString(LocalTimeText(event.time));
  // The speed is added only for an event with a position, even when with_speed is true.
  if (with_speed && event.has_position) line += QStringLiteral("  ") + SpeedText(event.speed_kmh);
  return line;
}

}  // namespace trackette
