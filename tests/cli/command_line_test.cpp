// The command line's parser over every command: help, version, unknown options, "--".
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace trackette {
namespace {

std::string Cli() {
  return test::ShellQuote(test::CliPath());
}

// Every command, with an option its help must list (a command may have several rows).
struct CommandCase {
  const char* command;
  const char* option;
};

// A command may appear more than once with different options. The set comparison below collapses
// the repeats, while each row's option is checked in the help and typo tests.
constexpr CommandCase kCommands[] = {
    {"info", "--json"},
    {"export", "--out"},
    {"export", "--braking"},
    {"drives", "--card"},
    {"card list", "--json"},
    {"card gpslog", "--card"},
    {"card format", "--force"},
    {"card unformat", "--yes"},
    {"card password", "--new"},
    {"card check-password", "--json"},
    {"card timezone", "--card"},
    {"card settings", "--frame-rate"},
    {"card firmware", "--slot"},
    {"card speedtest", "--json"},
    {"card backup", "--overwrite"},
    {"card repair", "--groups"},
    {"card delete", "--yes"},
    {"card unlock", "--password"},
    {"simulate file", "--sample-rate"},
    {"simulate card", "--power-cut"},
    {"kml", "--gpslog"},
    {"trips", "--overspeed"},
    {"events", "--braking"},
    {"events", "--settings"},
    {"trips", "--settings"},
    {"clip", "--camera"},
    {"play", "--snapshot-at"},
};

// The command names a help text lists under "Subcommands:".
std::set<std::string> ListedCommands(const std::string& help) {
  std::set<std::string> names;
  std::istringstream in(help);
  std::string line;
  // The Subcommands: line starts the list. Each following line indented by two spaces gives a name
  // up to its next space, and any other line ends the list.
  bool listing = false;
  while (std::getline(in, line)) {
    if (line == "Subcommands:") {
      listing = true;
    } else if (listing && line.rfind("  ", 0) == 0) {
      // When the name has no space after it, find returns npos and substr takes the rest of the
      // line.
      names.insert(line.substr(2, line.find(' ', 2) - 2));
    } else {
      listing = false;
    }
  }
  return names;
}

TEST(CommandLine, TheTableHoldsEveryCommandTheHelpLists) {
  std::set<std::string> listed;
  // Asks each top-level command for its help. A command without subcommands counts by itself; one
  // with them counts as top plus each sub.
  for (const std::string& top : ListedCommands(test::RunCommand(Cli() + " --help").out)) {
    const std::set<std::string> subs =
        ListedCommands(test::RunCommand(Cli() + " " + top + " --help").out);
    if (subs.empty()) listed.insert(top);
    for (const std::string& sub : subs)
      listed.insert(top + " " + sub);
  }
  std::set<std::string> table;
  for (const CommandCase& c : kCommands)
    table.insert(c.command);
  // The sets must be equal, so a listed command without a row here fails, and so does a row the
  // help no longer lists.
  EXPECT_EQ(listed, table);
}

TEST(CommandLine, EveryCommandAnswersHelpWithItsOptionsAndAnExample) {
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(c.command);
    const auto r = test::RunCommand(Cli() + " " + c.command + " --help 2>/dev/null");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find(std::string("Usage: trackette-cli ") + c.command), std::string::npos)
        << r.out;
    // The trailing space keeps a longer option with the same prefix from passing the check.
    EXPECT_NE(r.out.find(std::string(c.option) + " "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("Example:\n  trackette-cli ") + c.command), std::string::npos)
        << r.out;
  }
}

TEST(CommandLine, AnUnknownOptionIsRefusedNamingTheClosestOne) {
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(c.command);
    std::string typo = c.option;
    // For --json, size 6, index 4 goes and leaves --jsn; for --out it leaves --ot. The suggestion
    // must name the full option.
    typo.erase(typo.size() / 2 + 1, 1);  // one letter dropped
    const auto r = test::RunCommand(Cli() + " " + c.command + " " + typo + " x 2>&1");
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find("unknown option '" + typo + "'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("did you mean '") + c.option + "'"), std::string::npos)
        << r.out;
  }
  // Nothing near: refused without a guess, and never taken for a file name.
  const auto r = test::RunCommand(Cli() + " card backup x.img --bogus --all 2>&1");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.out.find("unknown option '--bogus'"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("did you mean"), std::string::npos) << r.out;
  // A misspelled subcommand gets a suggestion just as an option does.
  const auto command = test::RunCommand(Cli() + " card bakup x.img 2>&1");
  EXPECT_EQ(command.exit_code, 2);
  EXPECT_NE(command.out.find("did you mean 'backup'"), std::string::npos) << command.out;
}

TEST(CommandLine, VersionAndHelpAreTheSameFromTheFrontAndTheFullProgram) {
  // trackette-cli-full is looked for in the same directory as the CLI under test.
  const std::string full = test::ShellQuote(
      (std::filesystem::path(test::CliPath()).parent_path() / "trackette-cli-full").string());
  const auto version = test::RunCommand(Cli() + " --version");
  EXPECT_EQ(version.exit_code, 0);
  // TRACKETTE_VERSION is a string literal from the build, so the expected line follows whatever
  // version the build sets.
  EXPECT_EQ(version.out, "trackette-cli " TRACKETTE_VERSION "\n");
  EXPECT_EQ(test::RunCommand(full + " --version").out, version.out);
  // info and card list are answered by the front itself.
  for (const char* command : {"info", "card list", "drives"}) {
    EXPECT_EQ(test::RunCommand(Cli() + " " + command + " --help").out,
              test::RunCommand(full + " " + command + " --help").out)
        << command;
  }
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
  test::TempDir dir;
  const std::string odd = (dir / "--json.avi").string();
  // The file named --json.avi is given after --, so the simulator does not read it as the --json
  // option.
  ASSERT_EQ(test::RunCommand(Cli() + " simulate file --seconds 1 --size 320x240 -- " +
                             test::ShellQuote(odd) + " >/dev/null")
                .exit_code,
            0);
  EXPECT_TRUE(std::filesystem::exists(odd));
  // After "--" an argument that looks like an option is a file, before it or after a file.
  const auto r = test::RunCommand(Cli() + " info --json -- " + test::ShellQuote(odd));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("\"frames\":"), std::string::npos) << r.out;
  // Here the file comes first and -- follows it, which still makes --none.avi a file. That file
  // does not exist, so info exits 1 and names it.
  const auto two =
      test::RunCommand(Cli() + " info " + test::ShellQuote(odd) + " -- --none.avi" + " 2>&1");
  EXPECT_EQ(two.exit_code, 1);
  EXPECT_NE(two.out.find("info: --none.avi: not a readable AVI file"), std::string::npos)
      << two.out;
}

}  // namespace
}  // namespace trackette
