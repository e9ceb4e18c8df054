/*
 * Looks up an interface text by id in the current language through LoadUiString.
 */
#include "ui/source_texts.h"

#include "ui/texts/ui_strings.h"

namespace trackette {

QString UiText(int id) {
  return LoadUiString(static_cast<uint32_t>(id));
}

}  // namespace trackette
