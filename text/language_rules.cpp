// Tests: tests/text/language_rules_test.cpp
//
// Every rule list below is applied in order, one whole-string ReplaceAll per
// row, each on the result of the row before. The order is part of the
// contract: "2u" must become ü only after the vowel codes of the rows above
// have been decoded, and "s'" is removed before "d'" (so ds'' folds to
// nothing). Letters are Windows-1252 bytes, written as escapes so that the
// tables do not depend on the encoding of this file.
#include "text/language_rules.h"

#include <array>
#include <span>
#include <utility>

#include "text/rewrite.h"

namespace text {
namespace {

struct Rule {
  std::string_view pattern;
  std::string_view replacement;
};

// The "EU" analyser input starts with this marker.
constexpr std::string_view kEuMarker = "9";

constexpr Rule kEuEncode[] = {
    {"\xF1", "8"},  // ñ
};

constexpr Rule kEsEncode[] = {
    {"\xE1", "'a"}, {"\xE9", "'e"}, {"\xED", "'i"}, {"\xF3", "'o"}, {"\xFA", "'u"},  // á é í ó ú
    {"\xF1", "8"},                                                                   // ñ
    {"\xFC", "2u"},                                                                  // ü
};

constexpr Rule kFrEncode[] = {
    {"\xE1", "4a"}, {"\xE9", "4e"}, {"\xED", "4i"}, {"\xF3", "4o"}, {"\xFA", "4u"},  // á é í ó ú
    {"\xE0", "3a"}, {"\xE8", "3e"}, {"\xEC", "3i"}, {"\xF2", "3o"}, {"\xF9", "3u"},  // à è ì ò ù
    {"\xE2", "5a"}, {"\xEA", "5e"}, {"\xEE", "5i"}, {"\xF4", "5o"}, {"\xFB", "5u"},  // â ê î ô û
    {"\xE4", "2a"}, {"\xEB", "2e"}, {"\xEF", "2i"}, {"\xF6", "2o"}, {"\xFC", "2u"},  // ä ë ï ö ü
    {"\xE7", "6"},  {"\xF1", "8"},  {"\x9C", "7"},  {"\xE6", "2x"},                  // ç ñ œ æ
};

constexpr Rule kEuDecode[] = {
    {"9", ""},      // every marker, not only a leading one
    {"8", "\xF1"},  // ñ
};

constexpr Rule kEsDecode[] = {
    {"'a", "\xE1"}, {"'e", "\xE9"}, {"'i", "\xED"}, {"'o", "\xF3"}, {"'u", "\xFA"},  // á é í ó ú
    {"8", "\xF1"},                                                                   // ñ
    {"2u", "\xFC"},                                                                  // ü
};

constexpr Rule kFrDecode[] = {
    {"7", "\x9C"},  {"2x", "\xE6"}, {"8", "\xF1"},  {"6", "\xE7"},                   // œ æ ñ ç
    {"4a", "\xE1"}, {"4e", "\xE9"}, {"4i", "\xED"}, {"4o", "\xF3"}, {"4u", "\xFA"},  // á é í ó ú
    {"3a", "\xE0"}, {"3e", "\xE8"}, {"3i", "\xEC"}, {"3o", "\xF2"}, {"3u", "\xF9"},  // à è ì ò ù
    {"5a", "\xE2"}, {"5e", "\xEA"}, {"5i", "\xEE"}, {"5o", "\xF4"}, {"5u", "\xFB"},  // â ê î ô û
    {"2a", "\xE4"}, {"2e", "\xEB"}, {"2i", "\xEF"}, {"2o", "\xF6"}, {"2u", "\xFC"},  // ä ë ï ö ü
};

// Elisions are removed wherever they stand; "l'" and "qu'" are kept.
constexpr Rule kFrFoldElisions[] = {
    {"s'", ""},
    {"d'", ""},
};

// For every language, known or not. ñ, ç and æ stay; œ gets the analyser's
// code, so keys and analyser lemmas agree on it.
constexpr Rule kFoldAccents[] = {
    {"\xE1", "a"}, {"\xE9", "e"}, {"\xED", "i"}, {"\xF3", "o"}, {"\xFA", "u"},  // á é í ó ú
    {"\xE0", "a"}, {"\xE8", "e"}, {"\xEC", "i"}, {"\xF2", "o"}, {"\xF9", "u"},  // à è ì ò ù
    {"\xE2", "a"}, {"\xEA", "e"}, {"\xEE", "i"}, {"\xF4", "o"}, {"\xFB", "u"},  // â ê î ô û
    {"\xE4", "a"}, {"\xEB", "e"}, {"\xEF", "i"}, {"\xF6", "o"}, {"\xFC", "u"},  // ä ë ï ö ü
    {"\x9C", "7"},                                                              // œ
};

enum class Language { kNone, kEu, kEs, kFr };

// Exact, case-sensitive: "es" or "Fr" select no rules.
Language LanguageOf(std::string_view code) {
  if (code == "EU") return Language::kEu;
  if (code == "ES") return Language::kEs;
  if (code == "FR") return Language::kFr;
  return Language::kNone;
}

// A list of rules with the bytes its patterns begin with: a word holding
// none of them is handed back after one scan instead of one per rule
// (most words have no accent, and a rule that finds nothing changes
// nothing, so neither can any later rule).
class Rules {
 public:
  template <std::size_t N>
  constexpr explicit Rules(const Rule (&rules)[N]) : rules_(rules) {
    for (const Rule& r : rules) {
      if (!r.pattern.empty()) first_[static_cast<unsigned char>(r.pattern[0])] = true;
    }
  }

