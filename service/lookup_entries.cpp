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

void WriteLines(std::string* lines) {
  std::fwrite(lines->data(), 1, lines->size(), stderr);
  std::fflush(stderr);
  lines->clear();
}

// Takes the analyses as the search finds them: each is written to the error
// stream (in blocks, so that a word's few lines are written after the
// search, outside the runtime's lock) and only its lemma key is kept, so
// that a word with a great many analyses costs the distinct keys, not the
// analyses.
struct AnalysisSink {
  std::string_view language;
  std::set<std::string>* keys;
  std::string lines;

  static std::size_t Take(void* context, const char* text, std::size_t length) {
    auto* sink = static_cast<AnalysisSink*>(context);
    std::string_view analysis(text, length);
    sink->lines += '\t';
    sink->lines += analysis;
    sink->lines += '\n';
    if (sink->lines.size() >= (1 << 16)) WriteLines(&sink->lines);
    return AddLemmaKey(analysis, sink->language, sink->keys);
  }
};

// The entries a result holds already. A word's keys bring a handful: a list
// compared entry by entry costs less than hashing each into a set of nodes,
// until a key with very many entries makes a set worth it.
class SeenEntries {
 public:
  bool Contains(const std::string& entry) const {
    if (!set_.empty()) return set_.count(entry) != 0;
    for (const std::string& seen : list_) {
      if (seen == entry) return true;
    }
    return false;
  }

  void Add(std::string entry) {
    if (set_.empty() && list_.size() < kListed) {
      list_.push_back(std::move(entry));
      return;
    }
    if (set_.empty()) {
      for (std::string& seen : list_) set_.insert(std::move(seen));
      list_.clear();
    }
    set_.insert(std::move(entry));
  }

  bool Empty() const { return list_.empty() && set_.empty(); }

 private:
  static constexpr std::size_t kListed = 16;
  std::vector<std::string> list_;
  std::unordered_set<std::string> set_;
};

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

std::string RizIreVorurezeObject::Narrow(const BSTR* holder) {
  if (holder == nullptr || *holder == nullptr) return std::string();
  std::u16string_view text(*holder, SysStringLen(*holder));
  return platform::Utf16ToCp1252(text.substr(0, text.find(u'\0')));
}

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

std::size_t AddLemmaKey(std::string_view analysis, std::string_view language,
                        std::set<std::string>* keys) {
  std::string lemma;
  if (!LemmaField(analysis, &lemma)) return 0;
  auto [at, added] = keys->insert(
      text::FoldForDictionary(text::DecodeFromAnalysis(std::move(lemma), language), language));
  // A set node and the string's own storage beyond it.
  return added ? 4 * sizeof(void*) + sizeof(std::string) + at->capacity() : 0;
}

std::set<std::string> CandidateKeys(const std::string& word,
                                    const std::vector<std::string>& analyses,
                                    std::string_view language) {
  std::set<std::string> keys;
  keys.insert(text::FoldForDictionary(word, language));
  for (const std::string& analysis : analyses) AddLemmaKey(analysis, language, &keys);
  return keys;
}

bool JoinEntries(const std::set<std::string>& keys, const FetchFunction& fetch,
                 std::size_t max_length, std::u16string* result) {
  constexpr std::u16string_view kMarker = kClosingMarker;
  result->clear();
  SeenEntries emitted;
  std::vector<std::string> values;
  bool full = false;
  for (auto key = keys.begin(); key != keys.end() && !full; ++key) {
    values.clear();
    if (!fetch(*key, &values)) {
      result->clear();
      return false;
    }
    for (std::string& value : values) {
      if (emitted.Contains(value)) continue;
      // Windows-1252 text widens one byte to one character. An entry that
      // would not leave room for itself and the marker ends the result, so
      // no entry is ever cut.
      if (result->size() + value.size() + kMarker.size() > max_length) {
        full = true;
        break;
      }
      platform::AppendCp1252AsUtf16(value, result);
      emitted.Add(std::move(value));
    }
  }
  if (!emitted.Empty()) *result += kMarker;
  return true;
}

HRESULT RizIreVorurezeObject::LookupEntries(std::u16string_view input, std::u16string* result) {
  result->clear();
  // Held for the whole call: what is found here may not be released by
  // another object until this lookup is done with it.
  ReadGuard resources;
  const std::string& dic_name = dic_name_narrow_;
  fst::FstAnalyser* analyser = resources.FindAnalyser(dic_name);
  const std::string& language = language_narrow_;
  if (language == "FR") SwitchToFrenchLocaleOnce();
  std::string word = platform::Utf16ToCp1252(input);

  std::set<std::string> keys;
  keys.insert(text::FoldForDictionary(word, language));
  if (analyser != nullptr) {
    AnalysisSink sink{language, &keys, {}};
    int found = fst::fst_apply_each(analyser, text::EncodeForAnalysis(word, language).c_str(),
                                    fst::kFstUp, AnalysisSink::Take, &sink);
    WriteLines(&sink.lines);
    if (found < 0) {
      bool memory = found == fst::kFstLookupOutOfMemory;
      std::fprintf(stderr, "Could not analyse the word: %s\n",
                   memory ? "out of memory" : "the analyser failed");
      return memory ? E_OUTOFMEMORY : E_FAIL;
    }
  }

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
