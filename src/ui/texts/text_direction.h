// The direction in which the program shows the texts of its language. The skinned main window
// keeps its own left-to-right arrangement; dialogs, message boxes, menus and tool-tips follow the
// language.
#pragma once

#include <Qt>
#include <cstdint>

namespace trackette {

// True for the languages written from right to left that have a string table (Arabic, in any of
// its regional ids).
bool IsRightToLeftLanguage(uint16_t language);

// Right-to-left for such a language, else left-to-right.
Qt::LayoutDirection TextDirectionOf(uint16_t language);

// Gives the application the direction of the current interface language (UiLanguage); windows
// that do not set a direction of their own take it.
void ApplyTextDirection();

}  // namespace trackette
