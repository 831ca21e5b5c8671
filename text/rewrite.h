// Byte-string rewriting primitives that every language rule is made of.
//
// Strings are Windows-1252 byte strings. Both operations take their input by
// value and return a new string; neither depends on the process locale.
// Thread safety: pure functions.
#ifndef VORUREZE_TEXT_REWRITE_H_
#define VORUREZE_TEXT_REWRITE_H_

#include <string>
#include <string_view>

namespace text {

// One left-to-right pass replacing every non-overlapping occurrence of
// `pattern` (leftmost first) by `replacement`; the output is never rescanned.
// An empty pattern returns the source unchanged.
std::string ReplaceAll(std::string source, std::string_view pattern, std::string_view replacement);

// ReplaceAll on `text` where it stands; false, with `text` untouched, when
// the pattern does not occur. A chain of rules applied this way moves no
// string from rule to rule.
bool ReplaceAllIn(std::string* text, std::string_view pattern, std::string_view replacement);

// Lowers A-Z and the one letter above 0x7F the rules lower, Ñ (0xD1) to ñ
// (0xF1); every other byte is kept.
std::string ToLowerWord(std::string word);

}  // namespace text

#endif  // VORUREZE_TEXT_REWRITE_H_
