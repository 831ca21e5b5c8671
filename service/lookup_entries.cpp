// The lookup behind Exchange: the folded input and the folded lemma of each
// analysis become dictionary keys; every entry under them is fetched in key
// order, repeats are dropped and the rest joined, closed by the marker.
//
// Tests: tests/service/lookup_pipeline_test.cpp, tests/service/service_object_test.cpp
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "dictionary/dictionary.h"
#include "fst/facade.h"
#include "platform/codec.h"
#include "platform/system.h"
#include "service/lookup_pipeline.h"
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

void WriteAnalysis(const std::string& analysis) {
  std::string line;
  line.reserve(analysis.size() + 2);
  line += '\t';
  line += analysis;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::atomic<int> g_locale_switches{0};

// The French rules ask for the process's C locale to be "French". The
// switch is process-wide and not safe while other threads use the C
// library's locale, so it happens once, at the first French lookup, never
// again from whichever thread looks up next. The conversions here use a
// fixed code-page table, so the bytes do not depend on it.
void SwitchToFrenchLocaleOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::SetProcessLocale("French");
    ++g_locale_switches;
  });
}

}  // namespace

int ProcessLocaleSwitches() { return g_locale_switches.load(); }

bool LemmaField(std::string_view analysis, std::string* lemma) {
  constexpr std::string_view kDelimiters = "/+";
  std::string_view::size_type start = analysis.find_first_not_of(kDelimiters);
  if (start == std::string_view::npos) return false;
  std::string_view::size_type end = analysis.find_first_of(kDelimiters, start);
  if (end == std::string_view::npos) return false;
  start = analysis.find_first_not_of(kDelimiters, end);
  if (start == std::string_view::npos) return false;
  end = analysis.find_first_of(kDelimiters, start);
  lemma->assign(analysis.substr(start, end == std::string_view::npos ? end : end - start));
  return true;
}

std::set<std::string> CandidateKeys(const std::string& word,
                                    const std::vector<std::string>& analyses,
                                    std::string_view language) {
  std::set<std::string> keys;
  keys.insert(text::FoldForDictionary(word, language));
  std::string lemma;
  for (const std::string& analysis : analyses) {
    if (!LemmaField(analysis, &lemma)) continue;
    keys.insert(text::FoldForDictionary(text::DecodeFromAnalysis(lemma, language), language));
  }
  return keys;
}

bool JoinEntries(const std::set<std::string>& keys, const FetchFunction& fetch,
                 std::size_t max_length, std::u16string* result) {
  constexpr std::u16string_view kMarker = kClosingMarker;
  result->clear();
  std::unordered_set<std::string> emitted;
  std::vector<std::string> values;
  bool full = false;
  for (auto key = keys.begin(); key != keys.end() && !full; ++key) {
    values.clear();
    if (!fetch(*key, &values)) {
      result->clear();
      return false;
    }
    for (std::string& value : values) {
      if (emitted.count(value) != 0) continue;
      // Windows-1252 text widens one byte to one character. An entry that
      // would not leave room for itself and the marker ends the result, so
      // no entry is ever cut.
      if (result->size() + value.size() + kMarker.size() > max_length) {
        full = true;
        break;
      }
      platform::AppendCp1252AsUtf16(value, result);
      emitted.insert(std::move(value));
    }
  }
  if (!emitted.empty()) *result += kMarker;
  return true;
}

HRESULT RizIreVorurezeObject::LookupEntries(std::u16string_view input, std::u16string* result) {
  result->clear();
  // Held for the whole call: what is found here may not be released by
  // another object until this lookup is done with it.
  ReadGuard resources;
  std::string dic_name = Narrow(m_pbstrDicFileName);
  fst::FstAnalyser* analyser = resources.FindAnalyser(dic_name);
  std::string language = Narrow(m_pbstrSourceLanguage);
  if (language == "FR") SwitchToFrenchLocaleOnce();
  std::string word = platform::Utf16ToCp1252(input);

  std::vector<std::string> analyses;
  if (analyser != nullptr) {
    int found =
        fst::fst_lookup(analyser, &analyses, text::EncodeForAnalysis(word, language).c_str());
    if (found < 0) {
      bool memory = found == fst::kFstLookupOutOfMemory;
      std::fprintf(stderr, "Could not analyse the word: %s\n",
                   memory ? "out of memory" : "the analyser failed");
      return memory ? E_OUTOFMEMORY : E_FAIL;
    }
  }
  for (const std::string& analysis : analyses) WriteAnalysis(analysis);
  std::set<std::string> keys = CandidateKeys(word, analyses, language);

  dictionary::Database* db = resources.FindDictionary(dic_name);
  if (db == nullptr) return S_OK;
  bool fetched = JoinEntries(
      keys,
      [db](const std::string& key, std::vector<std::string>* out) {
        return dictionary::FetchAllValues(db, key, out);
      },
      kMaxResultLength, result);
  return fetched ? S_OK : E_FAIL;
}

}  // namespace service
