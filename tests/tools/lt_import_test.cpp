// lt-import driven through the built command line, on small hand-made
// printouts of letter transducers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/dictionary/temp_folder.h"
#include "tests/tools/cli.h"

namespace {

using Result = testing_support::CliResult;
using Path = std::pair<std::string, std::string>;  // input side, output side

// Splits one side into the printer's symbols: a tag "<...>" or one UTF-8
// character.
std::vector<std::string> Symbols(const std::string& side) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < side.size();) {
    std::size_t n = 1;
    if (side[i] == '<' && side.find('>', i) != std::string::npos) {
      n = side.find('>', i) - i + 1;
    } else {
      unsigned char c = static_cast<unsigned char>(side[i]);
      n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    }
    out.push_back(side.substr(i, n));
    i += n;
  }
  return out;
}

// One section as lt-print writes it: each path a chain of its own from
// state 0, symbols paired from the start, the shorter side padded with
// epsilon; every line ends with a tab, as the printer's do.
std::string Section(const std::vector<Path>& paths) {
  std::ostringstream text;
  int next = 1;
  std::vector<int> finals;
  for (const auto& [in, out] : paths) {
    std::vector<std::string> a = Symbols(in), b = Symbols(out);
    std::size_t n = std::max(a.size(), b.size());
    int from = 0;
    for (std::size_t k = 0; k < n; ++k) {
      int to = next++;
      text << from << '\t' << to << '\t' << (k < a.size() ? a[k] : "\xCE\xB5") << '\t'
           << (k < b.size() ? b[k] : "\xCE\xB5") << "\t0.000000\t\n";
      from = to;
    }
    finals.push_back(from);
  }
  for (int f : finals) text << f << "\t0.000000\n";
  return text.str();
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

class LtImportTest : public ::testing::Test {
 protected:
  // Commands run in the scratch folder, so files are named relative to it.
  Result Run(const std::string& args) {
    return testing_support::RunCli(args, dir_.path(), nullptr, true);
  }
  std::string File(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.PathOf(name), std::ios::binary) << bytes;
    return name;
  }
  std::string Read(const std::string& name) { return testing_support::Slurp(dir_.PathOf(name)); }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir_.PathOf(name)); }
  std::string Output() { return Read("out.txt"); }

  // Imports `text` as an analyser of `lang`; the pairs, sorted.
  std::vector<std::string> Pairs(const std::string& lang, const std::string& text,
                                 Result* result = nullptr, const std::string& extra = "") {
    Result r = Run("lt-import --analyser --lang " + lang + " " + File("in.att", text) + " -o out.txt " + extra);
    EXPECT_EQ(0, r.status) << r.err;
    if (result != nullptr) *result = r;
    return SortedLines(Output());
  }

  testing_support::TempFolder dir_{"vz_lt_import_"};
};

TEST_F(LtImportTest, SpanishAnalyserPathsBecomePairsInTheNotation) {
  // A second section with a cycle: the arc back is cut, the path around it
  // stays ("h", not "ha", "haa", ...).
  std::string cyclic =
      "0\t1\th\th\t0.000000\t\n"
      "1\t1\ta\ta\t0.000000\t\n"
      "1\t2\t\xCE\xB5\t<ij>\t0.000000\t\n"
      "2\t0.000000\n";
  std::string text = Section({
                         {"casas", "casa<n><f><pl>"},
                         {"D\xC3\xA1melo",  // Dámelo: lower-cased, á written 'a
                          "dar<vblex><imp><p2><sg>+prpers<prn><enc><p1><mf><sg>+lo<prn><enc><p3><nt>"},
                         {"ni\xC3\xB1os", "ni\xC3\xB1o<n><m><pl>"},      // ñ -> 8
                         {"ping\xC3\xBCino", "ping\xC3\xBCino<n><m><sg>"},  // ü -> 2u
                         {"conmigo", "con<pr>+m\xC3\xAD<prn><tn>"},      // a further lemma in the notation
                         {"a pie", "a pie<adv>"},                        // multiword unit
                         {"abogar\xC3\xAD" "a por", "abogar<vblex><cni># por"},  // multiword unit
                         {"n2o", "n2o<n>"},                              // digit
                         {"\xC5\x9Do", "\xC5\x9Do<n>"},                  // ŝ: not in Windows-1252
                         {"o'brien", "o'brien<np>"},                     // the apostrophe is a code
                         {"\xC3\xA0la", "\xC3\xA0la<n>"},                // à: no Spanish code
                         {"yahoo!", "yahoo!<np>"},                       // punctuation in a word
                         {"-", "-<guio>"},                               // no letter
                     }) +
                     "--\n" + cyclic;
  Result r;
  std::vector<std::string> pairs = Pairs("ES", text, &r, "--counts counts");
  EXPECT_EQ((std::vector<std::string>{
                "casas\tcasas/casa+n+f+pl",
                "conmigo\tconmigo/con+pr+=m'i+prn+tn",
                "d'amelo\td'amelo/dar+vblex+imp+p2+sg+=prpers+prn+enc+p1+mf+sg+=lo+prn+enc+p3+nt",
                "h\th/h+ij",
                "ni8os\tni8os/ni8o+n+m+pl",
                "ping2uino\tping2uino/ping2uino+n+m+sg",
            }),
            pairs);
  EXPECT_EQ(
      "analyser\tsections\t2\n"
      "analyser\tsections skipped (more than 20000000 paths)\t0\n"
      "analyser\tarcs cut (cycles)\t1\n"
      "analyser\tpaths\t14\n"
      "analyser\tpairs written\t6\n"
      "analyser\tdropped: character outside Windows-1252\t1\n"
      "analyser\tdropped: character outside the notation\t3\n"
      "analyser\tdropped: digit\t1\n"
      "analyser\tdropped: multiword unit (space)\t2\n"
      "analyser\tdropped: no letter (punctuation)\t1\n",
      Read("counts"));
  EXPECT_NE(std::string::npos, r.err.find("6 pairs written")) << r.err;
}

