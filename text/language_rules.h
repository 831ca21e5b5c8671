// Language rules between the host's words, the analyser notation and the
// dictionary keys, chosen by the exact language code "EU", "ES" or "FR".
//
// All three take their arguments by value and return a new Windows-1252
// string; an empty word comes back unchanged. Thread safety: pure functions.
#ifndef VORUREZE_TEXT_LANGUAGE_RULES_H_
#define VORUREZE_TEXT_LANGUAGE_RULES_H_

#include <string>
#include <string_view>

namespace text {

// A word as typed, turned into analyser input.
std::string EncodeForAnalysis(std::string word, std::string_view language);
// A lemma as the analyser returns it, turned back into accented letters.
std::string DecodeFromAnalysis(std::string text, std::string_view language);
// Any word, turned into the key the dictionary stores its entries under.
std::string FoldForDictionary(std::string word, std::string_view language);

}  // namespace text

#endif  // VORUREZE_TEXT_LANGUAGE_RULES_H_
