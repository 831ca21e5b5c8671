// dict-build and dict-dump driven through the built command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/dictionary/temp_folder.h"
#include "tests/tools/cli.h"

namespace {

namespace fs = std::filesystem;

using Result = testing_support::CliResult;

// Every file a test uses lives in dir_, and dir_.path() is passed to each command run, so tests
// cannot see each other's files and dir_.Count() can tell whether a command left anything behind.
class DictToolsTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return dir_.PathOf(name); }

  // Binary mode keeps CRLF and raw invalid bytes exactly as the test wrote them. The temporary
  // stream is closed at the end of the statement, so the file is complete before its path is
  // returned and used.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    return PathOf(name);
  }

  static std::string Slurp(const fs::path& path) { return testing_support::Slurp(path); }

  Result Run(const std::string& args) { return testing_support::RunCli(args, dir_.path()); }

  // Builds `input` for `lang` into out.dic.
  Result Build(const std::string& lang, const std::string& input, const std::string& extra = "") {
    // Every build writes to the same out.dic, so a second Build in one test targets the file the
    // first one made. The paths are single-quoted so each one stays a single argument of the
    // command string.
    return Run("dict-build --lang " + lang + " '" + input + "' -o '" + PathOf("out.dic") + "' " +
               extra);
  }

  testing_support::TempFolder dir_{"vz_dict_tools_"};
};

TEST_F(DictToolsTest, BuildThenDumpRoundTrip) {
  // Keys are folded; entries of one key come back in byte order; the exact
  // repeat is stored once; CRLF and empty lines are fine.
  std::string input = Write("es.tsv",
                            "Ni\xC3\xB1o\t<e><hw>ni\xC3\xB1o</hw><tr>child</tr></e>\r\n"
                            "casa\t<b/>\n"
                            "\n"
                            "casa\t<a/>\n"
                            "casa\t<a/>\n"
                            "Cami\xC3\xB3n\t<c>x\ty</c>");  // no final line feed
  // The lowercase "es" that the French test uses elsewhere and the "ES" here show the language
  // code is read in either case.
  Result build = Build("ES", input);
  EXPECT_EQ(0, build.status) << build.err;
  // Output and errors are joined, so any text on either stream fails this check.
  EXPECT_EQ("", build.out + build.err) << "quiet without --verbose";

  Result dump = Run("dict-dump '" + PathOf("out.dic") + "'");
  EXPECT_EQ(0, dump.status) << dump.err;
  // Expected order, traced: "Cami\xC3\xB3n" folds to "camion" and "Ni\xC3\xB1o" to "ni\xC3\xB1o".
  // Byte order then gives camion < casa < niño. The two casa entries come back as <a/> then <b/>,
  // the repeated <a/> once. The tab inside "<c>x\ty</c>" survives, so only the first tab on a line
  // splits headword from entry.
  EXPECT_EQ(
      "camion\t<c>x\ty</c>\n"
      "casa\t<a/>\n"
      "casa\t<b/>\n"
      "ni\xC3\xB1o\t<e><hw>ni\xC3\xB1o</hw><tr>child</tr></e>\n",
      dump.out);
  EXPECT_EQ("", dump.err);
}

TEST_F(DictToolsTest, FrenchKeysAndVerboseSummary) {
  std::string input = Write("fr.tsv",
                            "d'eau\t<e>eau</e>\n"
                            "c\xC5\x93ur\t<e>c\xC5\x93ur</e>\n"
                            "\xC3\x89t\xC3\xA9\t<e>\xC3\xA9t\xC3\xA9</e>\n");
  Result build = Build("fr", input, "--verbose");  // the code is taken in either case
  EXPECT_EQ(0, build.status) << build.err;
  // --verbose reports on standard error. The three headwords fold to three distinct keys, so the
  // counts are equal.
  EXPECT_NE(std::string::npos, build.err.find("3 keys, 3 entries")) << build.err;
  Result dump = Run("dict-dump '" + PathOf("out.dic") + "'");
  // Folding, traced: "d'eau" loses its elided "d'" and becomes "eau", "c\xC5\x93ur" becomes
  // "c7ur", and "\xC3\x89t\xC3\xA9" keeps its capital but its final é becomes e. The entries keep
  // their original text.
  EXPECT_EQ(
      "c7ur\t<e>c\xC5\x93ur</e>\n"
      "eau\t<e>eau</e>\n"
      "\xC3\x89te\t<e>\xC3\xA9t\xC3\xA9</e>\n",
      dump.out);
}

