// Shared fixtures of the desktop program's tests.
#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// The value of a key in a settings file, "<absent>" when it is not there.
std::string IniValue(const std::filesystem::path& file, const std::string& section,
                     const std::string& key);

}  // namespace trackette::test
