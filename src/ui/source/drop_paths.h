// The files and folders dropped on the window, as paths in drop order.
#pragma once

#include <string>
#include <vector>

class QMimeData;

namespace trackette {

// The local paths among the dropped items, in their order; anything that is not a local file or
// folder (a web address, text) is left out.
std::vector<std::string> DroppedPaths(const QMimeData* data);

}  // namespace trackette
