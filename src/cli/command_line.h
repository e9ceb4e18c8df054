// The command line of trackette-cli: every command adds itself to one parser through a small
// registration function in its own file, and RunCommandLine parses a line and runs the command it
// names. The parser's headers stay in the command files; this header only names its type.
#pragma once

#include <functional>
#include <span>
#include <string>

namespace CLI {
class App;
}  // namespace CLI

namespace trackette::cli {

// The program's name in help texts, messages and the version line.
inline constexpr const char* kProgramName = "trackette-cli";

// What runs a command once its line is parsed; its value is the exit status.
using CommandAction = std::function<int()>;

// Adds one command, with its options and subcommands, to the program's parser. When a parsed line
// names the command, the command leaves in *action what runs it.
using CommandRegistration = void (*)(CLI::App& program, CommandAction* action);

// Parses the line with the registered commands and runs the one it names. --help (for the
// program or any command) and --version print to standard output and give 0; a line that is not
// understood gets a message on standard error, naming the closest option or command where one is
// near, and gives 2. Everything after the first "--" is an argument of the command, never an
// option.
int RunCommandLine(int argc, char** argv, std::span<const CommandRegistration> commands);

// The closest of `candidates` to `word` ("--ovewrite" -> "--overwrite"), or empty when none is
// near enough to be what was meant.
std::string ClosestName(const std::string& word, std::span<const std::string> candidates);

}  // namespace trackette::cli
