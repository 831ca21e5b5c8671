// fst-compile and fst-info driven through the built command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/dictionary/temp_folder.h"
#include "tests/tools/cli.h"

namespace {

using Result = testing_support::CliResult;

class FstToolsTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return dir_.PathOf(name); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    return PathOf(name);
  }
  Result Run(const std::string& args) { return testing_support::RunCli(args, dir_.path()); }
  Result Compile(const std::string& format, const std::string& inputs,
                 const std::string& extra = "") {
    return Run("fst-compile " + format + " " + inputs + " -o '" + PathOf("out.fst") + "' " + extra);
  }
  Result Info(const std::string& extra = "") {
    return Run("fst-info '" + PathOf("out.fst") + "' " + extra);
  }
  // The value after "NAME: " on the first line of `text` that starts so
  // (after the indentation).
  static std::string Field(const std::string& text, const std::string& name) {
    std::size_t at = text.find("  " + name + ": ");
    if (at == std::string::npos) return "(no " + name + ")";
    at += name.size() + 4;
    return text.substr(at, text.find('\n', at) - at);
  }

  testing_support::TempFolder dir_{"vz_fst_tools_"};
};

TEST_F(FstToolsTest, PairsCompileToTheMinimalTransducer) {
  static const struct {
    const char* what;
    const char* lines;
    const char* states;
    const char* arcs;
  } kCases[] = {
      // a (final, then b) and c (not final, then b) differ; both b's end in
      // one final state: 4 states, 4 arcs.
      {"shared final state", "a\ta\nab\tab\ncb\tcb\n", "4", "4"},
      // "+n" is one symbol, so the two words share the last two states.
      {"tags are one symbol", "ni8o\tni8o+n\nni8a\tni8a+n\n", "6", "6"},
      // n i 8 o shared; then s, /, n, i, 8, o, +n, +m, +pl (9 arcs) against
      // /, n, i, 8, o, +n, +m, +sg (8 arcs), ending in one final state:
      // 1 + 4 + 8 + 7 + 1 states.
      {"surface and analysis", "ni8os\tni8os/ni8o+n+m+pl\nni8o\tni8o/ni8o+n+m+sg\n", "21", "21"},
      {"repeated line", "ab\tab\nab\tab\n", "3", "2"},
      // ac comes after the a branch was closed: sorted in memory first.
      {"unsorted", "ab\tab\ncb\tcb\nac\tac\n", "4", "5"},
  };
  for (const auto& c : kCases) {
    std::string input = Write("in.pairs", c.lines);
    Result compile = Compile("--pairs", "'" + input + "'", "--verbose");
    ASSERT_EQ(0, compile.status) << c.what << ": " << compile.err;
    EXPECT_EQ(std::string(c.what) == "unsorted",
              compile.err.find("input sorted in memory") != std::string::npos)
        << c.what << ": " << compile.err;
    Result info = Info();
    ASSERT_EQ(0, info.status) << c.what << ": " << info.err;
    EXPECT_EQ(c.states, Field(info.out, "states")) << c.what;
    EXPECT_EQ(c.arcs, Field(info.out, "arcs")) << c.what;
  }
}

TEST_F(FstToolsTest, PairsAlignSurfaceBelowAnalysis) {
  std::string input = Write("in.pairs", "\xEF\xBB\xBFni\xC3\xB1o\tni\xC3\xB1o/x+n\r\n");
  ASSERT_EQ(0, Compile("--pairs", "'" + input + "'").status);
  Result info = Info("--labels");
  EXPECT_EQ("2", Field(info.out, "arity"));
  // Surface bytes pair with the analysis from the start; the analysis goes
  // on alone over epsilon. UTF-8 in, Windows-1252 inside, UTF-8 out.
  EXPECT_NE(std::string::npos,
            info.out.find("  label 0: n\n  label 1: i\n  label 2: \xC3\xB1\n  label 3: o\n"
                          "  label 4: </:0>\n  label 5: <x:0>\n  label 6: <+n:0>\n"))
      << info.out;
}

