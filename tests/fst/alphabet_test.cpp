/*
 * Tests the alphabet type, which holds label ids either as a list or as a binary vector whose slot
 * i is 1 when id i is a member: its length, capacity and items after allocation, conversion,
 * growth and freeing. Every test frees what it makes, and the fixture turns pair-sigma mode back
 * off, because the last test leaves it on.
 */
#include "fst/model/alphabet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/fst/test_support.h"

namespace {

using fst::Alphabet;
using fst::LabelId;

class AlphabetTest : public fst_test::RuntimeTest {
 protected:
  void TearDown() override { fst::set_pair_sigma_mode(false); }
};

// A zero-length alphabet has null items, so it yields an empty vector without touching the
// pointer.
std::vector<LabelId> Items(const Alphabet* a) {
  return a->len == 0 ? std::vector<LabelId>{} : std::vector<LabelId>(a->items, a->items + a->len);
}

// Items come in power-of-two capacities of at least 4 entries.
TEST_F(AlphabetTest, Capacities) {
  // Lengths round up to a power of two of at least 4, e.g. 5 gets 8; length 0 gets no items at
  // all.
  static const struct {
    int len;
    int max;
  } kCases[] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {9, 16}, {4096, 4096}, {32767, 32768}};
  for (const auto& c : kCases) {
    for (int type : {fst::kBinaryAlph, fst::kLabelAlph}) {
      Alphabet* a = fst::MAKE_ALPH(c.len, type);
      EXPECT_EQ(c.len, a->len) << c.len;
      EXPECT_EQ(c.max, a->max) << c.len;
      EXPECT_EQ(c.max == 0, a->items == nullptr) << c.len;
      fst::free_alph(a);
    }
  }
}

TEST_F(AlphabetTest, RefusedAlphabets) {
  fst_test::ExpectFatal([] { fst::MAKE_ALPH(3, 2); }, "Bad type", "MAKE_ALPH", 2);
  // MAKE_ALPH refuses length 32768, although id 32767 needs exactly that many slots once it is
  // converted to binary.
  fst_test::ExpectFatal([] { fst::MAKE_ALPH(32768, 0); },
                        "Cannot allocate alphabet larger than MAX_LABEL", "MAKE_ALPH", 32768);
  fst_test::ExpectFatal([] { fst::adjust_alph_size(nullptr, 3); }, "can't adjust null alph",
                        "adjust_alph_size", 0);
  // label_count() is taken as one past every known id; a single bad id fails the whole list.
  int beyond = fst::label_count();
  const LabelId ids[] = {1, static_cast<LabelId>(beyond)};
  fst_test::ExpectFatal([&] { fst::LABELS_TO_ALPH(ids, 2, fst::kLabelAlph); }, "Bad label id",
                        "LABELS_TO_ALPH", beyond);
  Alphabet* a = fst::MAKE_ALPH(3, fst::kBinaryAlph);
  a->max = 6;  // not a capacity class: the items cannot go back to a heap
  fst_test::ExpectFatal([&] { fst::FREE_ALPH_ITEMS(a); }, "Illegal ALPH max", "FREE_ALPH_ITEMS", 6);
  a->max = 4;
  fst::free_alph(a);
}

TEST_F(AlphabetTest, Conversions) {
  static const struct {
    std::vector<LabelId> list;
    std::vector<LabelId> bits;
    std::vector<LabelId> back;  // ascending, duplicates gone
  } kCases[] = {
      {{3, 6}, {0, 0, 0, 1, 0, 0, 1}, {3, 6}},
      {{6, 3, 6}, {0, 0, 0, 1, 0, 0, 1}, {3, 6}},
      {{0}, {1}, {0}},  // epsilon alone: length 1
      {{}, {}, {}},
  };
  for (const auto& c : kCases) {
    Alphabet* a =
        fst::LABELS_TO_ALPH(c.list.data(), static_cast<int>(c.list.size()), fst::kLabelAlph);
    EXPECT_EQ(c.list, Items(a));
    // Converts in place and returns the same alphabet; the length becomes the highest id plus one,
    // so {3, 6} gives seven slots with 1 at slots 3 and 6.
    EXPECT_EQ(a, fst::LABEL_TO_BINARY(a));
    EXPECT_EQ(fst::kBinaryAlph, a->type);
    EXPECT_EQ(c.bits, Items(a)) << c.list.size();
    // The copy is taken while the alphabet is binary, and it must keep the bits after a goes back
    // to a list.
    Alphabet* copy = fst::copy_alph(a);
    EXPECT_EQ(c.bits, Items(copy));
    EXPECT_EQ(a, fst::BINARY_TO_LABEL(a));
    EXPECT_EQ(fst::kLabelAlph, a->type);
    EXPECT_EQ(c.back, Items(a)) << c.list.size();
    EXPECT_EQ(c.back.empty(), a->items == nullptr);
    Alphabet* binary =
        fst::LABELS_TO_ALPH(c.list.data(), static_cast<int>(c.list.size()), fst::kBinaryAlph);
    EXPECT_EQ(c.bits, Items(binary));
    fst::free_alph(a);
    fst::free_alph(copy);
    fst::free_alph(binary);
  }
}

