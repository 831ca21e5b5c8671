/*
 * Tests the global label table. It covers the fixed labels made at start-up, symbols interned by
 * kind and name, pair and tuple labels with their upper and lower sides, and printed forms. It
 * also covers the fatal errors for bad ids and for the 32768-label ceiling. Find looks up a name
 * without adding it, while Sym interns it and returns its id.
 */
#include "fst/model/labels.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fst/test_support.h"

namespace {

using fst::FatChar;
using fst::LabelId;
using fst_test::OutputCapture;

LabelId Find(const char* name) { return fst::find_symbol_label(fst::THIN_TO_TEMP_FAT(name)); }
LabelId Sym(const char* name) { return fst::intern_symbol_by_name(name); }

class LabelsTest : public fst_test::RuntimeTest {};

TEST_F(LabelsTest, FixedLabelsAfterStartUp) {
  // Restarting leaves only the fixed labels, so the next symbol interned gets id 7.
  fst::release_runtime();
  fst::init_runtime();
  static const struct {
    const char* name;
    LabelId id;
  } kCases[] = {{"**EPSILON**", fst::kEpsilon}, {"**OTHER**", fst::kOther},
                {"**DUMMY_SYMBOL**", 2},        {"**BOUNDARY_SYMBOL**", 3},
                {"*ALTCHAIN*", fst::kAltchain}, {" ", fst::kSpaceSymbol},
                {"*", fst::kRepetitionSymbol},  {"&", fst::kNoLabel}};
  // "&" is not fixed: its lookup gives kNoLabel until Sym interns it on the next line.
  for (const auto& c : kCases) EXPECT_EQ(c.id, Find(c.name)) << c.name;
  EXPECT_EQ(7, fst::predefined_label_count());
  EXPECT_EQ(7, Sym("&")) << "the facade's wildcard comes next";
  EXPECT_EQ(fst::kSymbolNamed, fst::label_from_id(fst::kOther)->kind);
}

// A symbol is its kind and name: the package is kept but not compared.
TEST_F(LabelsTest, InterningSymbols) {
  FatChar name[] = {'z', 'q', 0};
  FatChar keyword[] = {'K', 'E', 'Y', 'W', 'O', 'R', 'D', 0};
  FatChar other[] = {'P', 'K', 'G', 0};
  LabelId as_string = fst::intern_symbol(name, nullptr, fst::kSymbolFatString);
  // The package argument does not affect identity, so the same name and kind give the same id.
  EXPECT_EQ(as_string, fst::intern_symbol(name, other, fst::kSymbolFatString));
  LabelId as_char = fst::intern_symbol(name, keyword, fst::kSymbolCharCode);
  // Kind is part of the key, so the same name as a character code makes a second label.
  EXPECT_NE(as_string, as_char);
  EXPECT_EQ(as_char, fst::intern_symbol(name, nullptr, fst::kSymbolCharCode));

  const fst::Label* l = fst::label_from_id(as_char);
  EXPECT_EQ(fst::default_package(), l->package) << "KEYWORD given as text is the shared string";
  EXPECT_NE(name, l->name) << "the name is copied";
  EXPECT_TRUE(fst::is_label_name(l->name));
  // Two strings with equal content get different answers, so is_label_name tells the table's own
  // name copies from other strings.
  EXPECT_FALSE(fst::is_label_name(name));
  FatChar packaged_name[] = {'p', 'n', 0};
  LabelId packaged = fst::intern_symbol(packaged_name, other, fst::kSymbolNamed);
  EXPECT_NE(other, fst::label_from_id(packaged)->package) << "another package is copied";
  EXPECT_EQ(0, fst::fat_strcmp(other, fst::label_from_id(packaged)->package));

  LabelId found = fst::find_symbol_label(name);
  // Two labels share this name, so the lookup may return either one.
  EXPECT_TRUE(found == as_string || found == as_char) << found;
  EXPECT_EQ(fst::kNoLabel, Find("never interned"));
  // An id at label_count or below zero gives null instead of failing.
  EXPECT_EQ(nullptr, fst::label_from_id(fst::label_count()));
  EXPECT_EQ(nullptr, fst::label_from_id(-1));
}

TEST_F(LabelsTest, Tuples) {
  LabelId a = Sym("a"), b = Sym("b");
  LabelId ab = fst::intern_pair(a, b);
  EXPECT_EQ(ab, fst::intern_pair(a, b));
  EXPECT_NE(ab, fst::intern_pair(b, a));
  EXPECT_EQ(a, fst::upper_symbol(ab));
  EXPECT_EQ(b, fst::lower_symbol(ab));
  // An atomic label is both its own upper and its own lower side.
  EXPECT_EQ(a, fst::upper_symbol(a));
  EXPECT_EQ(a, fst::lower_symbol(a));
  EXPECT_EQ(2, fst::label_from_id(ab)->arity);

  // (0,3) and (1,1) share a tuple hash (58 -> 58 -> 235, 58 -> 117 -> 235):
  // equality, not the hash, must tell them apart.
  LabelId x = fst::intern_pair(0, 3), y = fst::intern_pair(1, 1);
  EXPECT_NE(x, y);
  EXPECT_EQ(x, fst::intern_pair(0, 3));
  EXPECT_EQ(y, fst::intern_pair(1, 1));

  const LabelId three[] = {a, b, a};
  // Tuples of any length go through INTERN_TUPLE_LABLE, and intern_pair's errors are reported
  // under that name.
  LabelId aba = fst::INTERN_TUPLE_LABLE(three, 3);
  EXPECT_EQ(aba, fst::INTERN_TUPLE_LABLE(three, 3));
  EXPECT_NE(aba, ab);
}

TEST_F(LabelsTest, BadTuples) {
  LabelId ab = fst::intern_pair(Sym("a"), Sym("b"));
  int count = fst::label_count();
  // A tuple may not be a constituent. Ids not yet interned, such as 30000, and negative ids are
  // bad, and none of these failures adds a label.
  fst_test::ExpectFatal([&] { fst::intern_pair(ab, 0); }, "Tuple as a tuple constituent",
                        "INTERN_TUPLE_LABLE", ab);
  fst_test::ExpectFatal([] { fst::intern_pair(0, 30000); }, "Bad label id", "INTERN_TUPLE_LABLE",
                        30000);
  fst_test::ExpectFatal([] { fst::intern_pair(-1, 0); }, "Bad label id", "INTERN_TUPLE_LABLE", -1);
  fst_test::ExpectFatal([] { fst::upper_symbol(30000); }, "Bad label id", "upper_symbol", 30000);
  EXPECT_EQ(count, fst::label_count());
}

TEST_F(LabelsTest, Print) {
  const FatChar wide[] = {0x0141, 0};
  LabelId a = Sym("a"), b = Sym("b");
  LabelId w = fst::intern_symbol(wide, nullptr, fst::kSymbolFatString);
  static const struct {
    LabelId id;
    const char* text;
  } kFixed[] = {{fst::kEpsilon, "0"}, {fst::kOther, "?"}, {fst::kSpaceSymbol, " "}};
  for (const auto& c : kFixed) {
    OutputCapture capture;
    EXPECT_EQ(1, fst::print_label(c.id, stdout)) << c.text;
    EXPECT_EQ(c.text, capture.out());
  }
  const struct {
    LabelId id;
    const char* text;
  } kCases[] = {{fst::intern_pair(a, b), "<a:b>"},
                {fst::intern_pair(fst::kEpsilon, a), "<0:a>"},
                {w, "<1,65>"},
                {fst::intern_pair(w, fst::kOther), "<<1,65>:?>"}};
  for (const auto& c : kCases) {
    OutputCapture capture;
    EXPECT_EQ(static_cast<int>(std::string(c.text).size()), fst::print_label(c.id, stdout))
        << c.text;
    EXPECT_EQ(c.text, capture.out());
  }
}

// Ids are 16-bit: 32768 labels (0..32767) fit, the next one cannot.
TEST_F(LabelsTest, TooManyLabels) {
  char name[16];
  // Sym must hand out every id from the current count up to kMaxLabelId in order.
  for (int i = fst::label_count(); i <= fst::kMaxLabelId; ++i) {
    std::snprintf(name, sizeof name, "n%d", i);
    ASSERT_EQ(i, Sym(name));
  }
  EXPECT_EQ(32768, fst::label_count());
  // The rejected label prints the limit message first, then the fatal line with its would-be id
  // 32768.
  std::string err = fst_test::ExpectFatal([] { Sym("one too many"); }, "Cannot continue",
                                          "intern_atomic_label", 32768);
  EXPECT_EQ(
      "** ERROR: Too many labels. Maximum number is 32767\n"
      "** ERROR: Cannot continue in 'intern_atomic_label' (32768) **\n",
      err);
  // A new pair hits the same ceiling.
  fst_test::ExpectFatal([] { fst::intern_pair(fst::kOther, 7); }, "Cannot continue",
                        "INTERN_TUPLE_LABLE", 32768);
  std::snprintf(name, sizeof name, "n%d", fst::kMaxLabelId);
  // After the refusals, the full table still answers lookups.
  EXPECT_EQ(fst::kMaxLabelId, Find(name));
  EXPECT_EQ(fst::kMaxLabelId, fst::upper_symbol(fst::kMaxLabelId));
  // Releasing the runtime here drops the 32768 labels this test interned.
  fst::release_runtime();
}

}  // namespace
