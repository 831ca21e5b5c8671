#include "fst/search/lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fst/facade.h"
#include "fst/search/range_map.h"
#include "fst/search/side_tables.h"
#include "fst/search/symbol_trie.h"
#include "tests/fst/lookup_support.h"

namespace {

using fst_test::Analyse;
using fst_test::ArcSpec;
using fst_test::BuildNetwork;
using fst_test::MakeAnalyser;
using fst_test::OutputCapture;
using Results = std::vector<std::string>;

class LookupTest : public fst_test::LookupTest {
 protected:
  void TearDown() override {
    for (fst::FstAnalyser* a : analysers_) fst::fst_free(a);
    fst::set_repetition(true);
    fst::set_all_paths(false);
    fst::set_search_step_limit(fst::kSearchStepLimit);
  }
  fst::FstAnalyser* Keep(fst::FstAnalyser* a) {
    analysers_.push_back(a);
    return a;
  }
  fst::FstAnalyser* Make(int states, std::initializer_list<int> finals,
                         const std::vector<ArcSpec>& arcs,
                         std::initializer_list<const char*> extra = {}) {
    return Keep(MakeAnalyser(states, finals, arcs, extra));
  }

  std::vector<fst::FstAnalyser*> analysers_;
};

// cat -> cat+n, cat+v; ca -> ca+x (through an epsilon-input tail).
TEST_F(LookupTest, PathsInDepthFirstArcOrder) {
  fst::FstAnalyser* a = Make(7, {4, 6},
                             {{0, "c", 1},
                              {1, "a", 2},
                              {2, "t", 3},
                              {3, "+n:%e", 4},
                              {3, "+v:%e", 4},
                              {2, "+x:%e", 6},
                              {2, "%e:t", 5}});
  static const struct {
    const char* word;
    Results want;
  } kCases[] = {
      {"cat", {"cat+n", "cat+v"}},
      {"ca", {"ca+x"}},
      {"c", {}},
      {"cats", {}},  // a final state with input left reports nothing
      {"dog", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.want, Analyse(a, c.word)) << c.word;
}

TEST_F(LookupTest, EmptyInputFollowsInputEpsilonArcs) {
  // The final start state comes first, then each epsilon-input path in arc
  // order; arcs that read a symbol or a space are not taken.
  fst::FstAnalyser* a = Make(
      5, {0, 1, 2, 4},
      {{0, "x:%e", 1}, {1, "y:%e", 2}, {0, "z:%e", 3}, {0, "q:a", 4}, {1, " ", 4}, {3, "w:%e", 4}});
  EXPECT_EQ(Results({"", "x", "xy", "zw"}), Analyse(a, ""));
  EXPECT_EQ(Results({"q"}), Analyse(a, "a"));
}

TEST_F(LookupTest, SeveralPathsGiveRepeatedTexts) {
  fst::FstAnalyser* a =
      Make(4, {1, 2, 3}, {{0, "p:a", 1}, {1, "q:%e", 2}, {0, "r:a", 3}, {0, "p:a", 3}});
  EXPECT_EQ(Results({"p", "pq", "r", "p"}), Analyse(a, "a"));
}

TEST_F(LookupTest, Repetition) {
  // b a a a with a final state after every symbol; "*" itself is read by
  // one arc.
  fst::FstAnalyser* a = Make(
      5, {1, 2, 3, 4}, {{0, "b", 1}, {1, "A:a", 2}, {2, "A:a", 3}, {3, "A:a", 4}, {0, "S:*", 1}});
  static const struct {
    const char* word;
    Results want;
  } kCases[] = {
      {"ba*", {"b", "bA", "bAA", "bAAA"}},  // zero, one or more
      {"b*", {"b"}},
      {"a*", {}},
      {"*", {"S"}},  // "*" first is an ordinary symbol
      {"*a*", {"S", "SA", "SAA", "SAAA"}},
      {"baa", {"bAA"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.want, Analyse(a, c.word)) << c.word;

  fst::set_repetition(false);
  EXPECT_EQ(Results{}, Analyse(a, "ba*")) << "without repetition * is a symbol";
  EXPECT_EQ(Results({"S"}), Analyse(a, "*"));
}

TEST_F(LookupTest, RepetitionSkipsBlockingEpsilonArcs) {
  // While repeating, an epsilon-input arc whose upper side blocks is not
  // taken; outside repetition it is.
  fst::FstAnalyser* a =
      Make(5, {1, 4}, {{0, "a", 1}, {1, "#:%e", 2}, {2, "a", 4}, {1, "-:%e", 3}, {3, "a", 4}});
  EXPECT_EQ(Results({"a#a", "a-a"}), Analyse(a, "aa"));
  EXPECT_EQ(Results({"a", "a-a"}), Analyse(a, "aa*"));
}

TEST_F(LookupTest, WildcardAndBlocking) {
  // "&" matches any one symbol whose upper side does not block; by default
  // digits and notation marks block.
  fst::FstAnalyser* a =
      Make(2, {1},
           {{0, "A:a", 1}, {0, "1:a", 1}, {0, "b:8", 1}, {0, "'", 1}, {0, "E:%e", 1}, {0, "x", 1}});
  EXPECT_EQ(Results({"A", "b", "x"}), Analyse(a, "&"));
  EXPECT_EQ(Results({"A", "1"}), Analyse(a, "a")) << "a blocking symbol still matches itself";
  EXPECT_EQ(Results({"'"}), Analyse(a, "'"));
  EXPECT_EQ(Results{}, Analyse(a, "&&"));

  // The same names interned before as character codes (as a loaded file
  // does) block too: blocking goes by name, whatever the kind.
  for (const char* name : {"'", "1", "8"}) {
    fst::intern_symbol(fst::THIN_TO_TEMP_FAT(name), nullptr, fst::kSymbolCharCode);
  }
  fst::FstAnalyser* b =
      Make(2, {1},
           {{0, "A:a", 1}, {0, "1:a", 1}, {0, "b:8", 1}, {0, "'", 1}, {0, "E:%e", 1}, {0, "x", 1}});
  EXPECT_EQ(Results({"A", "b", "x"}), Analyse(b, "&"));
}

TEST_F(LookupTest, GeneratingDirection) {
  fst::FstAnalyser* a = Make(4, {3}, {{0, "g", 1}, {1, "o", 2}, {2, "+v:%e", 3}, {2, "+p:e", 3}});
  EXPECT_EQ(Results({"go+v"}), Analyse(a, "go"));
  EXPECT_EQ(Results({"go+p"}), Analyse(a, "goe"));
  EXPECT_EQ(Results({"go"}), Analyse(a, "go+v", fst::kFstDown));
  EXPECT_EQ(Results({"goe"}), Analyse(a, "go+p", fst::kFstDown));
  EXPECT_EQ(Results{}, Analyse(a, "goe", fst::kFstDown));
}

TEST_F(LookupTest, ResultTextIsCutAtFiveBytesPerLabel) {
  // n labels allow texts of at most 5 n - 1 bytes; the name that would
  // reach 5 n is dropped with everything after it.
  fst::FstAnalyser* a = Make(3, {1, 2},
                             {{0, "+abc:a", 1},
                              {0, "+abcd:b", 1},
                              {0, "x:c", 1},
                              {1, "+abcdefghi:%e", 2},
                              {1, "yy:%e", 2}});
  static const struct {
    const char* word;
    Results want;
  } kCases[] = {
      {"a", {"+abc", "+abc", "+abcyy"}},
      {"b", {"", "+abcd", "+abcdyy"}},
      {"c", {"x", "x", "xyy"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.want, Analyse(a, c.word)) << c.word;
}

TEST_F(LookupTest, EpsilonCycleEndsAtTheDepthLimit) {
  fst::FstAnalyser* a = Make(1, {0}, {{0, "x:%e", 0}});
  OutputCapture capture;
  // The lookup's budget would end it first (tests/fst/lookup_budget_test.cpp).
  long budget = fst::fst_set_lookup_budget(1L << 30);
  Results got = Analyse(a, "");
  fst::fst_set_lookup_budget(budget);
  ASSERT_EQ(static_cast<std::size_t>(fst::kPathLimit), got.size());
  EXPECT_EQ("", got.front());
  EXPECT_EQ(std::string(fst::kPathLimit - 1, 'x'), got.back());
  EXPECT_EQ("\n*** Recursion exceeds limit (10000). Aborting...\n", capture.err());
}

TEST_F(LookupTest, PathLengthLimit) {
  // A chain of n epsilon-input arcs to a final state: 9999 labels are a
  // result, 10000 are one too many.
  for (int n : {fst::kPathLimit - 1, fst::kPathLimit}) {
    std::vector<ArcSpec> arcs;
    for (int i = 0; i < n; ++i) arcs.push_back({i, "x:%e", i + 1});
    fst::FstAnalyser* a = MakeAnalyser(n + 1, {1, n}, arcs);
    OutputCapture capture;
    Results got = Analyse(a, "");
    fst::fst_free(a);
    if (n < fst::kPathLimit) {
      EXPECT_EQ(2u, got.size());
      EXPECT_EQ("", capture.err());
    } else {
      EXPECT_EQ(Results({"x"}), got) << "results before the limit stay delivered";
      EXPECT_NE(std::string::npos, capture.err().find("Recursion exceeds limit (10000)"));
    }
  }
}

TEST_F(LookupTest, StepLimitEndsAnExplodingSearch) {
  // z is found first; then 40 epsilon diamonds lead 2^40 ways to a state
  // that reads y, which the input lacks.
  std::vector<ArcSpec> arcs = {{0, "r:z", 41}, {40, "y", 41}};
  for (int i = 0; i < 40; ++i) {
    arcs.push_back({i, "p:%e", i + 1});
    arcs.push_back({i, "q:%e", i + 1});
  }
  fst::FstAnalyser* a = Make(42, {41}, arcs);
  fst::set_search_step_limit(5000);
  for (int round = 0; round < 2; ++round) {
    OutputCapture capture;
    EXPECT_EQ(Results({"r"}), Analyse(a, "z")) << "every lookup has the whole budget";
    EXPECT_EQ("\n*** Search exceeds limit (5000 steps). Aborting...\n", capture.err());
  }
}

TEST_F(LookupTest, AllPathsVisitsEachStateAtMostTwice) {
  fst::FstAnalyser* a = Make(2, {1}, {{0, "a", 1}, {1, "b", 0}});
  fst::set_all_paths(true);
  // Tokens used up at the start: every continuation, but no state entered
  // a third time on one path.
  EXPECT_EQ(Results({"a", "aba"}), Analyse(a, ""));
}

int g_calls = 0;
void StopAtFirst(fst::LabelId*) {
  fst::count_result();
  ++g_calls;
  fst::set_keep_searching(false);
}
void ThrowAtFirst(fst::LabelId*) {
  ++g_calls;
  throw fst::FatalError(fst::FatalKind::kFormat, "test", "ThrowAtFirst", 0);
}

TEST_F(LookupTest, EndingTheSearchEarlyRestoresTokensAndVisits) {
  fst::FstAnalyser* a = Make(3, {1, 2}, {{0, "p:a", 1}, {1, "q:a", 2}, {0, "r:a", 2}});
  // In all-paths mode a state entered twice on a path is not entered again,
  // so visits left behind by an ended search would hide results later.
  fst::set_all_paths(true);
  const Results want = Analyse(a, "a*");
  ASSERT_LT(1u, want.size());
  for (fst::ResultCallback callback : {StopAtFirst, ThrowAtFirst}) {
    g_calls = 0;
    fst::LabelId* tokens = fst::PARSE_WORD(a, "a*");
    if (callback == StopAtFirst) {
      EXPECT_EQ(1, fst::apply_up(tokens, a, callback));
    } else {
      EXPECT_THROW(fst::apply_up(tokens, a, callback), fst::FatalError);
    }
    EXPECT_EQ(1, g_calls);
    EXPECT_EQ(fst::kRepetitionSymbol, tokens[1]) << "the * overwritten while repeating is back";
    EXPECT_EQ(want, Analyse(a, "a*"));
  }
}

TEST_F(LookupTest, AnalysersOutliveEachOther) {
  // Three analysers in pools of their own; freeing the middle one leaves the
  // states and arcs of the others whole (AddressSanitizer sees any reuse).
  fst::FstAnalyser* first = MakeAnalyser(2, {1}, {{0, "one:a", 1}});
  fst::FstAnalyser* second = MakeAnalyser(2, {1}, {{0, "two:a", 1}});
  fst::FstAnalyser* third = MakeAnalyser(2, {1}, {{0, "tri:a", 1}});
  fst::fst_free(second);
  fst::FstAnalyser* fourth = MakeAnalyser(2, {1}, {{0, "four:a", 1}});
  EXPECT_EQ(Results({"one"}), Analyse(first, "a"));
  EXPECT_EQ(Results({"tri"}), Analyse(third, "a"));
  EXPECT_EQ(Results({"four"}), Analyse(fourth, "a"));
  fst::fst_free(first);
  EXPECT_EQ(Results({"tri"}), Analyse(third, "a"));
  fst::fst_free(third);
  fst::fst_free(fourth);
}

// A label table made after release_runtime hands the same ids to other
// labels, and its records may sit where the old ones did (a 32-bit host's
// heap reuses them): the side tables follow the table, not an address.
TEST_F(LookupTest, SideTablesFollowANewLabelTable) {
  auto text_of = [](fst::LabelId id) {
    const std::uint32_t* starts = fst::symbol_text_starts();
    return std::string(fst::symbol_text_bytes() + starts[id], starts[id + 1] - starts[id]);
  };
  const std::uint64_t old_table = fst::label_table_serial();
  const fst::LabelId x = fst::intern_symbol_by_name("side-table-x");
  fst::intern_symbol_by_name("side-table-y");
  fst::MAKE_LOOKUP_TABLES();
  ASSERT_EQ("side-table-x", text_of(x));
  fst::fst_shutdown();  // as a host that unloads and loads the module again
  ASSERT_EQ(0, fst::fst_initialize());
  fst::init_lookup();
  EXPECT_NE(old_table, fst::label_table_serial());
  // Earlier tests of the same process may have interned more labels.
  for (int i = 0; fst::label_count() < x; ++i) {
    fst::intern_symbol_by_name(("side-table-pad" + std::to_string(i)).c_str());
  }
  ASSERT_EQ(x, fst::intern_symbol_by_name("side-table-y")) << "the same id, another name";
  fst::intern_symbol_by_name("side-table-x");
  fst::MAKE_LOOKUP_TABLES();
  EXPECT_EQ("side-table-y", text_of(x));
  EXPECT_EQ(fst::label_count(), fst::lookup_tables_count());
}

TEST_F(LookupTest, ResultsAreAppended) {
  fst::FstAnalyser* a = Make(2, {1}, {{0, "p:a", 1}});
  Results list = {"kept"};
  EXPECT_EQ(0, fst::fst_lookup(a, &list, "b"));
  EXPECT_EQ(1, fst::fst_lookup(a, &list, "a"));
  EXPECT_EQ(Results({"kept", "p"}), list);
  EXPECT_EQ(0, fst::fst_lookup(nullptr, &list, "a"));
  EXPECT_EQ(0, fst::fst_lookup(a, &list, nullptr));
}

}  // namespace
