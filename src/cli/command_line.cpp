// Parsing a command line with the registered commands and answering what the parser refuses.
#include "cli/command_line.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_options.h"

#ifndef TRACKETTE_VERSION
#error "TRACKETTE_VERSION is set by the build"
#endif

namespace trackette::cli {
namespace {

// Status for every refusal, matching the 2 the commands return for their own usage errors.
constexpr int kUsageError = 2;
constexpr const char* kEndOfOptions = "--";
// Prints the bash completion made from the parser (the build installs it).
constexpr const char* kBashCompletionOption = "--bash-completion";

// Computes the Levenshtein distance using a single row. Before row[j] is overwritten it is saved
// as above, which becomes diagonal (the previous row's j-1 cell) for the next j. For example,
// "lst" against "list" gives 1, one inserted letter.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The command the line reached: the deepest subcommand it named.
CLI::App* ReachedCommand(CLI::App& program) {
  CLI::App* command = &program;
  for (;;) {
    const std::vector<CLI::App*> chosen = command->get_subcommands();
    if (chosen.empty()) return command;
    command = chosen.front();
  }
}

// "trackette-cli card backup".
std::string CommandPath(const CLI::App& command) {
  if (command.get_parent() == nullptr) return kProgramName;
  return CommandPath(*command.get_parent()) + " " + command.get_name();
}

// Long names are returned as "--name" and short ones as "-n", the forms a user types.
std::vector<std::string> OptionNames(CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames())
      names.push_back("--" + name);
    for (const std::string& name : option->get_snames())
      names.push_back("-" + name);
  }
  return names;
}

std::vector<std::string> CommandNames(CLI::App& command) {
  std::vector<std::string> names;
  // With a filter that accepts all, get_subcommands returns every defined subcommand, whereas
  // without a filter it returns only those the parse chose.
  for (const CLI::App* sub : command.get_subcommands([](CLI::App*) { return true; }))
    names.push_back(sub->get_name());
  return names;
}

int Refuse(CLI::App& command, const std::string& message) {
  const std::string path = CommandPath(command);
  std::fprintf(stderr, "%s: %s\nRun '%s --help' for the options.\n", path.c_str(), message.c_str(),
               path.c_str());
  return kUsageError;
}

// The message for an argument the command does not take.
std::string UnexpectedArgument(CLI::App& command, const std::string& argument) {
  // A '-' followed by more is an option. Anything from '=' on is its value and is cut off, so
  // "--sise=4" is reported as '--sise' and compared with the command's options. A lone "-" falls
  // through as a word.
  if (argument.size() > 1 && argument[0] == '-') {
    const std::string name = argument.substr(0, argument.find('='));
    const std::vector<std::string> names = OptionNames(command);
    const std::string closest = ClosestName(name, names);
    std::string message = "unknown option '" + name + "'";
    if (!closest.empty()) message.append("; did you mean '").append(closest).append("'?");
    return message;
  }
  const std::vector<std::string> commands = CommandNames(command);
  if (!commands.empty()) {
    std::string message = "unknown command '" + argument + "'";
    const std::string closest = ClosestName(argument, commands);
    if (!closest.empty()) message.append("; did you mean '").append(closest).append("'?");
    std::string all;
    for (const std::string& c : commands)
      all.append(all.empty() ? "" : ", ").append(c);
    return message.append(" (commands: ").append(all).append(")");
  }
  // A command without subcommands gets no list and no suggestion.
  return "unexpected argument '" + argument + "'";
}

// Hands the arguments after "--" to the command's positional arguments, in their order, as far
// as they take them; gives those left over.
std::vector<std::string> TakeArguments(CLI::App& command, const std::vector<std::string>& tail) {
  // Positional options are visited in their declared order, and each takes tail words until it
  // reaches its maximum. With OUT taking one, ["a.avi", "b"] sets OUT to a.avi and returns ["b"].
  size_t next = 0;
  for (CLI::Option* option : command.get_options()) {
    if (!option->get_positional()) continue;
    bool took = false;
    while (next < tail.size() &&
           static_cast<int>(option->count()) < option->get_items_expected_max()) {
      option->add_result(tail[next++]);
      took = true;
    }
    // add_result alone does not store into the bound variable; running the callback does. It is
    // run only for options that received something.
    if (took) option->run_callback();
  }
  return {tail.begin() + static_cast<std::ptrdiff_t>(next), tail.end()};
}

// Every command below `command` with the words that may follow it: its subcommands, or its options
// when the word typed starts with '-'.
void CompletionCases(CLI::App& command, const std::string& path, std::string* cases,
                     std::string* paths) {
  std::string words;
  for (const std::string& name : CommandNames(command))
    words.append(words.empty() ? "" : " ").append(name);
  std::string options;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames())
      options.append(options.empty() ? "" : " ").append("--" + name);
  }
  // path is "" for the program and " card", " card backup" and so on below it. The paths arms
  // build the same strings from "$path $w", so the shell's walk over the typed words lands on
  // these cases. Only long option names are offered.
  cases->append("    '" + path + "') words='" + words + "'; options='" + options + "' ;;\n");
  for (CLI::App* sub : command.get_subcommands([](CLI::App*) { return true; })) {
    const std::string sub_path = path + " " + sub->get_name();
    paths->append("      '" + sub_path + "') path=\"$path $w\" ;;\n");
    CompletionCases(*sub, sub_path, cases, paths);
  }
}

