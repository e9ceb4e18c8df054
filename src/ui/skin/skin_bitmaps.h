// The skin's pictures: a file of the folder "UI" under the current folder replaces a built-in
// picture when it exists and can be read.
#pragma once

#include <QPixmap>
#include <cstdint>
#include <filesystem>

namespace trackette {

// The replacing file of a bitmap id ("UI/<name>.bmp"), empty when the picture has none.
std::filesystem::path ReplacementFile(int32_t bitmap);

QPixmap LoadSkinBitmap(int32_t bitmap);

// Paints the background picture onto a client area of the given size: the four quadrants
// unscaled in the corners, the bands between them stretched from the picture's middle strips.
void PaintSkinBackground(QPainter& painter, const QPixmap& background, QSize client);

}  // namespace trackette
