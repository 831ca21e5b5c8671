#include "fst/search/symbol_trie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fst/search/side_tables.h"
#include "tests/fst/lookup_support.h"

namespace {

using fst::LabelId;
using fst_test::LabelOf;

// Tokens as symbol names ("?" for OTHER), joined by spaces.
std::string Names(const LabelId* tokens) {
  std::string out;
  for (const LabelId* t = tokens; *t != fst::kNoLabel; ++t) {
    if (!out.empty()) out += ' ';
    if (*t == fst::kOther) {
      out += '?';
      continue;
    }
    for (const fst::FatChar* c = fst::label_from_id(*t)->name; *c != 0; ++c) {
      out += static_cast<char>(*c);
    }
  }
  return out;
}

fst::Alphabet* ListOf(std::initializer_list<const char*> labels) {
  fst::Alphabet* a = fst::MAKE_ALPH(static_cast<int>(labels.size()), fst::kLabelAlph);
  int i = 0;
  for (const char* l : labels) a->items[i++] = LabelOf(l);
  return a;
}

class SymbolTrieTest : public fst_test::LookupTest {
 protected:
  std::string Split(std::initializer_list<const char*> labels, const char* word, int side = 1) {
    fst::Alphabet* alphabet = ListOf(labels);
    fst::ParseTable* trie = fst::make_symbol_trie(alphabet, side);
    fst::ParseRecord* record = fst::MAKE_PARSE_RECORD(0);
    std::string names = Names(fst::split_with_trie(trie, word, record));
    fst::free_parse_record(record);
    fst::free_parse_table(trie);
    fst::free_alph(alphabet);
    return names;
  }
};

TEST_F(SymbolTrieTest, LongestMatchAndOther) {
  static const struct {
    std::initializer_list<const char*> labels;
    const char* word;
    const char* want;
  } kCases[] = {
      {{"a", "ab", "abc"}, "abc", "abc"},
      {{"a", "ab", "abc"}, "aabc", "a abc"},
      {{"a", "ab", "abc"}, "abab", "ab ab"},
      // The longest symbol found so far wins when the walk fails further on.
      {{"a", "ab", "abc"}, "abd", "ab ?"},
      {{"a", "ab"}, "abc", "ab ?"},
      {{"a", "ab", "c"}, "abc", "ab c"},
      // A walk that finds no symbol yields one OTHER for every byte it read.
      {{"ab"}, "ac", "?"},
      {{"ab"}, "abac", "ab ?"},
      {{"ab"}, "xab", "? ab"},
      // With OTHER in the alphabet, a byte that starts no symbol is OTHER
      // on its own, and so is the first byte of a failed walk.
      {{"ab", "%?"}, "ac", "? ?"},
      {{"ab", "%?"}, "xab", "? ab"},
      {{"a"}, "", ""},
      // Bytes above 127 are symbols like any other.
      {{"\xf1", "a"},
       "a\xf1"
       "a",
       "a \xf1 a"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.want, Split(c.labels, c.word)) << c.word;
}

TEST_F(SymbolTrieTest, TupleSides) {
  static const struct {
    int side;
    const char* word;
    const char* want;
  } kCases[] = {
      {fst::kTrieUpper, "ux", "u ?"}, {fst::kTrieLower, "ux", "? x"},
      {fst::kTrieBoth, "ux", "u x"},  {fst::kTrieUpper, "s", "s"},  // a symbol is on every side
      {fst::kTrieLower, "s", "s"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.want, Split({"u:x", "s", "%e:+t"}, c.word, c.side)) << c.side << " " << c.word;
  }
}

TEST_F(SymbolTrieTest, EpsilonAndOtherAreNeverEntered) {
  fst::Alphabet* alphabet = ListOf({"%e", "%?", "a"});
  fst::ParseTable* trie = fst::make_symbol_trie(alphabet, fst::kTrieLower);
  ASSERT_NE(nullptr, trie->nodes[0]);
  EXPECT_EQ(fst::kEpsilon, trie->nodes[0]->id);
  EXPECT_EQ(LabelOf("a"), trie->nodes[0x61]->id);  // 'a'
  EXPECT_EQ(fst::kOther, trie->nodes[0x2A]->id);   // '*'
  EXPECT_EQ(nullptr, trie->nodes[1]) << "byte 1 never becomes OTHER";
  fst::free_parse_table(trie);
  fst::free_alph(alphabet);
}

TEST_F(SymbolTrieTest, TokenBufferGrowsWithTheInput) {
  fst::Alphabet* alphabet = ListOf({"a"});
  fst::ParseTable* trie = fst::make_symbol_trie(alphabet, fst::kTrieLower);
  fst::ParseRecord* record = fst::MAKE_PARSE_RECORD(3);
  EXPECT_GE(record->capacity, 80u);
  std::string word(5000, 'a');
  LabelId* tokens = fst::split_with_trie(trie, word.c_str(), record);
  EXPECT_GE(record->capacity, 5001u);
  EXPECT_EQ(LabelOf("a"), tokens[4999]);
  EXPECT_EQ(fst::kNoLabel, tokens[5000]);
  fst::free_parse_record(record);
  fst::free_parse_table(trie);
  fst::free_alph(alphabet);
}

}  // namespace
