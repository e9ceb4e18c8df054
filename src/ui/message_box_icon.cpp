/*
 * Maps each box kind to the standard QMessageBox icon; kNone and any value outside the enum give
 * NoIcon.
 */
#include "ui/message_box_icon.h"

namespace trackette {

QMessageBox::Icon MessageBoxIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kInformation:
      return QMessageBox::Information;
    case BoxIcon::kWarning:
      return QMessageBox::Warning;
    case BoxIcon::kError:
      return QMessageBox::Critical;
    case BoxIcon::kQuestion:
      return QMessageBox::Question;
    case BoxIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace trackette
