// The settings file: its profile format, and where the desktop program and the command line
// find it.
#include "platform/profile_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace trackette {
namespace {

using test::ReadFileText;
using test::TempDir;

TEST(ProfileFile, WritesSectionsAndKeysAndReadsThemBack) {
  TempDir dir;
  const ProfileFile f(dir / "sub" / "Default_Folder.ini");
  EXPECT_EQ(f.Read("System", "LanguageID", "NULL"), "NULL");
  ASSERT_TRUE(f.Write("GoogleMap", "Enable", "1"));
  ASSERT_TRUE(f.Write("System", "LanguageID", "1033"));
  ASSERT_TRUE(f.Write("GoogleMap", "Select", "2"));
  ASSERT_TRUE(f.Write("googlemap", "ENABLE", "0"));  // names ignore case
  EXPECT_EQ(f.Read("GoogleMap", "Enable", ""), "0");
  EXPECT_EQ(f.Read("GoogleMap", "Select", ""), "2");
  EXPECT_EQ(f.Read("System", "LanguageID", ""), "1033");
  // Usual profile text: each key once, under its section.
  EXPECT_EQ(ReadFileText(f.Path()),
            "[GoogleMap]\r\nEnable=0\r\nSelect=2\r\n[System]\r\nLanguageID=1033\r\n");
  // Values are read into 260 characters.
  ASSERT_TRUE(f.Write("FolderPath", "Path", std::string(400, 'a')));
  EXPECT_EQ(f.Read("FolderPath", "Path", "").size(), 259u);
}

// Sets an environment variable for a scope and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (m_old) {
      setenv(m_name, m_old->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

TEST(ProfileFile, TheSettingsFileFollowsXdgConfigHomeUnlessOneIsNamed) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/x/config", "/h", "/x/config/trackette/Default_Folder.ini"},
      {nullptr, "/h", "/h/.config/trackette/Default_Folder.ini"},
      // A relative XDG_CONFIG_HOME is not to be used.
      {"rel/config", "/h", "/h/.config/trackette/Default_Folder.ini"},
  };
  for (const Case& c : cases) {
    const ScopedVariable xdg("XDG_CONFIG_HOME", c.xdg);
    const ScopedVariable home("HOME", c.home);
    EXPECT_EQ(DefaultSettingsPath(), std::filesystem::path(c.expected)) << c.expected;
    EXPECT_EQ(SettingsFilePath({}), std::filesystem::path(c.expected)) << c.expected;
    EXPECT_EQ(SettingsFilePath("/named/my.ini"), std::filesystem::path("/named/my.ini"));
  }
}

}  // namespace
}  // namespace trackette
