// The cascade search on two small networks whose analyses can be worked out
// by hand: A (the main network) reads what B (vectorized, beneath it)
// writes, and B reads the word.
//
//   B: 0 -<0:x>-> 0   x is read and nothing written: B moves alone
//      0 -<A:a>-> 1 -<B:b>-> 2 -<C:0>-> 3 -<D:y>-> 4     finals 2, 3, 4
//   A: 0 -<1:A>-> 1 -<2:B>-> 2 -<3:C>-> 3               finals 2, 3
//      0 -<+p:0>-> 5 -<9:A>-> 1                         (A reads nothing)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fst/search/lookup.h"
#include "tests/fst/compact_support.h"
#include "tests/fst/lookup_support.h"

namespace {

using Results = std::vector<std::string>;

std::vector<fst::Network*> Cascade() {
  fst::Network* a = fst_test::BuildNetwork(
      6, {2, 3},
      {{0, "1:A", 1}, {0, "+p:%e", 5}, {5, "9:A", 1}, {1, "2:B", 2}, {2, "3:C", 3}});
  fst::Network* b = fst_test::BuildNetwork(
      5, {2, 3, 4},
      {{0, "%e:x", 0}, {0, "A:a", 1}, {1, "B:b", 2}, {2, "C:%e", 3}, {3, "D:y", 4}});
  fst_test::MarkVectorize(b);
  return {a, b};
}

class CascadeSearchTest : public fst_test::LookupTest {};

TEST_F(CascadeSearchTest, WorkedOutByHand) {
  static const struct {
    const char* word;
    Results want;
  } kCases[] = {
      // Both final after ab; then B writes C without reading, which A reads.
      // A's epsilon arc +p comes second, as it is A's second arc.
      {"ab", {"12", "123", "+p92", "+p923"}},
      // x moves B alone, at A's first arc only: then A's epsilon arc is not
      // taken right after (B moved alone), but later from the top.
      {"xab", {"12", "123", "+p92", "+p923"}},
      {"xxab", {"12", "123", "+p92", "+p923"}},
      // A's state 3 has no arcs: B reads y alone and its label is written.
      {"aby", {"123D", "+p923D"}},
      {"abx", {}},  // B cannot read x once past its start
      {"a", {}},
      {"", {}},
      {"b", {}},
  };
  fst::FstAnalyser* an = fst_test::LoadAs(Cascade, {fst_test::kStandard, false});
  ASSERT_NE(nullptr, an);
  ASSERT_NE(nullptr, an->cascade);
  ASSERT_NE(nullptr, an->cascade->nets[0]->uprange_map);
  for (const auto& c : kCases) {
    EXPECT_EQ(c.want, fst_test::Analyse(an, c.word, fst::kFstCascade)) << c.word;
  }
  fst::fst_free(an);
}

int g_results;
void CountResult(fst::LabelId*) {
  fst::count_result();
  ++g_results;
}

TEST_F(CascadeSearchTest, TokenBeyondTheRangeMap) {
  fst::FstAnalyser* an = fst_test::LoadAs(Cascade, {fst_test::kStandard, false});
  ASSERT_NE(nullptr, an);
  const fst::Network* lower = an->cascade->nets[0];
  fst::LabelId a = fst_test::LabelOf("a"), b = fst_test::LabelOf("b");
  fst::LabelId beyond = fst::intern_symbol_by_name("interned-after-the-load");
  ASSERT_GE(beyond, lower->range_size);
  fst::LabelId known[] = {a, b, fst::kNoLabel};
  fst::LabelId unknown[] = {beyond, b, fst::kNoLabel};
  g_results = 0;
  EXPECT_EQ(4, fst::apply_cascade(known, an, CountResult));
  EXPECT_EQ(0, fst::apply_cascade(unknown, an, CountResult));
  EXPECT_EQ(4, g_results);
  fst::fst_free(an);
}

TEST_F(CascadeSearchTest, EpsilonCycleEndsAtThePathLimit) {
  auto make = [] {
    fst::Network* a = fst_test::BuildNetwork(2, {1}, {{0, "+p:%e", 0}, {0, "1:A", 1}});
    fst::Network* b = fst_test::BuildNetwork(2, {1}, {{0, "A:a", 1}});
    fst_test::MarkVectorize(b);
    return std::vector<fst::Network*>{a, b};
  };
  fst::FstAnalyser* an = fst_test::LoadAs(make, {fst_test::kStandard, false});
  ASSERT_NE(nullptr, an);
  fst_test::OutputCapture capture;
  // Depth first: A's loop comes first and runs to the limit.
  EXPECT_EQ(Results(), fst_test::Analyse(an, "a", fst::kFstCascade));
  EXPECT_EQ("\n*** Recursion exceeds limit (10000). Aborting...\n", capture.err());
  fst::fst_free(an);
}

}  // namespace
