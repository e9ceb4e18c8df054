// The standard message box's icon for each kind of box the windows show.
#pragma once

#include <QMessageBox>

#include "ui/main_window.h"

namespace trackette {

QMessageBox::Icon MessageBoxIcon(BoxIcon icon);

}  // namespace trackette
