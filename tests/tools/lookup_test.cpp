// `vorureze lookup` as a host: the module is copied into a temp folder with
// a dictionary built there by dict-build, and the command loads that copy
// with dlopen, so the service finds the dictionary beside its module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/dictionary/temp_folder.h"
#include "tests/tools/cli.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunCli;

class LookupCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(VZ_BIN_DIR "/libvorureze.so", dir_.PathOf("libvorureze.so"));
    BuildDictionary("test.dic",
                    "ni\xC3\xB1o\t<e>ni\xC3\xB1o 1</e>\n"
                    "Ni\xC3\xB1o\t<e>ni\xC3\xB1o 2</e>\n"
                    "casa\t<e>casa</e>\n");
  }

  // Builds `name` beside the module from `tsv` (HEADWORD<TAB>ENTRY lines).
  void BuildDictionary(const std::string& name, const std::string& tsv) {
    std::ofstream(dir_.PathOf(name + ".tsv"), std::ios::binary) << tsv;
    auto r = RunCli("dict-build --lang ES '" + dir_.PathOf(name + ".tsv") + "' -o '" +
                        dir_.PathOf(name) + "'",
                    dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }

  testing_support::CliResult Lookup(const std::string& args, const std::string* in = nullptr) {
    return RunCli("lookup --module '" + dir_.PathOf("libvorureze.so") + "' " + args, dir_.path(),
                  in);
  }

  testing_support::TempFolder dir_{"vz_lookup_"};
};

TEST_F(LookupCommandTest, PrintsOneLinePerWord) {
  auto r = Lookup("--dic test.dic NIÑO perro casa");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "<e>niño 1</e><e>niño 2</e><NEWLINE></NEWLINE>\n"
            "\n"
            "<e>casa</e><NEWLINE></NEWLINE>\n");
  // No analyser beside the module: a warning, and the lookup goes on.
  EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
}

TEST_F(LookupCommandTest, ReadsWordsFromStandardInput) {
  std::string words = "casa\r\nniño\n";
  auto r = Lookup("--dic test.dic", &words);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "<e>casa</e><NEWLINE></NEWLINE>\n<e>niño 1</e><e>niño 2</e><NEWLINE></NEWLINE>\n");
}

TEST_F(LookupCommandTest, PrettyPrintsEntriesAsText) {
  BuildDictionary("pretty.dic",
                  "ni\xC3\xB1o\t<e><hw>ni\xC3\xB1o</hw><pos>n</pos><tr>boy</tr><tr>girl</tr></e>\n"
                  "ni\xC3\xB1o\t<e><hw>ni\xC3\xB1o</hw><pos>adj</pos><tr>childish</tr></e>\n");
  auto r = Lookup("--dic pretty.dic --pretty NIÑO casa");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "NIÑO\n"
            "  niño (adj): childish\n"
            "  niño (n): boy, girl\n"
            "casa\n"
            "  (no entry)\n");
}

// The analyses the service writes to standard error are a host's business:
// raw output keeps them, the view for a person drops them unless asked.
TEST_F(LookupCommandTest, PrettyLeavesTheAnalysesOutUnlessAsked) {
  std::ofstream(dir_.PathOf("es.pairs"), std::ios::binary)
      << "casas\tcasa+n+f+pl\n"
         "perros\tperro+n+m+pl\n";
  auto made = RunCli("fst-compile --pairs '" + dir_.PathOf("es.pairs") + "' -o '" +
                         dir_.PathOf("es.fst") + "'",
                     dir_.path());
  ASSERT_EQ(made.status, 0) << made.err;
  static const struct {
    const char* options;
    bool analyses_shown;
  } kCases[] = {
      {"", true},
      {"--pretty", false},
      {"--pretty --show-analyses", true},
  };
  for (const auto& c : kCases) {
    auto r = Lookup(std::string("--dic test.dic ") + c.options + " casas perros casa");
    EXPECT_EQ(r.status, 0) << c.options << "\n" << r.err;
    EXPECT_NE(r.out.find("casa"), std::string::npos) << c.options << "\n" << r.out;
    const std::string analyses = "\tcasa+n+f+pl\n\tperro+n+m+pl\n";
    EXPECT_EQ(r.err, c.analyses_shown ? analyses : "") << c.options;
  }
}

