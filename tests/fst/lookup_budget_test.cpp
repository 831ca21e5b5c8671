// The lookup's budget: an epsilon-input cycle makes every search deliver an
// analysis at each turn, each one longer; the budget ends the search once,
// keeps what came before, and the lookup is a success.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "fst/facade.h"
#include "tests/fst/compact_support.h"
#include "tests/fst/lookup_support.h"

namespace {

using fst_test::ArcSpec;
using fst_test::Form;
using fst_test::kStandard;

// Reads a, writes b, then writes one more a per turn of the cycle without
// reading anything: "b", "ba", "baa", ...
const std::vector<ArcSpec> kEpsilonLoop = {{0, "b:a", 1}, {1, "a:%e", 1}};

// The analyses of kEpsilonLoop that fst_apply delivers under a budget of
// `bytes`: the list keeps each analysis (its bytes and a string's record)
// until it holds more than the budget, and the bytes of analyses beyond
// kFstShortResult may make a quarter of it. Each byte is one label.
std::vector<std::string> Admitted(long bytes) {
  std::vector<std::string> out;
  long kept = 0, excess = 0;
  for (std::string text = "b";; text += 'a') {
    long size = static_cast<long>(text.size());
    excess += std::max(0L, size - fst::kFstShortResult);
    if (excess > bytes / 4) return out;
    out.push_back(text);
    kept += size + static_cast<long>(sizeof(std::string));
    if (kept > bytes) return out;
  }
}

class LookupBudgetTest : public fst_test::LookupTest {
 protected:
  void TearDown() override {
    fst::fst_set_lookup_budget(fst::kFstLookupBudget);
    fst_test::LookupTest::TearDown();
  }
};

TEST_F(LookupBudgetTest, EndsEverySearchOnceAndKeepsWhatCameBefore) {
  constexpr long kBudget = 1000;
  const std::vector<std::string> want = Admitted(kBudget);
  // 23 on 64-bit hosts, more where a string's record is smaller: far below
  // the depth limit either way.
  ASSERT_GT(want.size(), 10u);
  ASSERT_LT(want.size(), 40u);
  const std::string message = "\n*** Results exceed limit (1000 bytes). Aborting...\n";
  static const struct {
    Form form;
    bool cascade;
  } kCases[] = {
      {{kStandard, false}, false},
      {{0, false}, false},
      {{0, true}, false},
      {{3, true}, false},
      {{kStandard, false}, true},
  };
  for (const auto& c : kCases) {
    std::string what = fst_test::FormName(c.form) + (c.cascade ? ", cascade" : "");
    fst::FstAnalyser* a = fst_test::LoadAs(
        [&] {
          std::vector<fst::Network*> nets = {fst_test::BuildNetwork(2, {1}, kEpsilonLoop)};
          if (c.cascade) {
            nets.push_back(fst_test::BuildNetwork(2, {1}, {{0, "a", 1}}));
            fst_test::MarkVectorize(nets.back());
          }
          return nets;
        },
        c.form);
    ASSERT_NE(nullptr, a) << what;
    fst::FstDirection direction = c.cascade ? fst::kFstCascade : fst::kFstUp;
    fst::fst_set_lookup_budget(kBudget);
    for (int round = 0; round < 2; ++round) {
      fst_test::OutputCapture capture;
      std::vector<std::string> got = {"kept"};
      EXPECT_EQ(static_cast<int>(want.size()), fst::fst_apply(a, &got, "a", direction)) << what;
      got.erase(got.begin());
      EXPECT_EQ(want, got) << what << ": every lookup has the whole budget";
      EXPECT_EQ(message, capture.err()) << what;
    }
    // Within the budget nothing is said.
    fst::fst_set_lookup_budget(fst::kFstLookupBudget);
    fst_test::OutputCapture capture;
    EXPECT_EQ(std::vector<std::string>{}, fst_test::Analyse(a, "b", direction)) << what;
    EXPECT_EQ("", capture.err()) << what;
    fst::fst_free(a);
  }
}

// The default budget ends the cycle long before the depth limit, by the
// length of its analyses; a first analysis that alone passes the budget is
// the only one.
TEST_F(LookupBudgetTest, DefaultBudgetComesBeforeTheDepthLimit) {
  fst::FstAnalyser* a = fst_test::MakeAnalyser(2, {1}, kEpsilonLoop);
  {
    fst_test::OutputCapture capture;
    std::vector<std::string> got = fst_test::Analyse(a, "a");
    EXPECT_EQ(Admitted(fst::kFstLookupBudget), got);
    EXPECT_GT(got.size(), 1000u);
    EXPECT_EQ("\n*** Results exceed limit (4194304 bytes). Aborting...\n", capture.err());
  }
  fst::fst_set_lookup_budget(10);
  fst_test::OutputCapture capture;
  std::vector<std::string> got;
  EXPECT_EQ(1, fst::fst_apply(a, &got, "a", fst::kFstUp)) << "no failure";
  EXPECT_EQ(std::vector<std::string>{"b"}, got);
  EXPECT_EQ("\n*** Results exceed limit (10 bytes). Aborting...\n", capture.err());
  fst::fst_free(a);
}

// The streaming entry hands each analysis over as it is found. A sink that
// keeps nothing is stopped by the analyses' lengths: by the bytes beyond
// kFstShortResult (a quarter budget), or by all their bytes (32 budgets)
// when the budget is small beside kFstShortResult. A sink that throws fails
// the lookup.
TEST_F(LookupBudgetTest, StreamingHandsOverInOrder) {
  fst::FstAnalyser* a = fst_test::MakeAnalyser(2, {1}, kEpsilonLoop);
  static const struct {
    long budget;
    std::size_t last;  // length of the last analysis handed over
  } kCases[] = {
      // 44 analyses beyond 256 bytes: 1 + ... + 44 = 990 excess bytes, of 1000.
      {4000, 256 + 44},
      // 237 * 238 / 2 + 16 * 237 = 31,995 of 32,000.
      {1000, 237},
  };
  for (const auto& c : kCases) {
    fst::fst_set_lookup_budget(c.budget);
    std::vector<std::string> got;
    fst_test::OutputCapture capture;
    auto sink = [](void* context, const char* text, std::size_t length) -> std::size_t {
      static_cast<std::vector<std::string>*>(context)->emplace_back(text, length);
      return 0;
    };
    EXPECT_EQ(static_cast<int>(c.last), fst::fst_apply_each(a, "a", fst::kFstUp, sink, &got));
    EXPECT_EQ("\n*** Results exceed limit (" + std::to_string(c.budget) + " bytes). Aborting...\n",
              capture.err());
    ASSERT_EQ(c.last, got.size());
    EXPECT_EQ("b" + std::string(c.last - 1, 'a'), got.back());
  }
  auto throwing = [](void*, const char*, std::size_t) -> std::size_t { throw std::bad_alloc(); };
  EXPECT_EQ(fst::kFstLookupOutOfMemory, fst::fst_apply_each(a, "a", fst::kFstUp, throwing, nullptr));
  EXPECT_EQ(0, fst::fst_apply_each(a, "a", fst::kFstUp, nullptr, nullptr));
  fst::fst_free(a);
}

}  // namespace
