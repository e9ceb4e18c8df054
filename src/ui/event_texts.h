// Interface texts of the driving-event commands.
#pragma once

namespace trackette {

inline constexpr int kTextNextEvent = 570;
inline constexpr int kTextPreviousEvent = 571;

}  // namespace trackette
