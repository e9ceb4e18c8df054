// trackette: the desktop program. trackette [FILE|FOLDER ...] [--card DRIVE|IMAGE]
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ui/main_window.h"
#include "ui/map/map_network.h"
#include "ui/quit_signals.h"

#if defined(__SANITIZE_ADDRESS__)
// Chromium inside Qt WebEngine (the map window) frees some objects with another size than it
// allocated them with: that report is off in sanitizer builds of the program.
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}
#endif

int main(int argc, char** argv) {
  // Before any thread exists, so that every thread leaves these signals to the window's thread.
  trackette::QuitOnSignals::BlockQuitSignals();
  // The map window's browser shares its drawing contexts with the program's.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Trackette"));
  std::vector<std::string> paths;
  std::string card;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--card") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "trackette: --card needs a drive or a card image\n");
        return 2;
      }
      card = argv[++i];
    } else if (a == "--help" || a == "-h") {
      std::printf("usage: trackette [FILE|FOLDER ...] [--card DRIVE|IMAGE]\n");
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "trackette: unknown option %s\n", a.c_str());
      return 2;
    } else {
      paths.push_back(a);
    }
  }
  trackette::MainWindowOptions options;
  options.map_network = trackette::SystemMapNetwork();
  options.map_browser = true;
  trackette::ZADIZEZIri window(std::move(options));
  // SIGTERM, SIGINT and SIGHUP close the window as its Exit button does.
  trackette::QuitOnSignals quit(&window);
  window.show();
  if (!card.empty()) {
    window.OpenCardSource(card);
  } else if (!paths.empty()) {
    window.OpenPaths(paths);
  }
  return QApplication::exec();
}