TEST_F(DictToolsTest, BadLinesAreReportedAndNothingIsWritten) {
  const struct {
    const char* lang;
    std::string input;
    // The full expected message is the input path, ':', then this text, which starts with the
    // 1-based line number. Columns count bytes from the line start: in "casa\t<a\xFF/>", the byte
    // \xFF is the 8th.
    const char* message;  // after "INPUT:"
  } kCases[] = {
      {"ES", "casa\t<a/>\nperro <b/>\n", "2: no tab between headword and entry"},
      {"ES", "\t<a/>\n", "1: empty headword"},
      {"ES", "casa\t\n", "1: empty entry"},
      {"ES", "casa\t<a/>\n\nm\xC4\x81\t<b/>\n",
       "3: headword: character U+0101 has no Windows-1252 byte at column 2"},
      {"ES", "casa\t<a\xFF/>\n", "1: entry: invalid UTF-8 at column 8"},
      {"ES", "ca\xC3\tx\n", "1: headword: invalid UTF-8 at column 3"},
      {"FR", "d'\t<a/>\n", "1: headword folds to an empty key"},
      {"ES", std::string("ca\0sa\t<a/>\n", 11), "1: zero byte at column 3"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    std::string input = Write("bad.tsv", c.input);
    Result build = Build(c.lang, input);
    EXPECT_EQ(2, build.status);
    EXPECT_NE(std::string::npos, build.err.find(input + ":" + c.message)) << build.err;
    // Input errors exit with status 2. A count of 1 means neither out.dic nor a temporary file was
    // left beside bad.tsv.
    EXPECT_EQ(1, dir_.Count()) << "only the input is left in the folder";
  }
}

TEST_F(DictToolsTest, FailedBuildKeepsThePreviousOutput) {
  ASSERT_EQ(0, Build("ES", Write("good.tsv", "casa\t<a/>\n")).status);
  EXPECT_EQ(2, Build("ES", Write("bad.tsv", "casa <b/>\n")).status);
  // The failed second build exits 2, yet out.dic still holds the first build's entry.
  EXPECT_EQ("casa\t<a/>\n", Run("dict-dump '" + PathOf("out.dic") + "'").out);
}

// A dictionary is written under a temporary name and renamed into place; a
// pipe or a device (`-o /dev/null`) would be replaced by a file, so it is
// refused and left as it is.
TEST_F(DictToolsTest, AnOutputThatIsNoRegularFileIsRefused) {
  const std::string pipe = PathOf("pipe");
  // Unlike fst-compile and lt-import, which write into a pipe where it is, dict-build must refuse
  // it with status 2 and leave it a FIFO.
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  std::ofstream(PathOf("in.tsv")) << "casa\t<a/>\n";
  Result r = Run("dict-build --lang ES '" + PathOf("in.tsv") + "' -o '" + pipe + "'");
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("vorureze dict-build: " + pipe +
                ": not a regular file; a dictionary needs a file of its own\n",
            r.err);
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

TEST_F(DictToolsTest, UsageAndFileErrors) {
  std::string input = Write("in.tsv", "casa\t<a/>\n");
  std::string out = PathOf("o.dic");
  // Usage mistakes exit with status 1. Files that are missing, cannot be created or are not
  // dictionaries exit with 2. "--" makes "--help" a file name, so it fails to open instead of
  // printing help.
  static const struct {
    std::string args;
    int status;
    std::string message;
  } kCases[] = {
      {"dict-build '" + input + "' -o '" + out + "'", 1, "--lang is required"},
      {"dict-build --lang de '" + input + "' -o '" + out + "'", 1, "unknown language 'de'"},
      {"dict-build --lang ES '" + input + "'", 1, "-o OUTPUT is required"},
      {"dict-build --lang ES -o '" + out + "'", 1, "no input file"},
      {"dict-build --lang ES '" + input + "' -o '" + input + "'", 1, "overwrite the input"},
      {"dict-build --lang ES --fast '" + input + "' -o '" + out + "'", 1, "unknown option --fast"},
      {"dict-build --lang ES '" + PathOf("none.tsv") + "' -o '" + out + "'", 2,
       PathOf("none.tsv") + ": No such file or directory"},
      {"dict-build --lang ES '" + input + "' -o '" + PathOf("no/o.dic") + "'", 2,
       PathOf("no/o.dic")},
      {"dict-dump", 1, "no dictionary file"},
      {"dict-dump '" + PathOf("none.dic") + "'", 2, PathOf("none.dic")},
      {"dict-dump '" + input + "'", 2,
       input + ": cannot open as a dictionary: unexpected file type or format\n"},
      {"dict-dump '" + PathOf("none.dic") + "'", 2, "cannot open as a dictionary: No such file"},
      {"dict-dump -- --help", 2, "--help: cannot open as a dictionary"},
  };
  for (const auto& c : kCases) {
    Result r = Run(c.args);
    EXPECT_EQ(c.status, r.status) << c.args << "\n" << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << c.args << "\n" << r.err;
  }
  // No case, including the one that names the input as output, may create o.dic.
  EXPECT_FALSE(fs::exists(out));
}

// A file the database library does not take as a dictionary makes it
// complain once per page; the user gets one line.
TEST_F(DictToolsTest, FileThatIsNotADictionaryIsOneLine) {
  // A file of one repeated byte is not a dictionary. The checks below require one line that starts
  // with the command and the path, ends in the only newline, and does not name the database
  // library.
  std::string network = Write("es.fst", std::string(16384, '\x5a'));
  Result r = Run("dict-dump '" + network + "'");
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(0u, r.err.find("vorureze dict-dump: " + network + ": cannot open as a dictionary: "))
      << r.err;
  EXPECT_EQ(r.err.size() - 1, r.err.find('\n')) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("BDB")) << r.err;
}

// Each help text goes to standard output with status 0. The checked phrases name the repeat rule
// and the dump's line format.
TEST_F(DictToolsTest, HelpTexts) {
  Result build = Run("dict-build --help");
  EXPECT_EQ(0, build.status);
  EXPECT_NE(std::string::npos, build.out.find("stored once")) << build.out;
  Result dump = Run("dict-dump --help");
  EXPECT_EQ(0, dump.status);
  EXPECT_NE(std::string::npos, dump.out.find("KEY<TAB>ENTRY")) << dump.out;
}

}  // namespace
