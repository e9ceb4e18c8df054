// trackette: the desktop program. trackette [FILE|FOLDER ...] [--card DRIVE|IMAGE]
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <optional>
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

namespace {

constexpr int kUsageError = 2;

// What the command line asks the window to open.
struct StartLine {
  std::vector<std::string> paths;
  std::string card;
};

// Reads the command line before the window system is touched, so that --help and --version
// answer without a display. Gives the exit status when the program ends here.
std::optional<int> ReadStartLine(int argc, char** argv, StartLine* line) {
  QCoreApplication core(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("trackette"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TRACKETTE_VERSION));
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Trackette: plays the recordings of a car video recorder with their GPS "
                     "track, G-sensor data and map, and manages its SD cards."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption card(QStringLiteral("card"),
                                QStringLiteral("Open the recordings of this card drive or card "
                                               "image."),
                                QStringLiteral("DRIVE|IMAGE"));
  parser.addOption(card);
  parser.addPositionalArgument(QStringLiteral("FILE|FOLDER"),
                               QStringLiteral("Recordings, or folders of recordings, to open."),
                               QStringLiteral("[FILE|FOLDER...]"));
  if (!parser.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "trackette: %s\nRun 'trackette --help' for the options.\n",
                 qPrintable(parser.errorText()));
    return kUsageError;
  }
  if (parser.isSet(help)) {
    // The program by its name, wherever it was started from.
    QString text = parser.helpText();
    const qsizetype name_end = text.indexOf(QStringLiteral(" [options]"));
    const QString usage = QStringLiteral("Usage: ");
    if (text.startsWith(usage) && name_end > usage.size())
      text.replace(usage.size(), name_end - usage.size(), QStringLiteral("trackette"));
    std::fputs(qPrintable(text + QStringLiteral("\nExample:\n  trackette --card E\n")), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("trackette %s\n", TRACKETTE_VERSION);
    return 0;
  }
  if (parser.isSet(card)) line->card = parser.value(card).toStdString();
  for (const QString& path : parser.positionalArguments())
    line->paths.push_back(path.toStdString());
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists, so that every thread leaves these signals to the window's thread.
  trackette::QuitOnSignals::BlockQuitSignals();
  StartLine line;
  if (const std::optional<int> status = ReadStartLine(argc, argv, &line)) return *status;
  // The map window's browser shares its drawing contexts with the program's.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Trackette"));
  trackette::MainWindowOptions options;
  options.map_network = trackette::SystemMapNetwork();
  options.map_browser = true;
  trackette::ZADIZEZIri window(std::move(options));
  // SIGTERM, SIGINT and SIGHUP close the window as its Exit button does.
  trackette::QuitOnSignals quit(&window);
  window.show();
  if (!line.card.empty()) {
    window.OpenCardSource(line.card);
  } else if (!line.paths.empty()) {
    window.OpenPaths(line.paths);
  }
  return QApplication::exec();
}