TEST_F(FstToolsTest, BadLinesAreReportedAndNothingIsWritten) {
  std::string input = Write("bad.pairs",
                            "good\tgood/good+n\n"
                            "no tab here\n"
                            "\tempty surface\n"
                            "x\t\n"
                            "a\tb\tc\n"
                            "\xFF\tinvalid\n"
                            "\xC4\x81\tnot in the code page\n");
  Result r = Compile("--pairs", "'" + input + "'");
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(input + ":2: no tab between surface and analysis\n" + input + ":3: empty surface\n" +
                input + ":4: empty analysis\n" + input + ":5: more than one tab\n" + input +
                ":6: invalid UTF-8 or a character Windows-1252 lacks at column 1\n" + input +
                ":7: invalid UTF-8 or a character Windows-1252 lacks at column 1\n",
            r.err);
  EXPECT_EQ(1, dir_.Count()) << "only the input is left";

  std::string att = Write("bad.att", "0\t1\ta\tb\n0\t1\ta\n1\tx\nq\t1\ta\ta\n0\t1\t\tb\n");
  r = Compile("--att", "'" + att + "'");
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(att + ":2: expected 4 or 5 fields for an arc, 1 or 2 for a final state; got 3\n" + att +
                ":3: bad weight 'x'\n" + att + ":4: bad state number\n" + att +
                ":5: empty symbol\n",
            r.err);
  EXPECT_EQ(2, dir_.Count());
}

TEST_F(FstToolsTest, AttNetworksPropertiesAndSeveralInputs) {
  // 0 -a:x-> 1 -eps:b-> 2 (final), 1 loops on the unknown symbol, and an
  // epsilon arc back; weights are accepted and ignored.
  std::string att = Write("a.att",
                          "0\t1\ta\tx\t0.5\n"
                          "1\t2\t@0@\tb\n"
                          "1\t1\t@_UNKNOWN_SYMBOL_@\t@_IDENTITY_SYMBOL_@\n"
                          "2\t0\t@_EPSILON_SYMBOL_@\t@0@\n"
                          "2\t1.5\n");
  std::string second = Write("b.att", "5\t6\tmulti\tmulti\n6\n");
  Result r = Compile("--att", "'" + att + "' '" + second + "'",
                     "--invert --prop VECTORIZE-N=1 --prop NOTE=caf\xC3\xA9");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("vorureze fst-compile: " + att + ": warning: weights are ignored\n", r.err);
  Result info = Info("--labels");
  ASSERT_EQ(0, info.status) << info.err;
  EXPECT_NE(std::string::npos, info.out.find("networks: 2\n")) << info.out;
  EXPECT_EQ("3", Field(info.out, "states"));
  EXPECT_EQ("4", Field(info.out, "arcs"));
  // --invert: the second column is now the upper side.
  EXPECT_NE(std::string::npos, info.out.find("  label 0: <a:x>\n  label 1: <0:b>\n  label 2: ?\n"))
      << info.out;
  EXPECT_NE(std::string::npos, info.out.find("  property VECTORIZE-N: 1\n")) << info.out;
  EXPECT_NE(std::string::npos, info.out.find("  property NOTE: \"caf\xC3\xA9\"\n")) << info.out;
  EXPECT_NE(std::string::npos, info.out.find("\nnetwork 1:\n")) << info.out;
  EXPECT_NE(std::string::npos, info.out.find("  label 0: multi\n")) << info.out;
  EXPECT_NE(std::string::npos, info.out.find("copyright text: Direr Corporation\n")) << info.out;
}

// A rename of the finished file onto a pipe or a device (`-o /dev/null`)
// would put a file in its place: such an output is written where it is.
TEST_F(FstToolsTest, AnOutputThatIsNoRegularFileIsWrittenWhereItIs) {
  const std::string pipe = PathOf("pipe");
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  // Opened for reading first, without waiting, so the command's open for
  // writing goes through; a tiny network fits in the pipe.
  int fd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  Result r = Run("fst-compile --pairs '" + Write("in.pairs", "casa\tcasa/casa+n\n") + "' -o '" +
                 pipe + "'");
  EXPECT_EQ(0, r.status) << r.err;
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  EXPECT_GT(n, 20) << "the network went through the pipe";
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_FALSE(std::filesystem::exists(pipe + ".partial"));
}

