/*
 * Chooses the layout direction from a language id's primary-language bits and gives it to the Qt
 * application.
 */
#include "ui/texts/text_direction.h"

#include <QGuiApplication>

#include "ui/texts/ui_strings.h"

namespace trackette {
namespace {

constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr uint16_t kPrimaryArabic = 0x01;

}  // namespace

bool IsRightToLeftLanguage(uint16_t language) {
  // The low ten bits hold the primary language: 14337 (0x3801) masks to 1, so it is right-to-left.
  return (language & kPrimaryLanguageMask) == kPrimaryArabic;
}

Qt::LayoutDirection TextDirectionOf(uint16_t language) {
  return IsRightToLeftLanguage(language) ? Qt::RightToLeft : Qt::LeftToRight;
}

void ApplyTextDirection() {
  // Does nothing before a QGuiApplication exists. The direction is set only when it differs from
  // the current one.
  if (qGuiApp == nullptr) return;
  const Qt::LayoutDirection direction = TextDirectionOf(UiLanguage());
  if (QGuiApplication::layoutDirection() != direction)
    QGuiApplication::setLayoutDirection(direction);
}

}  // namespace trackette