// A bash completion function made from the parser's definitions.
std::string BashCompletion(CLI::App& program) {
  std::string cases;
  std::string paths;
  CompletionCases(program, "", &cases, &paths);
  return "# bash completion for trackette-cli; made from its parser by 'trackette-cli "
         "--bash-completion'.\n"
         "_trackette_cli() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} path='' w i words options\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    w=${COMP_WORDS[i]}\n"
         "    [[ $w == -- ]] && return 0\n"
         "    case \"$path $w\" in\n" +
         paths +
         "    esac\n"
         "  done\n"
         "  case \"$path\" in\n" +
         cases +
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n"
         "  elif [[ -n $words ]]; then\n"
         "    mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$cur\")\n"
         "  fi\n"
         "}\n"
         "complete -o default -F _trackette_cli trackette-cli\n";
}

}  // namespace

std::string ClosestName(const std::string& word, std::span<const std::string> candidates) {
  std::string best;
  size_t best_distance = 0;
  for (const std::string& candidate : candidates) {
    const size_t d = EditDistance(word, candidate);
    // The strict < keeps the first of equally near candidates.
    if (best.empty() || d < best_distance) {
      best = candidate;
      best_distance = d;
    }
  }
  // Near enough: a third of the longer name may differ (a dropped, doubled or swapped letter).
  const size_t longer = std::max(word.size(), best.size());
  // Refuses a best match that differs in more than a third of the longer name, or that differs
  // everywhere. "--sise" against "--size" is 1 of 6 and is offered; "ab" against "xy" is 2 of 2
  // and is not. No candidates also yields an empty string.
  if (best.empty() || best_distance * 3 > longer || best_distance == longer) return {};
  return best;
}

int RunCommandLine(int argc, char** argv, std::span<const CommandRegistration> commands) {
  CLI::App program{
      "Trackette on the command line: recordings, card drives and card images of the "
      "car video recorder.",
      kProgramName};
  program.set_version_flag("--version", std::string(kProgramName) + " " + TRACKETTE_VERSION,
                           "print the version and exit");
  program.footer("Run 'trackette-cli COMMAND --help' for a command's options and an example.");
  // Arguments the commands do not take are collected and answered below, with a suggestion.
  program.allow_extras();
  // Requires exactly one subcommand at the top, so a bare program name fails the parse and is
  // answered below with the list of commands.
  program.require_subcommand(1);
  CommandAction action;
  for (const CommandRegistration registration : commands)
    registration(program, &action);
  // Checked only when it is the sole argument. The registrations must run first, because the
  // script is built from them.
  if (argc == 2 && std::string(argv[1]) == kBashCompletionOption) {
    std::fputs(BashCompletion(program).c_str(), stdout);
    return 0;
  }

  // The parser's own "--" ends a subcommand once its arguments are satisfied; here it only ends
  // the options, so the rest is set aside and given to the command's arguments after the parse.
  std::vector<std::string> head;
  std::vector<std::string> tail;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    // Only the first "--" is consumed; any later "--" lands in tail as an ordinary argument.
    if (!options_ended && std::string(argv[i]) == kEndOfOptions) {
      options_ended = true;
      continue;
    }
    (options_ended ? tail : head).emplace_back(argv[i]);
  }
  // The vector overload of parse takes arguments from the back, so they are reversed to be read in
  // command-line order.
  std::reverse(head.begin(), head.end());
  try {
    program.parse(head);
  } catch (const CLI::CallForHelp& e) {
    return program.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return program.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return program.exit(e);
  } catch (const CLI::ParseError& e) {
    CLI::App& command = *ReachedCommand(program);
    // With extras allowed, unknown words are kept rather than thrown. The first one is reported,
    // with a suggestion, ahead of the library's own message.
    const std::vector<std::string> extra = program.remaining(true);
    if (!extra.empty()) return Refuse(command, UnexpectedArgument(command, extra.front()));
    const std::vector<std::string> commands = CommandNames(command);
    // A command that has subcommands but none chosen, such as a group named alone, is answered
    // with the list of its subcommands.
    if (command.get_subcommands().empty() && !commands.empty()) {
      std::string all;
      for (const std::string& c : commands)
        all.append(all.empty() ? "" : ", ").append(c);
      return Refuse(command, "name a command: " + all);
    }
    return Refuse(command, e.what());
  }
  CLI::App& command = *ReachedCommand(program);
  std::vector<std::string> extra = program.remaining(true);
  // tail words go to the reached command's positional arguments only after the parse; any it
  // cannot take join the extras.
  const std::vector<std::string> left = TakeArguments(command, tail);
  extra.insert(extra.end(), left.begin(), left.end());
  if (!extra.empty()) return Refuse(command, UnexpectedArgument(command, extra.front()));
  // action stays empty when the parsed command set none, and is called only when set.
  if (!action) return Refuse(command, "name a command");
  return action();
}

}  // namespace trackette::cli
