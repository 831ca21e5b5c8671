// The lookup behind Exchange: the folded input and the folded lemma of each
// analysis become dictionary keys; every entry under them is fetched in key
// order, repeats are dropped and the rest joined, closed by the marker.
//
// Tests: tests/service/lookup_entries_test.cpp
#include <cstdio>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "dictionary/dictionary.h"
#include "fst/facade.h"
#include "platform/codec.h"
#include "platform/system.h"
#include "service/resources.h"
#include "service/service_object.h"
#include "text/language_rules.h"

namespace service {
namespace {

std::string Narrow(const BSTR* holder) {
  if (holder == nullptr || *holder == nullptr) return std::string();
  std::u16string_view text(*holder, SysStringLen(*holder));
  return platform::Utf16ToCp1252(text.substr(0, text.find(u'\0')));
}

// The second maximal run of characters that are neither '/' nor '+'.
bool LemmaField(const std::string& analysis, std::string* lemma) {
  constexpr const char* kDelimiters = "/+";
  std::string::size_type start = analysis.find_first_not_of(kDelimiters);
  if (start == std::string::npos) return false;
  std::string::size_type end = analysis.find_first_of(kDelimiters, start);
  if (end == std::string::npos) return false;
  start = analysis.find_first_not_of(kDelimiters, end);
  if (start == std::string::npos) return false;
  end = analysis.find_first_of(kDelimiters, start);
  lemma->assign(analysis, start, end == std::string::npos ? std::string::npos : end - start);
  return true;
}

void WriteAnalysis(const std::string& analysis) {
  std::string line;
  line.reserve(analysis.size() + 2);
  line += '\t';
  line += analysis;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::u16string RizIreVorurezeObject::LookupEntries(std::u16string_view input) {
  // Held for the whole call: the resources found here may not be released
  // by another object until this lookup is done with them.
  ReadGuard resources;
  std::string dic_name = Narrow(m_pbstrDicFileName);
  fst::FstAnalyser* analyser = resources.FindAnalyser(dic_name);
  std::string language = Narrow(m_pbstrSourceLanguage);
  if (language == "FR") platform::SetProcessLocale("French");
  std::string word = platform::Utf16ToCp1252(input);

  // std::string orders by unsigned bytes, a prefix first.
  std::set<std::string> keys;
  keys.insert(text::FoldForDictionary(word, language));

  std::vector<std::string> analyses;
  if (analyser != nullptr) {
    fst::fst_lookup(analyser, &analyses, text::EncodeForAnalysis(word, language).c_str());
  }
  std::string lemma;
  for (const std::string& analysis : analyses) {
    WriteAnalysis(analysis);
    if (!LemmaField(analysis, &lemma)) continue;
    keys.insert(text::FoldForDictionary(text::DecodeFromAnalysis(lemma, language), language));
  }

  dictionary::Database* db = resources.FindDictionary(dic_name);
  std::u16string result;
  if (db == nullptr) return result;
  std::unordered_set<std::string> emitted;
  std::vector<std::string> values;
  constexpr std::size_t kMarkerLength = std::size(kClosingMarker) - 1;
  bool full = false;
  for (const std::string& key : keys) {
    values.clear();
    dictionary::FetchAllValues(db, key, &values);
    for (std::string& value : values) {
      if (emitted.count(value) != 0) continue;
      // Windows-1252 text widens one byte to one character. A value that
      // would not leave room for itself and the marker ends the result
      // there, so no entry is ever cut.
      if (result.size() + value.size() + kMarkerLength > kMaxResultLength) {
        full = true;
        break;
      }
      platform::AppendCp1252AsUtf16(value, &result);
      emitted.insert(std::move(value));
    }
    if (full) break;
  }
  if (!emitted.empty()) result += kClosingMarker;
  return result;
}

}  // namespace service