// The last label id needs all 32768 slots, one more than MAKE_ALPH grants.
TEST_F(AlphabetTest, LargestIdFitsABinaryAlphabet) {
  Alphabet* a = fst::MAKE_ALPH(1, fst::kLabelAlph);
  a->items[0] = 32767;
  fst::LABEL_TO_BINARY(a);
  EXPECT_EQ(32768, a->len);
  EXPECT_EQ(1, a->items[32767]);
  Alphabet* copy = fst::copy_alph(a);
  // The copy must get a capacity of 32768 too, which MAKE_ALPH alone would refuse.
  EXPECT_EQ(32768, copy->max);
  fst::free_alph(a);
  fst::free_alph(copy);
}

TEST_F(AlphabetTest, SigmaAdd) {
  Alphabet* a = fst::MAKE_ALPH(0, fst::kBinaryAlph);
  fst::sigma_add(a, fst::kEpsilon);
  EXPECT_EQ(0, a->len);
  EXPECT_EQ(nullptr, a->items);
  fst::sigma_add(a, 2);  // within a fresh capacity of 4
  fst::sigma_add(a, 9);  // grows the items
  EXPECT_EQ((std::vector<LabelId>{0, 0, 1, 0, 0, 0, 0, 0, 0, 1}), Items(a));
  // Id 9 needs ten slots, so the capacity jumps from 4 to 16.
  EXPECT_EQ(16, a->max);
  fst::free_alph(a);

  const LabelId listed[] = {4};
  Alphabet* list = fst::LABELS_TO_ALPH(listed, 1, fst::kLabelAlph);
  // A list alphabet is made binary before the add: {4} plus 2 sets slots 2 and 4.
  fst::sigma_add(list, 2);
  EXPECT_EQ(fst::kBinaryAlph, list->type);
  EXPECT_EQ((std::vector<LabelId>{0, 0, 1, 0, 1}), Items(list));
  fst::free_alph(list);
}

// Recycled item cells must come back zero-filled, and slots past a shrunken
// length must not reappear as members when the length grows again.
TEST_F(AlphabetTest, ItemsAreAlwaysClean) {
  Alphabet* dirty = fst::MAKE_ALPH(8, fst::kBinaryAlph);
  for (int i = 0; i < 8; ++i) dirty->items[i] = 1;
  LabelId* old_items = dirty->items;
  fst::free_alph(dirty);
  // Length 7 rounds to the same capacity of 8, so the freed cell comes back.
  Alphabet* fresh = fst::MAKE_ALPH(7, fst::kBinaryAlph);
  EXPECT_EQ(old_items, fresh->items) << "the cell is recycled";
  EXPECT_EQ(std::vector<LabelId>(7, 0), Items(fresh));
  fresh->items[6] = 1;
  fresh->len = 3;
  // Growing from 3 back to 7 must clear slot 6, which was set before the shrink.
  fst::adjust_alph_size(fresh, 7);
  EXPECT_EQ(std::vector<LabelId>(7, 0), Items(fresh));
  fst::free_alph(fresh);
}

TEST_F(AlphabetTest, SigmaAddLabelSplitsPairsUnlessPairSigma) {
  LabelId a = fst::intern_symbol_by_name("a"), b = fst::intern_symbol_by_name("b");
  LabelId ab = fst::intern_pair(a, b);
  for (bool pair_sigma : {false, true}) {
    fst::set_pair_sigma_mode(pair_sigma);
    Alphabet* s = fst::MAKE_ALPH(0, fst::kBinaryAlph);
    // Without pair sigma, the pair a:b is added as its two symbols, listed in id order after
    // conversion; with pair sigma, the pair label itself is added.
    fst::sigma_add_label(s, ab);
    fst::BINARY_TO_LABEL(s);
    std::vector<LabelId> want = pair_sigma ? std::vector<LabelId>{ab}
                                           : std::vector<LabelId>{std::min(a, b), std::max(a, b)};
    EXPECT_EQ(want, Items(s)) << pair_sigma;
    fst::free_alph(s);
  }
}

}  // namespace
