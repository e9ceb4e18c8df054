/*
 * Turns the dragged data of a drop into a list of local path strings.
 */
#include "ui/source/drop_paths.h"

#include <QMimeData>
#include <QUrl>

namespace trackette {

std::vector<std::string> DroppedPaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    // URLs that are not local, such as web addresses, are skipped.
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (!path.isEmpty()) paths.push_back(path.toStdString());
  }
  return paths;
}

}  // namespace trackette
