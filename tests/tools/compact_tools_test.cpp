// Compacted and cascaded analysers through the command line: fst-compile
// --compact/--state-headers/--vectorize, what fst-info says of them, and
// analyse (with --cascade) on the files written.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/dictionary/temp_folder.h"
#include "tests/fst/net_test_support.h"
#include "tests/tools/cli.h"

namespace {

using testing_support::CliResult;
using testing_support::RunCli;

// Each test gets a fresh TempFolder. Path wraps a name in single quotes because RunCli hands the
// arguments to the shell.
class CompactToolsTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_.PathOf(name), std::ios::binary) << text;
  }
  CliResult Run(const std::string& args) { return RunCli(args, dir_.path()); }
  std::string Path(const std::string& name) { return "'" + dir_.PathOf(name) + "'"; }

  testing_support::TempFolder dir_{"vz_compact_"};
};

// Each line is a surface form, a tab, then an analysis, with ñ written as its UTF-8 bytes. "casas"
// has two analyses, so the comparisons also cover words with more than one output.
const char kPairs[] =
    "ni\xC3\xB1os\tni\xC3\xB1o+n+m+pl\n"
    "ni\xC3\xB1o\tni\xC3\xB1o+n+m+sg\n"
    "casa\tcasa+n+f+sg\n"
    "casas\tcasa+n+f+pl\n"
    "casas\tcasar+v+pres+2sg\n"
    "casar\tcasar+v+inf\n";

TEST_F(CompactToolsTest, EveryCompactionTypeAnalysesAsTheStandardForm) {
  Write("s.pairs", kPairs);
  // The leading space separates the words from the path they are appended to. The shell turns ''
  // into an empty argument and c\&sa into "c&sa".
  const std::string words = " casas niños niño casar xyz '' c\\&sa";
  ASSERT_EQ(0, Run("fst-compile --pairs " + Path("s.pairs") + " -o " + Path("std.fst")).status);
  // The uncompacted network's output is the reference that every compacted file must match byte
  // for byte.
  CliResult want = Run("analyse --fst " + Path("std.fst") + words);
  ASSERT_EQ(0, want.status) << want.err;
  ASSERT_NE(std::string::npos, want.out.find("casas\tcasar+v+pres+2sg\n"));
  // Ten files: types 0 to 4, each with and without state headers. fst-info must report the type,
  // and ", state headers" only when they were asked for.
  for (int type = 0; type <= 4; ++type) {
    for (bool headers : {false, true}) {
      std::string name = "c" + std::to_string(type) + (headers ? "h" : "") + ".fst";
      CliResult made = Run("fst-compile --pairs " + Path("s.pairs") + " -o " + Path(name) +
                           " --compact " + std::to_string(type) +
                           (headers ? " --state-headers" : ""));
      ASSERT_EQ(0, made.status) << made.err;
      CliResult info = Run("fst-info " + Path(name));
      EXPECT_NE(std::string::npos,
                info.out.find("  compaction type: " + std::to_string(type) +
                              (headers ? ", state headers\n" : "\n")))
          << info.out;
      CliResult got = Run("analyse --fst " + Path(name) + words);
      EXPECT_EQ(want.out, got.out) << name << "\n" << got.err;
    }
  }
}

TEST_F(CompactToolsTest, RefusedOptionsAndBlocksTooLong) {
  Write("s.pairs", kPairs);
  static const char* kUsage[] = {
      "--compact 5",
      "--compact x",
      "--compact",
      "--state-headers",
      "--vectorize --prop VECTORIZE-N=1",
  };
  for (const char* options : kUsage) {
    CliResult r = Run("fst-compile --pairs " + Path("s.pairs") + " -o " + Path("x.fst") + " " +
                      options);
    // Status 1 is what each of these option sets gets, as distinct from status 2 for a failure
    // while building.
    EXPECT_EQ(1, r.status) << options;
  }
  // 300 words of distinct letters pass offset 255, which type 1 cannot name.
  std::string many;
  for (int i = 0; i < 300; ++i) {
    // Each line's word is a letter cycling a to z followed by its index, so index 27 gives "b27".
    // All 300 words differ.
    many += std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i) + "\tw+n\n";
  }
  Write("many.pairs", many);
  CliResult r = Run("fst-compile --pairs " + Path("many.pairs") + " -o " + Path("x.fst") +
                    " --compact 1");
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.err.find("Block too long for the compaction type")) << r.err;
  // The two files are the pair lists written by this test, so the refused build left no x.fst,
  // whole or partial.
  EXPECT_EQ(2, dir_.Count()) << "nothing written";
  // The same input passes once the compaction type is 2.
  EXPECT_EQ(0, Run("fst-compile --pairs " + Path("many.pairs") + " -o " + Path("x.fst") +
                   " --compact 2")
                   .status);
}

