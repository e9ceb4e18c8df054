/*
 * Checks how the start-up read of Default_Folder.ini turns stored switches, the map service text
 * and the folder path into StartSettings, and which defaults or corrections it writes back. It
 * also checks how the guarded single writes and the exit writes report failure. Each test uses a
 * fresh file in its own temporary folder, so no test sees another's values.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/settings/app_settings.h"

namespace trackette {
namespace {

using test::ReadFileText;
using test::TempDir;
using test::WriteFileBytes;

// With no file at all, both switches come back on, the service is 1 and the folder empty. The
// Enable and Path keys are written back, but Select is not: reading it returns the "x" fallback.
TEST(AppSettings, StartWithoutAFileWritesTheDefaultsBack) {
  TempDir dir;
  const ProfileFile f(dir / "Default_Folder.ini");
  const StartSettings s = ReadStartSettings(f, true, true);
  EXPECT_TRUE(s.map_enabled);
  EXPECT_TRUE(s.gsensor_enabled);
  EXPECT_EQ(s.map_service, 1);
  EXPECT_EQ(s.show_info, 0);
  EXPECT_EQ(s.folder_path, "");
  EXPECT_FALSE(s.write_failed);
  EXPECT_EQ(f.Read("GoogleMap", "Enable", "x"), "1");
  EXPECT_EQ(f.Read("GSensor", "Enable", "x"), "1");
  EXPECT_EQ(f.Read("FolderPath", "Path", "x"), "");
  EXPECT_EQ(f.Read("GoogleMap", "Select", "x"), "x");  // not written at start
}

TEST(AppSettings, SwitchValuesAndServiceTexts) {
  struct Case {
    const char* enable;
    bool on;
    const char* written;  // "-" when nothing is written
  };
  // Only the text "1" counts as on. "0", "yes" and "2" all read as off and are rewritten as "0",
  // while "1" is left as it was.
  const Case cases[] = {
      {"1", true, "-"}, {"0", false, "0"}, {"yes", false, "0"}, {"2", false, "0"}};
  for (const Case& c : cases) {
    TempDir dir;
    const ProfileFile f(dir / "Default_Folder.ini");
    ASSERT_TRUE(f.Write("GoogleMap", "Enable", c.enable));
    ASSERT_TRUE(f.Write("GSensor", "Enable", c.enable));
    const std::string before = ReadFileText(f.Path());
    const StartSettings s = ReadStartSettings(f, true, true);
    EXPECT_EQ(s.map_enabled, c.on) << c.enable;
    EXPECT_EQ(s.gsensor_enabled, c.on) << c.enable;
    if (std::string(c.written) != "-") {
      EXPECT_EQ(f.Read("GoogleMap", "Enable", ""), c.written);
      EXPECT_EQ(f.Read("GSensor", "Enable", ""), c.written);
    } else {
      EXPECT_EQ(f.Read("GoogleMap", "Enable", ""), "1");
    }
  }
  // Only the exact texts "0", "1" and "2" keep their value. An out-of-range "7", an empty text and
  // the padded "02" all fall back to service 1.
  for (const auto& [text, service] : std::vector<std::pair<std::string, int>>{
           {"0", 0}, {"1", 1}, {"2", 2}, {"7", 1}, {"", 1}, {"02", 1}})
    EXPECT_EQ(ParseMapService(text), service) << text;
}

// A folder that exists is returned unchanged, trailing slash included. A folder that does not
// exist reads as empty and is also cleared in the file.
TEST(AppSettings, AnExistingFolderIsKeptAndAMissingOneCleared) {
  TempDir dir;
  const ProfileFile f(dir / "Default_Folder.ini");
  ASSERT_TRUE(f.Write("FolderPath", "Path", dir.path().string() + "/"));
  EXPECT_EQ(ReadStartSettings(f, true, true).folder_path, dir.path().string() + "/");
  ASSERT_TRUE(f.Write("FolderPath", "Path", (dir / "gone").string()));
  EXPECT_EQ(ReadStartSettings(f, true, true).folder_path, "");
  EXPECT_EQ(f.Read("FolderPath", "Path", "x"), "");
}

TEST(AppSettings, AnUnwritableFileFailsTheGuardedWrites) {
  TempDir dir;
  // The settings folder cannot be made: a plain file stands in its place.
  WriteFileBytes(dir / "blocker", {'x'});
  const ProfileFile f(dir / "blocker" / "Default_Folder.ini");
  EXPECT_FALSE(StoreMapEnabled(f, false));
  EXPECT_FALSE(StoreGSensorEnabled(f, true));
  EXPECT_TRUE(ReadStartSettings(f, true, true).write_failed);
  ExitSettings e;
  // The count is the number of failed writes; the next test writes four keys with a result of 0.
  EXPECT_EQ(WriteExitSettings(f, e), 4);  // every write is still tried
}

// map_open lands in GoogleMap/Enable, chart_open in GSensor/Enable, map_service in
// GoogleMap/Select and language in System/LanguageID.
TEST(AppSettings, ExitWritesSwitchesServiceAndLanguage) {
  TempDir dir;
  const ProfileFile f(dir / "Default_Folder.ini");
  ExitSettings e;
  e.map_open = true;
  e.map_service = 2;
  e.chart_open = false;
  e.language = 2052;
  EXPECT_EQ(WriteExitSettings(f, e), 0);
  EXPECT_EQ(f.Read("GoogleMap", "Enable", ""), "1");
  EXPECT_EQ(f.Read("GoogleMap", "Select", ""), "2");
  EXPECT_EQ(f.Read("GSensor", "Enable", ""), "0");
  EXPECT_EQ(f.Read("System", "LanguageID", ""), "2052");
}

}  // namespace
}  // namespace trackette