  std::string Apply(std::string text) const {
    bool any = false;
    for (char c : text) {
      if (first_[static_cast<unsigned char>(c)]) {
        any = true;
        break;
      }
    }
    if (!any) return text;
    for (const Rule& r : rules_) ReplaceAllIn(&text, r.pattern, r.replacement);
    return text;
  }

 private:
  std::span<const Rule> rules_;
  std::array<bool, 256> first_{};
};

constexpr Rules kEuEncodeRules(kEuEncode);
constexpr Rules kEsEncodeRules(kEsEncode);
constexpr Rules kFrEncodeRules(kFrEncode);
constexpr Rules kEuDecodeRules(kEuDecode);
constexpr Rules kEsDecodeRules(kEsDecode);
constexpr Rules kFrDecodeRules(kFrDecode);
constexpr Rules kFrFoldElisionsRules(kFrFoldElisions);
constexpr Rules kFoldAccentsRules(kFoldAccents);

std::string Apply(std::string text, const Rules& rules) { return rules.Apply(std::move(text)); }

}  // namespace

std::string EncodeForAnalysis(std::string word, std::string_view language) {
  if (word.empty()) return word;
  switch (LanguageOf(language)) {
    case Language::kEu:
      word = ToLowerWord(std::move(word));
      word.insert(0, kEuMarker);
      return Apply(std::move(word), kEuEncodeRules);
    case Language::kEs:
      return Apply(ToLowerWord(std::move(word)), kEsEncodeRules);
    case Language::kFr:
      // The French analyser takes capitals as typed.
      return Apply(std::move(word), kFrEncodeRules);
    case Language::kNone:
      break;
  }
  return word;
}

std::string DecodeFromAnalysis(std::string text, std::string_view language) {
  if (text.empty()) return text;
  switch (LanguageOf(language)) {
    case Language::kEu:
      return Apply(std::move(text), kEuDecodeRules);
    case Language::kEs:
      return Apply(std::move(text), kEsDecodeRules);
    case Language::kFr:
      return Apply(std::move(text), kFrDecodeRules);
    case Language::kNone:
      break;
  }
  return text;
}

std::string FoldForDictionary(std::string word, std::string_view language) {
  if (word.empty()) return word;
  word = ToLowerWord(std::move(word));
  if (LanguageOf(language) == Language::kFr) word = Apply(std::move(word), kFrFoldElisionsRules);
  return Apply(std::move(word), kFoldAccentsRules);
}

}  // namespace text
