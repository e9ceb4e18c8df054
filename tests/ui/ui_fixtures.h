// Shared fixtures of the desktop program's tests.
#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_recording.h"
#include "support/test_support.h"
#include "ui/main_window.h"

namespace trackette::test {

// A short recording made once by the recorder simulator.
const std::filesystem::path& SimulatedRecording();

// A main window over its own settings file; message boxes are recorded instead of shown.
struct WindowFixture {
  explicit WindowFixture(const std::filesystem::path& settings);
  std::unique_ptr<ZADIZEZIri> window;
  std::vector<QString> boxes;
};

// Options of a test window on this settings file: no sound, a 1920 x 1080 screen, no card search
// at start, every box answered yes without being shown.
MainWindowOptions QuietWindowOptions(const std::filesystem::path& settings);

// Waits up to 5 s for the window's player to show frame `frame` of recording `recording`.
bool ShowsFrame(const ZADIZEZIri& window, int32_t recording, int32_t frame);

// Simulator options of a small recording that decodes quickly: 160 x 120 at 30 fps, quantiser 24.
sim::SimOptions SmallRecording(uint32_t seconds, const DateTimeStamp& start, uint64_t seed);

// Writes a simulator recording and gives its path as text; a failure fails the test.
std::string WriteRecording(const sim::SimOptions& options, const std::filesystem::path& path,
                           sim::SimRecording* written = nullptr);

// Drops the files onto the widget as a file manager does (drag enter, then drop); a refused drag
// fails the test.
void DropPaths(QWidget* target, const std::vector<std::string>& paths);

// The value of a key in a settings file, "<absent>" when it is not there.
std::string IniValue(const std::filesystem::path& file, const std::string& section,
                     const std::string& key);

}  // namespace trackette::test
