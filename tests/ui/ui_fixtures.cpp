#include "ui/ui_fixtures.h"

#include <gtest/gtest.h>

#include "platform/profile_file.h"

namespace trackette::test {

const std::filesystem::path& SimulatedRecording() {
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
  o.box = [this](BoxIcon, const QString&, const QString& text, bool) {
    boxes.push_back(text);
    return true;
  };
  window = std::make_unique<ZADIZEZIri>(std::move(o));
}

std::string IniValue(const std::filesystem::path& file, const std::string& section,
                     const std::string& key) {
  return ProfileFile(file).Read(section, key, "<absent>");
}

}  // namespace trackette::test
