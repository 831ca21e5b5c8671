// What every command of the command line shares: the version, the help
// texts, and "--" ending the options.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dictionary/temp_folder.h"
#include "tests/tools/cli.h"

namespace {

using testing_support::CliResult;
using testing_support::RunCli;

class CommandLineTest : public ::testing::Test {
 protected:
  CliResult Run(const std::string& args) { return RunCli(args, dir_.path()); }

  testing_support::TempFolder dir_{"vz_command_line_"};
};

TEST_F(CommandLineTest, VersionIsPrinted) {
  CliResult r = Run("--version");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.find("vorureze ")) << r.out;
  EXPECT_EQ('\n', r.out.back());
  EXPECT_EQ("", r.err);
}

// The commands are read from the program's own list, so a new command
// without an exit-status section fails here.
TEST_F(CommandLineTest, EveryHelpHasAnExitStatusSection) {
  CliResult top = Run("--help");
  ASSERT_EQ(0, top.status);
  EXPECT_NE(std::string::npos, top.out.find("\nExit status:")) << top.out;
  std::istringstream lines(top.out.substr(top.out.find("commands:\n") + 10));
  std::vector<std::string> commands;
  for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) {
    commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  ASSERT_GE(commands.size(), 9u) << top.out;
  for (const std::string& command : commands) {
    CliResult r = Run(command + " --help");
    EXPECT_EQ(0, r.status) << command;
    EXPECT_NE(std::string::npos, r.out.find("\nExit status:")) << command << "\n" << r.out;
  }
}

// After "--" a word that looks like an option is a file name; before it,
// the same word is an option.
TEST_F(CommandLineTest, DoubleDashEndsTheOptions) {
  std::ofstream(dir_.PathOf("-h"), std::ios::binary) << "casa\t<e>casa</e>\n";
  std::ofstream(dir_.PathOf("--x"), std::ios::binary) << "a\ta\n";
  static const struct {
    const char* args;  // run in the test's folder
    int status;
    const char* out;
  } kCases[] = {
      {"dict-build --lang ES -o -- -h", 1, ""},  // -o takes "--"; no input is left
      {"dict-build --lang ES -o dash.dic -- -h", 0, ""},
      {"dict-dump -- dash.dic", 0, "casa\t<e>casa</e>\n"},
      {"fst-compile --pairs -o dash.fst -- --x", 0, ""},
      {"fst-compile --pairs -o dash.fst --x", 1, ""},
      {"fst-info -- dash.fst --labels", 1, ""},  // after "--" it is a second file
      {"dict-dump --x", 1, ""},
      {"dict-dump -- --x", 2, ""},  // a pair list is no dictionary
  };
  for (const auto& c : kCases) {
    CliResult r = RunCli(c.args, dir_.path(), nullptr, /*in_scratch=*/true);
    EXPECT_EQ(c.status, r.status) << c.args << "\n" << r.err;
    if (*c.out != '\0') {
      EXPECT_EQ(c.out, r.out) << c.args;
    }
  }
}

}  // namespace
