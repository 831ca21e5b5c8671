// Tests: tests/service/lookup_pipeline_test.cpp, tests/service/service_object_test.cpp
#include "service/lookup_pipeline.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/codec.h"
#include "platform/system.h"
#include "service/service_object.h"
#include "text/language_rules.h"

namespace service {
namespace {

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

}  // namespace

int ProcessLocaleSwitches() { return g_locale_switches.load(); }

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

std::set<std::string> CandidateKeys(const std::string& word, std::string_view language,
                                    const std::function<void(const AddKey&)>& analyse) {
  std::set<std::string> keys;
  keys.insert(text::FoldForDictionary(word, language));
  analyse([&](std::string_view analysis) { return AddLemmaKey(analysis, language, &keys); });
  return keys;
}

std::set<std::string> CandidateKeys(const std::string& word,
                                    const std::vector<std::string>& analyses,
                                    std::string_view language) {
  return CandidateKeys(word, language, [&](const AddKey& add_key) {
    for (const std::string& analysis : analyses) add_key(analysis);
  });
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

}  // namespace service