// Each word is looked up or named in a warning; the result lines stay one a
// word, and status 3 says some were not looked up.
TEST_F(LookupCommandTest, WordsThatAreNotUtf8AreReportedByPlace) {
  static const struct {
    const char* args;
    std::string in;
    int status;
    const char* out;
    const char* warning;
  } kCases[] = {
      {"--dic test.dic casa 'ni\xf1o' casa", "", 3,
       "<e>casa</e><NEWLINE></NEWLINE>\n\n<e>casa</e><NEWLINE></NEWLINE>\n",
       "warning: word 2: not valid UTF-8 (byte 3); not looked up\n"},
      {"--dic test.dic", "casa\n\xff\n", 3, "<e>casa</e><NEWLINE></NEWLINE>\n\n",
       "warning: line 2: not valid UTF-8 (byte 1); not looked up\n"},
      {"--dic test.dic --pretty '\xc3'", "", 3, "", "word 1: not valid UTF-8"},
      {"--dic test.dic", "ni\xC3\xB1o\n", 0, "<e>niño 1</e><e>niño 2</e><NEWLINE></NEWLINE>\n",
       ""},
  };
  for (const auto& c : kCases) {
    auto r = Lookup(c.args, c.in.empty() ? nullptr : &c.in);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    if (*c.warning != '\0') {
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
    }
  }
}

// "--" ends the options: what follows is words, even "-h" or "--pretty".
TEST_F(LookupCommandTest, DoubleDashEndsTheOptions) {
  BuildDictionary("dash.dic", "-h\t<e>dash h</e>\n--pretty\t<e>dash pretty</e>\n");
  auto r = Lookup("--dic dash.dic -- -h --pretty");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "<e>dash h</e><NEWLINE></NEWLINE>\n<e>dash pretty</e><NEWLINE></NEWLINE>\n");
}

// Files that cannot be used: one line from the component naming the file and
// the reason, then this program's own line.
TEST_F(LookupCommandTest, FilesThatCannotBeUsedSayWhy) {
  std::ofstream(dir_.PathOf("net.fst"), std::ios::binary) << std::string(8192, 'Z');
  auto not_a_dictionary = Lookup("--dic net.fst casa");
  EXPECT_EQ(not_a_dictionary.status, 2);
  EXPECT_EQ(not_a_dictionary.out, "");
  const std::string path = dir_.PathOf("net.fst");
  EXPECT_EQ(0u, not_a_dictionary.err.find(path + ": ")) << not_a_dictionary.err;
  EXPECT_EQ(not_a_dictionary.err.substr(not_a_dictionary.err.find('\n') + 1),
            "vorureze lookup: cannot open dictionary " + path + "\n");
  EXPECT_EQ(not_a_dictionary.err.find("BDB"), std::string::npos) << not_a_dictionary.err;

  static const struct {
    const char* fst;
    const char* reason;
  } kAnalysers[] = {
      {"nope.fst", "(the file cannot be opened for binary reading: No such file or directory)"},
      {"test.dic", "(the file does not carry the copyright signature)"},
  };
  for (const auto& c : kAnalysers) {
    auto r = Lookup(std::string("--dic test.dic --fst ") + c.fst + " casa");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "<e>casa</e><NEWLINE></NEWLINE>\n");
    EXPECT_EQ(r.err, "Could not load fst\nvorureze lookup: warning: cannot load analyser " +
                         dir_.PathOf(c.fst) + " " + c.reason +
                         "; looking up the words' own forms only\n");
  }
}

TEST_F(LookupCommandTest, FailuresAndUsage) {
  auto missing = Lookup("--dic absent.dic casa");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find(dir_.PathOf("absent.dic")), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out, "");

  auto no_module = RunCli("lookup --module '" + dir_.PathOf("nothing.so") + "' casa", dir_.path());
  EXPECT_EQ(no_module.status, 2);
  EXPECT_NE(no_module.err.find("nothing.so"), std::string::npos) << no_module.err;

  EXPECT_EQ(Lookup("--dic").status, 1);
  EXPECT_EQ(Lookup("--bogus casa").status, 1);
  auto help = RunCli("lookup --help", dir_.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: vorureze lookup"), std::string::npos);
}

}  // namespace
