// The lookup's budget: an epsilon-input cycle makes every search deliver an
// analysis at each turn, each one longer; the budget ends the search once,
// keeps what came before, and the lookup is a success.
#include <gtest/gtest.h>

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

// The analyses of kEpsilonLoop that a budget of `bytes` admits: each costs
// its length (one label per byte) and a string's record.
std::vector<std::string> Admitted(long bytes) {
  std::vector<std::string> out;
  long spent = 0;
  for (std::string text = "b";; text += 'a') {
    long cost = static_cast<long>(text.size() + sizeof(std::string));
    if (cost > bytes - spent) return out;
    spent += cost;
    out.push_back(text);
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
  ASSERT_EQ(22u, want.size());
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
      EXPECT_EQ(22, fst::fst_apply(a, &got, "a", direction)) << what;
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

// The default budget is spent on the cycle long before the path reaches the
// depth limit; the first analysis alone passing the budget gives none.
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
  EXPECT_EQ(0, fst::fst_apply(a, &got, "a", fst::kFstUp)) << "no result, but no failure";
  EXPECT_TRUE(got.empty());
  EXPECT_EQ("\n*** Results exceed limit (10 bytes). Aborting...\n", capture.err());
  fst::fst_free(a);
}

// The streaming entry hands each analysis over as it is found, under the
// same budget; a sink that throws fails the lookup.
TEST_F(LookupBudgetTest, StreamingHandsOverInOrder) {
  fst::FstAnalyser* a = fst_test::MakeAnalyser(2, {1}, kEpsilonLoop);
  fst::fst_set_lookup_budget(200);
  std::vector<std::string> got;
  {
    fst_test::OutputCapture capture;
    auto sink = [](void* context, const char* text, std::size_t length) {
      static_cast<std::vector<std::string>*>(context)->emplace_back(text, length);
    };
    EXPECT_EQ(5, fst::fst_apply_each(a, "a", fst::kFstUp, sink, &got));
  }
  EXPECT_EQ(Admitted(200), got);
  auto throwing = [](void*, const char*, std::size_t) { throw std::bad_alloc(); };
  EXPECT_EQ(fst::kFstLookupOutOfMemory, fst::fst_apply_each(a, "a", fst::kFstUp, throwing, nullptr));
  EXPECT_EQ(0, fst::fst_apply_each(a, "a", fst::kFstUp, nullptr, nullptr));
  fst::fst_free(a);
}

}  // namespace
