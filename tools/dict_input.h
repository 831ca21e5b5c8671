// The input of `vorureze dict-build`: UTF-8 text, one HEADWORD<TAB>ENTRY per
// line, turned into dictionary entries keyed as the lookup folds words.
#ifndef VORUREZE_TOOLS_DICT_INPUT_H_
#define VORUREZE_TOOLS_DICT_INPUT_H_

#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary_writer.h"

namespace tools {

// Parses `content` for `language` (ES, EU or FR) into `*entries`, in line
// order. Reports every bad line (the first 20 of them) on stderr as
// INPUT_NAME:LINE: reason and returns false if there was any.
bool ParseDictionaryInput(std::string_view content, const std::string& language,
                          const std::string& input_name,
                          std::vector<dictionary::DictionaryEntry>* entries);

}  // namespace tools

#endif  // VORUREZE_TOOLS_DICT_INPUT_H_