TEST_F(LtImportTest, BasqueAndFrenchNotations) {
  // Basque: the marker 9 leads the surface only; a leading "ba" prefix goes
  // behind the verb's lemma, which the dictionary lists.
  EXPECT_EQ((std::vector<std::string>{
                "98u\t8u/8u+n",
                "9bada\tbada/izan+=ba+cnjsub+vbsint+pri",
                "9etxean\tetxean/etxe+n+=an+post",
            }),
            Pairs("EU", Section({
                            {"Etxean", "etxe<n>+an<post>"},
                            {"bada", "ba<cnjsub>+izan<vbsint><pri>"},
                            {"\xC3\xB1u", "\xC3\xB1u<n>"},
                        })));
  // French keeps capitals; É has no code.
  EXPECT_EQ((std::vector<std::string>{
                "4et4e\t4et4e/4et4e+n+m+sg",
                "Paris\tParis/Paris+np+loc",
                "aujourd'hui\taujourd'hui/aujourd'hui+adv",
                "c7urs\tc7urs/c7ur+n+m+pl",
            }),
            Pairs("FR", Section({
                            {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9<n><m><sg>"},
                            {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9<n><m><sg>"},
                            {"Paris", "Paris<np><loc>"},
                            {"aujourd'hui", "aujourd'hui<adv>"},
                            {"c\xC5\x93urs", "c\xC5\x93ur<n><m><pl>"},
                        })));
}

TEST_F(LtImportTest, ASectionOverThePathLimitIsSkippedWhole) {
  // Two states with two arcs between each: four paths.
  std::string wide =
      "0\t1\ta\ta\t0.000000\t\n0\t1\tb\tb\t0.000000\t\n"
      "1\t2\tc\tc\t0.000000\t\n1\t2\td\td\t0.000000\t\n"
      "2\t3\t\xCE\xB5\t<n>\t0.000000\t\n3\t0.000000\n";
  Result r;
  EXPECT_EQ((std::vector<std::string>{"casa\tcasa/casa+n"}),
            Pairs("ES", Section({{"casa", "casa<n>"}}) + "--\n" + wide, &r, "--max-paths 3"));
  EXPECT_NE(std::string::npos, r.err.find("2 sections (1 skipped: more than 3 paths)")) << r.err;
}

TEST_F(LtImportTest, StateNumbersAreNamesNotSizes) {
  // A section's arrays follow its lines: a state numbered near a billion
  // costs no more than state 1.
  EXPECT_EQ((std::vector<std::string>{"c\tc/c+n"}),
            Pairs("ES", "999999999\t7\tc\tc\t0.000000\t\n"
                        "7\t500000000\t\xCE\xB5\t<n>\t0.000000\t\n"
                        "500000000\t0.000000\n"));
}

TEST_F(LtImportTest, BilingualPathsBecomeEntries) {
  std::string text = Section({
      {"casa<n><f>", "house<n>"},
      {"casa<n><f>", "home<n>"},
      {"casa<n><m>", "house<n>"},  // the same translation once
      {"casa<vblex>", "marry<vblex>"},
      {"A&M<np>", "A&M<np>"},
      {"echar# de menos<vblex>", "miss<vblex>"},
      {"polaco<n>", "Pole_person<n>"},
      {"zuzeneko_zerga<parol>NC00000", "impuesto_directo<pos>[IZE]<mi>[NUMS]"},
      {"putakume", "hijo de puta<n>"},  // no tag: no part of speech
      {"Benedicto I<np>", "Benedict I<np>"},
      {"II\xC3\xA8me<adj>", "II<adj>"},            // IIème is one word
      {"siglo I<n><m>", "1st century<n>"},         // digit
      {"Benedicto II<np>", "Benedict II<np>"},     // roman numeral
      {"I+D<n>", "R&D<n>"},                        // '+'
      {"arraioa<parol>I", "mecachis<pos>[ITJ]"},   // a code of no part of speech
      {"\xC5\x9Di<prn>", "she<prn>"},              // ŝ
      {"izan<vblex><spost>++alde<vblex>", "x<vblex>"},  // text after the tags
  });
  Result r = Run("lt-import --bilingual " + File("in.att", text) + " -o out.txt");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(
      "casa\t<e><hw>casa</hw><pos>n</pos><tr>house</tr><tr>home</tr></e>\n"
      "casa\t<e><hw>casa</hw><pos>vblex</pos><tr>marry</tr></e>\n"
      "A&M\t<e><hw>A&amp;M</hw><pos>np</pos><tr>A&amp;M</tr></e>\n"
      "echar de menos\t<e><hw>echar de menos</hw><pos>vblex</pos><tr>miss</tr></e>\n"
      "polaco\t<e><hw>polaco</hw><pos>n</pos><tr>Pole person</tr></e>\n"
      "zuzeneko zerga\t<e><hw>zuzeneko zerga</hw><pos>n</pos><tr>impuesto directo</tr></e>\n"
      "putakume\t<e><hw>putakume</hw><tr>hijo de puta</tr></e>\n"
      "Benedicto I\t<e><hw>Benedicto I</hw><pos>np</pos><tr>Benedict I</tr></e>\n"
      "II\xC3\xA8me\t<e><hw>II\xC3\xA8me</hw><pos>adj</pos><tr>II</tr></e>\n",
      Output());
  for (const char* line : {"17 paths, 9 entries written", "digit: 1", "roman numeral: 1",
                           "character outside the notation: 1",
                           "part-of-speech code without a tag: 1",
                           "character outside Windows-1252: 1", "text after the tags: 1"}) {
    EXPECT_NE(std::string::npos, r.err.find(line)) << line << "\n" << r.err;
  }
}

TEST_F(LtImportTest, MorphemeLimitKeepsASurfaceByItsShortestAnalysis) {
  std::string sorted =
      "9a\ta/a+n+=b+x+=c+y+=d+z\n"
      "9a\ta/a+n\n"
      "9b\tb/b+n+=c+x+=d+y+=e+z\n"
      "9c\tc/c+n+=d+x+=e+y\n";
  Result r = Run("lt-import --max-morphemes 3 " + File("in.pairs", sorted) + " -o out.txt");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(
      "9a\ta/a+n+=b+x+=c+y+=d+z\n"
      "9a\ta/a+n\n"
      "9c\tc/c+n+=d+x+=e+y\n",
      Output());
  EXPECT_NE(std::string::npos, r.err.find("shortest analysis (pairs): 1")) << r.err;

  r = Run("lt-import --max-morphemes 3 " + File("in.pairs", "9b\tb/b+n\n9a\ta/a+n\n") +
          " -o unsorted.txt");
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.err.find("in.pairs:2: the pairs are not sorted")) << r.err;
  EXPECT_FALSE(Exists("unsorted.txt"));
  EXPECT_FALSE(Exists("unsorted.txt.partial"));
}

TEST_F(LtImportTest, AnOutputThatIsNoRegularFileIsWrittenWhereItIs) {
  // Renaming a finished temporary file onto a pipe (or /dev/null) would put
  // a file in its place.
  ASSERT_EQ(0, mkfifo(dir_.PathOf("pipe").c_str(), 0600));
  // Opened for reading first, without waiting, so the command's open for
  // writing goes through; its few bytes fit in the pipe.
  int fd = open(dir_.PathOf("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  Result r = Run("lt-import --analyser --lang ES " + File("in.att", Section({{"casa", "casa<n>"}})) +
                 " -o pipe");
  EXPECT_EQ(0, r.status) << r.err;
  char buffer[256];
  ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  EXPECT_EQ("casa\tcasa/casa+n\n", std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0));
  EXPECT_TRUE(std::filesystem::is_fifo(dir_.PathOf("pipe")));
}

TEST_F(LtImportTest, BadInputAndUsage) {
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"--analyser --lang ES " + File("bad.att", "0\t1\ta\ta\t0.0\t\n0\t1\tx\n") + " -o out",
       2, "bad.att:2: neither an arc (4 or 5 fields) nor a final state (1 or 2)"},
      {"--analyser --lang ES " + File("state.att", "0\tone\ta\ta\n") + " -o out", 2,
       "state.att:1: a state number was expected"},
      {"--analyser --lang ES missing.att -o out", 2, "missing.att: No such file"},
      {"--analyser in.att -o out", 1, "--analyser needs --lang"},
      {"--analyser --lang de in.att -o out", 1, "--lang takes ES, EU or FR, got 'de'"},
      {"--bilingual --analyser in.att -o out", 1, "exclude each other"},
      {"--bilingual in.att", 1, "-o OUTPUT is required"},
      {"--max-morphemes 0 in.pairs -o out", 1, "--max-morphemes needs a positive number"},
  };
  for (const Case& c : cases) {
    Result r = Run("lt-import " + c.args);
    EXPECT_EQ(c.status, r.status) << c.args << "\n" << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << c.args << "\n" << r.err;
  }
  EXPECT_FALSE(Exists("out"));
}

}  // namespace
