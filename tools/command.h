// The subcommands of the `vorureze` command line. Each tools/*.cpp file
// registers its own with a static VZ_COMMAND; main() dispatches by name.
//
// Exit status: 0 success, 1 usage error, 2 a file cannot be opened or loaded,
// 3 (lookup) some words were not looked up.
#ifndef VORUREZE_TOOLS_COMMAND_H_
#define VORUREZE_TOOLS_COMMAND_H_

#include <string>
#include <vector>

namespace tools {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFile = 2;
constexpr int kExitSomeWords = 3;

struct Command {
  const char* name;
  const char* summary;  // one line for `vorureze --help`
  const char* usage;    // full text for `vorureze NAME --help`
  // `args` are the words after the command name.
  int (*run)(const std::vector<std::string>& args);
};

// All registered commands, sorted by name.
const std::vector<Command>& AllCommands();

struct CommandRegistrar {
  explicit CommandRegistrar(const Command& command);
};

// Whether `args` ask for help (-h or --help anywhere before a "--", which
// ends the options).
bool WantsHelp(const std::vector<std::string>& args);

// Prints "vorureze NAME: MESSAGE" and the usage hint on stderr; returns kExitUsage.
int UsageError(const Command& command, const std::string& message);

}  // namespace tools

#define VZ_COMMAND_CONCAT2(a, b) a##b
#define VZ_COMMAND_CONCAT(a, b) VZ_COMMAND_CONCAT2(a, b)
#define VZ_COMMAND(...) \
  static const ::tools::CommandRegistrar VZ_COMMAND_CONCAT(vz_command_, __LINE__)(__VA_ARGS__)

#endif  // VORUREZE_TOOLS_COMMAND_H_
