// The program's built-in pictures, drawn by code: four-state button strips, the background, the
// title, the slider channels and thumbs, the GPS-fix and heading pictures.
#pragma once

#include <QPixmap>
#include <cstdint>

namespace trackette {

// The built-in picture of a bitmap id; a null pixmap for an unknown id.
QPixmap DrawBuiltInBitmap(int32_t bitmap, int slider_width = 0);

}  // namespace trackette
