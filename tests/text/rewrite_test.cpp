#include "text/rewrite.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

// The scanning rule written out literally: compare at every position, skip a
// match, copy one byte otherwise. The real one must agree with it everywhere.
std::string ReferenceReplaceAll(const std::string& source, const std::string& pattern,
                                const std::string& replacement) {
  std::string out;
  std::size_t i = 0;
  while (i < source.size()) {
    if (source.compare(i, pattern.size(), pattern) == 0) {
      out += replacement;
      i += pattern.size();
    } else {
      out += source[i++];
    }
  }
  return out;
}

TEST(RewriteTest, ReplaceAll) {
  static const struct {
    const char* source;
    const char* pattern;
    const char* replacement;
    const char* want;
  } kCases[] = {
      {"", "ab", "x", ""},
      {"a", "abc", "x", "a"},                    // pattern longer than the source
      {"aba", "ab", "X", "Xa"},                  // cut short at the end: no match
      {"abab", "ab", "", ""},                    // everything removed
      {"xs'y", "s'", "", "xy"},                  //
      {"a", "a", "aa", "aa"},                    // the replacement is not rescanned
      {"aaa", "aa", "b", "ba"},                  // overlapping: only the left one
      {"aaaa", "aa", "b", "bb"},                 //
      {"abb", "ab", "ba", "bab"},                // same length, no rescan across the seam
      {"xyz", "y", "long", "xlongz"},            // growing
      {"\xF1x\xF1", "\xF1", "8", "8x8"},         // one byte to one byte (ñ)
      {"ni'no", "'n", "\xF1", "ni\xF1o"},        // shrinking
      {"\xFF\xFE\xFF", "\xFE", "", "\xFF\xFF"},  // high bytes compare as bytes
      {"abc", "", "x", "abc"},                   // an empty pattern changes nothing
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.want, ReplaceAll(c.source, c.pattern, c.replacement))
        << "source '" << c.source << "' pattern '" << c.pattern << "' replacement '"
        << c.replacement << "'";
  }
}

// Every source of up to 7 letters over {a, b}, against the literal rule.
TEST(RewriteTest, ReplaceAllAgreesWithTheScanningRule) {
  const char* kPatterns[] = {"a", "b", "ab", "ba", "aa", "aba", "bbb"};
  const char* kReplacements[] = {"", "a", "b", "ab", "ba", "aa", "xyz", "abab"};
  for (int len = 0; len <= 7; ++len) {
    for (int bits = 0; bits < (1 << len); ++bits) {
      std::string source;
      for (int k = 0; k < len; ++k) source += (bits >> k) & 1 ? 'b' : 'a';
      for (const char* p : kPatterns) {
        for (const char* r : kReplacements) {
          EXPECT_EQ(ReferenceReplaceAll(source, p, r), ReplaceAll(source, p, r))
              << "source '" << source << "' pattern '" << p << "' replacement '" << r << "'";
        }
      }
    }
  }
}

TEST(RewriteTest, ToLowerWord) {
  static const struct {
    const char* word;
    const char* want;
  } kCases[] = {
      {"", ""},
      {"\321AND\332", "\361and\332"},    // ÑANDÚ -> ñandÚ: Ú stays
      {"@AZ[`az{", "@az[`az{"},          // the ends of A-Z and their neighbours
      {"D'Eau9", "d'eau9"},              // digits and apostrophes stay
      {"\xC9t\xE9", "\xC9t\xE9"},        // Été: É stays upper case
      {"\x8C\xDE\xC0", "\x8C\xDE\xC0"},  // Œ, Þ, À stay
  };
  for (const auto& c : kCases) EXPECT_EQ(c.want, ToLowerWord(c.word)) << "word '" << c.word << "'";
}

TEST(RewriteTest, ToLowerWordKeepsEveryHighByteButCapitalNTilde) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string word(1, static_cast<char>(b));
    std::string want = b == 0xD1 ? std::string("\xF1") : word;
    EXPECT_EQ(want, ToLowerWord(word)) << "byte 0x" << std::hex << b;
  }
}

}  // namespace
}  // namespace text
