/*
 * Helpers the UI tests share: windows on a given settings file with sound off, a 1920 x 1080
 * screen and message boxes that are never shown, simulator recordings, a bounded wait for a player
 * frame, a simulated file drop and a settings lookup.
 */
#include "ui/ui_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "platform/profile_file.h"

namespace trackette::test {

const std::filesystem::path& SimulatedRecording() {
  // Both statics are set on the first call only, so the command runs once per process; a failed
  // run fails that test but its path is still returned later, without a retry.
  static TempDir dir;
  static const std::filesystem::path path = [] {
    const std::filesystem::path p = dir / "rec.avi";
    const CommandResult r =
        RunCommand(ShellQuote(CliPath()) + " simulate file --seconds 6 " + ShellQuote(p.string()));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return p;
  }();
  return path;
}

WindowFixture::WindowFixture(const std::filesystem::path& settings) {
  MainWindowOptions o;
  o.settings_file = settings;
  o.sound = false;
  o.screen = {1920, 1080};
  // Each box's text goes into the fixture's own boxes and the box counts as answered yes.
  o.box = [this](BoxIcon, const QString&, const QString& text, bool) {
    boxes.push_back(text);
    return true;
  };
  window = std::make_unique<ZADIZEZIri>(std::move(o));
}

MainWindowOptions QuietWindowOptions(const std::filesystem::path& settings) {
  MainWindowOptions o;
  o.settings_file = settings;
  o.sound = false;
  o.screen = {1920, 1080};
  o.search_card_at_start = false;
  o.box = [](BoxIcon, const QString&, const QString&, bool) { return true; };
  return o;
}

bool ShowsFrame(const ZADIZEZIri& window, int32_t recording, int32_t frame) {
  // Polls with events processed until both match, and gives false once 5000 ms pass.
  return QTest::qWaitFor(
      [&] {
        return window.Player()->CurrentIndex() == recording &&
               window.Player()->LastDeliveredFrame() == frame;
      },
      5000);
}

sim::SimOptions SmallRecording(uint32_t seconds, const DateTimeStamp& start, uint64_t seed) {
  sim::SimOptions o;
  o.width = 160;
  o.height = 120;
  o.fps = 30;
  o.seconds = seconds;
  o.quantiser = 24;
  o.start = start;
  o.seed = seed;
  return o;
}

std::string WriteRecording(const sim::SimOptions& options, const std::filesystem::path& path,
                           sim::SimRecording* written) {
  std::string error;
  EXPECT_TRUE(sim::WriteSimRecording(options, path, written, &error)) << error;
  return path.string();
}

void DropPaths(QWidget* target, const std::vector<std::string>& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& p : paths)
    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
  data.setUrls(urls);
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  // A refused drag leaves this helper here, so the drop event is never sent.
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
}

std::string IniValue(const std::filesystem::path& file, const std::string& section,
                     const std::string& key) {
  // The default makes a missing key read as "<absent>" rather than an empty string.
  return ProfileFile(file).Read(section, key, "<absent>");
}

}  // namespace trackette::test
