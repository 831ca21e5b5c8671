// The `vorureze` command line: a host for the module, and the compilers and
// inspectors of its data files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system.h"
#include "tools/command.h"

namespace tools {
namespace {

// A function-local static is built on its first call, so registrars running in other files' static
// initializers can append to it whatever order those files are initialized in.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

void PrintHelp(std::FILE* out) {
  std::fprintf(out,
               "usage: vorureze COMMAND [ARGS...]\n"
               "       vorureze COMMAND --help\n"
               "       vorureze --version\n\ncommands:\n");
  // Commands come out in name order, because AllCommands sorts the list before returning it.
  for (const Command& c : AllCommands()) std::fprintf(out, "  %-14s %s\n", c.name, c.summary);
  std::fprintf(out,
               "\n"
               "In every command \"--\" ends the options: what follows is words or files,\n"
               "even when it starts with '-'.\n"
               "\n"
               "Exit status:\n"
               "  0  success\n"
               "  1  usage error\n"
               "  2  a file cannot be opened, loaded or written (one line on standard\n"
               "     error names the file and the reason)\n"
               "  3  lookup: some words were not looked up\n");
}

}  // namespace

// Appends a copy of the command; duplicate names are not rejected.
CommandRegistrar::CommandRegistrar(const Command& command) { Registry().push_back(command); }

// Sorts the shared list in place by strcmp of the names on every call, so the help listing and
// main's lookup walk the same order.
const std::vector<Command>& AllCommands() {
  auto& commands = Registry();
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  return commands;
}

// Only arguments before the first "--" count: {"-h", "--"} wants help, {"--", "-h"} does not.
bool WantsHelp(const std::vector<std::string>& args) {
  auto options_end = std::find(args.begin(), args.end(), std::string("--"));
  return std::any_of(args.begin(), options_end,
                     [](const std::string& a) { return a == "-h" || a == "--help"; });
}

// Returns kExitUsage so that a command can write `return UsageError(...)`.
int UsageError(const Command& command, const std::string& message) {
  std::fprintf(stderr, "vorureze %s: %s\nTry 'vorureze %s --help'.\n", command.name,
               message.c_str(), command.name);
  return kExitUsage;
}

}  // namespace tools

int main(int argc, char** argv) {
  // UTF-8 on every system (Windows hands its UTF-16 command line over).
  const std::vector<std::string> argument = platform::CommandLineArguments(argc, argv);
  // A bare `vorureze` prints help to standard error and fails, unlike an explicit help request,
  // which prints to standard output and succeeds.
  if (argument.size() < 2) {
    tools::PrintHelp(stderr);
    return tools::kExitUsage;
  }
  const std::string& name = argument[1];
  // These names are matched before the command list is searched, so they shadow any command with
  // the same name.
  if (name == "-h" || name == "--help" || name == "help") {
    tools::PrintHelp(stdout);
    return tools::kExitOk;
  }
  if (name == "--version") {
    std::printf("vorureze %s\n", VZ_VERSION);
    return tools::kExitOk;
  }
  // Drops the program name and the command name; commands see only their own arguments.
  std::vector<std::string> args(argument.begin() + 2, argument.end());
  for (const tools::Command& c : tools::AllCommands()) {
    if (name != c.name) continue;
    // Help is checked before the command runs, so no command sees -h or --help ahead of "--".
    if (tools::WantsHelp(args)) {
      std::fputs(c.usage, stdout);
      return tools::kExitOk;
    }
    return c.run(args);
  }
  std::fprintf(stderr, "vorureze: unknown command '%s'\nTry 'vorureze --help'.\n", name.c_str());
  return tools::kExitUsage;
}