TEST_F(CompactToolsTest, CascadeOfVectorizedNetworks) {
  // The lower network reads a b (and x, writing nothing) and writes A B;
  // the main network reads A B and writes 1 2.
  Write("main.att", "0\t1\tA\t1\n1\t2\tB\t2\n2\n");
  Write("lower.att", "0\t0\tx\t@0@\n0\t1\ta\tA\n1\t2\tb\tB\n2\n");
  CliResult made = Run("fst-compile --att " + Path("main.att") + " " + Path("lower.att") +
                       " --vectorize -o " + Path("c.fst"));
  ASSERT_EQ(0, made.status) << made.err;
  CliResult info = Run("fst-info " + Path("c.fst"));
  // The output lists networks in sections. VECTORIZE-N must show up in the section of network 1
  // and nowhere before it.
  std::string::size_type second = info.out.find("network 1:");
  ASSERT_NE(std::string::npos, second) << info.out;
  EXPECT_EQ(std::string::npos, info.out.substr(0, second).find("VECTORIZE-N")) << info.out;
  EXPECT_NE(std::string::npos, info.out.find("property VECTORIZE-N: 1", second)) << info.out;

  CliResult r = Run("analyse --cascade --fst " + Path("c.fst") + " ab xab xxab ba a");
  EXPECT_EQ(0, r.status) << r.err;
  // The x loop on state 0 is consumed before a, so xab and xxab give 12 like ab. Neither ba nor a
  // reaches final state 2, so each gets +?. Every word's block ends with an empty line.
  EXPECT_EQ("ab\t12\n\nxab\t12\n\nxxab\t12\n\nba\t+?\n\na\t+?\n\n", r.out);
  EXPECT_EQ("", r.err);
}

TEST_F(CompactToolsTest, NetworkWithACompactTable) {
  // One state, no arcs, file flag bit 11, byte count 10; then a table of
  // type 99 (one arc vector) for 2 states and 3 arcs, with the three
  // labels every table names, and its vectors (8 + 8 + 6 + 12 bytes).
  std::string table(76, '\0');
  table[0] = 99;
  // Fields are 4-byte words, so word 7 starts at byte 28 and word 9 at byte 36.
  table[28] = 3;  // word 7: arcs
  table[36] = 2;  // word 9: states
  // The label count comes first. Each label is then a two-byte prefix, its name and a terminating
  // NUL.
  table += std::string("\x03\0", 2);
  for (const char* name : {"**EPSILON**", "**OTHER**", "**NTT-FINAL-ARC**"}) {
    table += std::string("\x01\0", 2) + name + std::string(1, '\0');
  }
  // 34 bytes cover the vectors: 8 + 8 + 6 + 12.
  table += std::string(34, '\x07');
  Write("t.fst", fst_test::FileOf(
                     fst_test::Bytes({0x01, 0x00, 0x90, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x0A}) +
                     table));
  CliResult info = Run("fst-info " + Path("t.fst"));
  EXPECT_EQ(0, info.status) << info.err;
  EXPECT_NE(std::string::npos,
            info.out.find("  compact table: type 99, 2 states, 3 arcs, 0 extra, 3 alphabet labels, "
                          "one arc vector\n"))
      << info.out;
  // Loaded and freed, but not searched.
  CliResult r = Run("analyse --fst " + Path("t.fst") + " a");
  // A network that cannot be searched still gives status 0. The word gets +? and the reason goes
  // to standard error.
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("a\t+?\n\n", r.out);
  EXPECT_NE(std::string::npos, r.err.find("A network with a compact table cannot be searched"))
      << r.err;
}

}  // namespace