TEST_F(FstToolsTest, FilesThatCannotBeLoadedAndUsage) {
  Result missing = Run("fst-info '" + PathOf("none.fst") + "'");
  EXPECT_EQ(2, missing.status);
  EXPECT_NE(std::string::npos, missing.err.find("none.fst")) << missing.err;

  // Not a network file: one line, the reader's message once.
  Write("out.fst", std::string(40, '\0'));
  Result damaged = Info();
  EXPECT_EQ(2, damaged.status);
  EXPECT_EQ("vorureze fst-info: " + PathOf("out.fst") +
                ": not a network file: Bad file length in 'GET_HEADER' (0)\n",
            damaged.err);
  EXPECT_EQ("", damaged.out);
  Write("short.fst", std::string(6, '\x01'));
  Result short_file = Run("fst-info -- '" + PathOf("short.fst") + "'");
  EXPECT_EQ(2, short_file.status);
  EXPECT_EQ("vorureze fst-info: " + PathOf("short.fst") +
                ": not a network file: Unexpected end-of-file in 'GET_HEADER' (0)\n",
            short_file.err);

  // A missing output folder: the output and the system's reason.
  std::string pairs = Write("in.pairs", "a\ta\n");
  Result no_folder =
      Run("fst-compile --pairs '" + pairs + "' -o '" + PathOf("no/such/x.fst") + "'");
  EXPECT_EQ(2, no_folder.status);
  EXPECT_EQ("vorureze fst-compile: " + PathOf("no/such/x.fst") +
                ": cannot create: No such file or directory; nothing written\n",
            no_folder.err);

  EXPECT_EQ(1, Run("fst-info").status);
  EXPECT_EQ(1, Run("fst-compile --pairs x").status) << "no output";
  EXPECT_EQ(1, Run("fst-compile --pairs --att x -o y").status);
  EXPECT_EQ(1, Run("fst-compile --att x -o y --prop nothing").status);
  EXPECT_EQ(2, Compile("--pairs", "'" + PathOf("absent.pairs") + "'").status);
  // A language code in small letters names the same rules; an unknown one is
  // refused instead of analysing without folding.
  std::string es = std::string(VZ_BIN_DIR) + "/es.fst";
  EXPECT_EQ(Run("analyse --fst '" + es + "' --lang ES niños").out,
            Run("analyse --fst '" + es + "' --lang es niños").out);
  Result unknown = Run("analyse --fst '" + es + "' --lang de niños");
  EXPECT_EQ(1, unknown.status);
  EXPECT_NE(std::string::npos, unknown.err.find("unknown language 'de' (ES, EU or FR)"))
      << unknown.err;
}

}  // namespace

namespace {

// An epsilon-input cycle: analyse streams the analyses the lookup's budget
// admits, "b", "ba", "baa", ..., says once that the budget ended the
// search, and succeeds; the next word is analysed as usual.
TEST_F(FstToolsTest, AnalyseStopsACyclingSearchAtTheBudget) {
  Write("loop.att", "0\t1\ta\tb\n1\t1\t@0@\ta\n1\n");
  ASSERT_EQ(0, Compile("--att", "'" + PathOf("loop.att") + "'").status);
  Result r = Run("analyse --fst '" + PathOf("out.fst") + "' a c");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("\n*** Results exceed limit (4194304 bytes). Aborting...\n", r.err);
  std::string first = "a\tb\na\tba\na\tbaa\n";
  EXPECT_EQ(0u, r.out.find(first));
  const std::string tail = "\n\nc\t+?\n\n";
  ASSERT_GT(r.out.size(), tail.size());
  EXPECT_EQ(tail, r.out.substr(r.out.size() - tail.size()));
  // Lines of growing length, one a more each, and no line cut.
  std::size_t lines = 0, at = 0;
  for (std::size_t next; (next = r.out.find('\n', at)) != std::string::npos && next > at;
       at = next + 1) {
    EXPECT_EQ(lines + 3, next - at) << "line " << lines;
    ++lines;
  }
  EXPECT_GT(lines, 1000u);
}

}  // namespace
