// Words per second of fst_lookup and of Exchange with an analyser.
//
// Analysers: the three sample analysers (data/*.pairs) and the whole Spanish
// lexicon ../shared/realdata/es.pairs.xz (1,048,996 pairs, 3.9 million
// states), each compiled with `vorureze fst-compile --pairs` into /tmp on
// first use. Words:
// the sample surfaces (found) and the same with "qx" appended (unknown); for
// the large analyser the realdata word list es-words.txt.xz, split into the
// words it analyses and those it does not. Without the realdata folder the
// large benchmarks are skipped.
//
// Exchange writes every analysis to standard error, as the service does, so
// run with standard error sent to /dev/null:
//
//   build-rel/bench/fst_lookup_bench --benchmark_min_time=1 2>/dev/null
//
// It also checks the large analyser against es-reference.tsv.xz once (the
// analyses of every word of the list, in any order) and reports the number
// of words that differ as the counter `reference_mismatches`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "dictionary/dictionary.h"
#include "dictionary/dictionary_writer.h"
#include "fst/facade.h"
#include "platform/codec.h"
#include "platform/com.h"
#include "service/interfaces.h"
#include "service/lookup_pipeline.h"
#include "service/service_object.h"
#include "text/language_rules.h"

namespace {

using bench::kRealdata;
using bench::Exists;
using bench::Run;
using bench::Lines;
using bench::ConfiguredService;
using bench::ExchangeEach;

// Compiles `pairs` into `fst` unless that exists already.
bool Compile(const std::string& pairs, const std::string& fst) {
  if (Exists(fst)) return true;
  std::string tmp = fst + ".part";
  return Run("'" VZ_BIN_DIR "/vorureze' fst-compile --pairs '" + pairs + "' -o '" + tmp +
             "' 2>/dev/null") &&
         std::rename(tmp.c_str(), fst.c_str()) == 0;
}

struct Analyser {
  fst::FstAnalyser* handle = nullptr;
  std::string label;
  std::vector<std::string> found, unknown;  // narrow analyser input
  std::vector<std::string> found_words;     // the same found words as typed (UTF-8)
};

void Load(Analyser* a, const std::string& path) {
  fst::fst_initialize();
  if (fst::fst_load(&a->handle, path.c_str()) != 0) a->handle = nullptr;
}

// A sample analyser: its own surfaces are the found words.
Analyser* Sample(const char* lang) {
  static std::map<std::string, std::unique_ptr<Analyser>> cache;
  auto& slot = cache[lang];
  if (slot != nullptr) return slot.get();
  slot = std::make_unique<Analyser>();
  std::string pairs = std::string(VZ_SOURCE_DIR) + "/data/" + lang + ".pairs";
  std::string fst = std::string("/tmp/vz-bench-") + lang + ".fst";
  if (!Compile(pairs, fst)) return slot.get();
  Load(slot.get(), fst);
  for (const std::string& line : Lines(pairs)) {
    std::string surface = platform::Utf8ToCp1252Lenient(line.substr(0, line.find('\t')));
    if (!slot->found.empty() && slot->found.back() == surface) continue;
    slot->found.push_back(surface);
    slot->unknown.push_back(surface + "qx");
  }
  slot->label =
      std::string("sample ") + lang + ", " + std::to_string(slot->found.size()) + " forms";
  return slot.get();
}

struct Large {
  Analyser analyser;
  std::vector<std::string> reference_words;  // the whole list, UTF-8
  long reference_mismatches = -1;
};

Large* LargeSpanish() {
  static std::unique_ptr<Large> large;
  if (large != nullptr) return large.get();
  large = std::make_unique<Large>();
  std::string pairs = "/tmp/vz-bench-es-full.pairs", fst = "/tmp/vz-bench-es-full.fst";
  std::string words = "/tmp/vz-bench-es-words.txt";
  if (!Exists(kRealdata + "es.pairs.xz") || !Exists(kRealdata + "es-words.txt.xz")) {
    return large.get();
  }
  if (!Exists(fst) && !Run("xz -dc '" + kRealdata + "es.pairs.xz' > " + pairs)) return large.get();
  if (!Compile(pairs, fst)) return large.get();
  std::remove(pairs.c_str());
  if (!Run("xz -dc '" + kRealdata + "es-words.txt.xz' > " + words)) return large.get();
  Analyser& a = large->analyser;
  Load(&a, fst);
  if (a.handle == nullptr) return large.get();
  std::vector<std::string> results;
  std::map<std::string, std::vector<std::string>> got;
  for (const std::string& word : Lines(words)) {
    std::string input = text::EncodeForAnalysis(platform::Utf8ToCp1252Lenient(word), "ES");
    results.clear();
    fst::fst_lookup(a.handle, &results, input.c_str());
    (results.empty() ? a.unknown : a.found).push_back(input);
    if (!results.empty()) a.found_words.push_back(word);
    std::vector<std::string> utf8;
    for (const std::string& r : results) utf8.push_back(platform::Cp1252ToUtf8(r));
    std::sort(utf8.begin(), utf8.end());
    got[word] = std::move(utf8);
    large->reference_words.push_back(word);
  }
  a.label = "large es, " + std::to_string(a.found.size()) + " found / " +
            std::to_string(a.unknown.size()) + " unknown words";

  // The reference: WORD<TAB>ANALYSIS lines, WORD<TAB>+? for none, an empty
  // line after each word.
  std::string ref = "/tmp/vz-bench-es-reference.tsv";
  if (Exists(kRealdata + "es-reference.tsv.xz") &&
      Run("xz -dc '" + kRealdata + "es-reference.tsv.xz' > " + ref)) {
    std::map<std::string, std::vector<std::string>> want;
    for (const std::string& line : Lines(ref)) {
      auto tab = line.find('\t');
      if (tab == std::string::npos) continue;
      auto& list = want[line.substr(0, tab)];
      if (line.substr(tab + 1) != "+?") list.push_back(line.substr(tab + 1));
    }
    long mismatches = 0;
    for (auto& [word, list] : want) {
      std::sort(list.begin(), list.end());
      if (got[word] != list) ++mismatches;
    }
    large->reference_mismatches = mismatches;
    std::remove(ref.c_str());
  }
  return large.get();
}

void RunLookup(benchmark::State& state, Analyser* a, const std::vector<std::string>& words) {
  if (a->handle == nullptr || words.empty()) {
    state.SkipWithError("analyser or words not available");
    return;
  }
  std::vector<std::string> results;
  std::size_t i = 0, analyses = 0;
  for (auto _ : state) {
    results.clear();
    fst::fst_lookup(a->handle, &results, words[i++ % words.size()].c_str());
    analyses += results.size();
    benchmark::DoNotOptimize(results.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["analyses_per_word"] =
      static_cast<double>(analyses) / static_cast<double>(state.iterations());
  state.SetLabel(a->label);
}

void BM_FstLookupSampleFound(benchmark::State& state) {
  Analyser* a = Sample(state.range(0) == 0 ? "es" : state.range(0) == 1 ? "eu" : "fr");
  RunLookup(state, a, a->found);
}
void BM_FstLookupSampleUnknown(benchmark::State& state) {
  Analyser* a = Sample(state.range(0) == 0 ? "es" : state.range(0) == 1 ? "eu" : "fr");
  RunLookup(state, a, a->unknown);
}
void BM_FstLookupLargeFound(benchmark::State& state) {
  Large* large = LargeSpanish();
  RunLookup(state, &large->analyser, large->analyser.found);
  if (large->reference_mismatches >= 0) {
    state.counters["reference_mismatches"] = static_cast<double>(large->reference_mismatches);
  }
}
void BM_FstLookupLargeUnknown(benchmark::State& state) {
  Large* large = LargeSpanish();
  RunLookup(state, &large->analyser, large->analyser.unknown);
}

// Exchange with the large analyser and the real Spanish-English dictionary
// (the sample dictionary without the realdata folder), against the
// dictionary fetches of the same words' keys.
struct ExchangeFixture {
  std::string dic_name = "bench-fst-es.dic", fst_name = "bench-fst-es.fst";
  std::vector<std::u16string> words;
  std::vector<std::string> inputs;             // each word in the analyser's notation
  std::vector<std::vector<std::string>> keys;  // each word's candidate keys
  bool ok = false;

  ExchangeFixture() {
    Large* large = LargeSpanish();
    if (large->analyser.handle == nullptr) return;
    std::string tsv = std::string(VZ_SOURCE_DIR) + "/data/es.tsv";
    std::string tmp = "/tmp/vz-bench-fst-es-en.tsv";
    if (Exists(kRealdata + "es-en.tsv.xz") &&
        Run("xz -dc '" + kRealdata + "es-en.tsv.xz' > " + tmp)) {
      tsv = tmp;
    }
    std::vector<dictionary::DictionaryEntry> entries;
    for (const std::string& line : Lines(tsv)) {
      auto tab = line.find('\t');
      if (tab == std::string::npos || tab == 0) continue;
      std::string head = platform::Utf8ToCp1252Lenient(line.substr(0, tab));
      std::string key = text::FoldForDictionary(head, "ES");
      if (!key.empty())
        entries.push_back({key, platform::Utf8ToCp1252Lenient(line.substr(tab + 1))});
    }
    std::string error;
    if (!dictionary::WriteDictionary(service::DataFolder() + dic_name, entries, nullptr, &error)) {
      return;
    }
    if (!Run("cp /tmp/vz-bench-es-full.fst '" + service::DataFolder() + fst_name + "'")) return;
    std::vector<std::string> analyses;
    for (const std::string& word : large->analyser.found_words) {
      std::string narrow = platform::Utf8ToCp1252Lenient(word);
      inputs.push_back(text::EncodeForAnalysis(narrow, "ES"));
      analyses.clear();
      fst::fst_lookup(large->analyser.handle, &analyses, inputs.back().c_str());
      std::set<std::string> k = service::CandidateKeys(narrow, analyses, "ES");
      keys.emplace_back(k.begin(), k.end());
      words.push_back(platform::Cp1252ToUtf16(narrow));
    }
    ok = true;
  }
  ~ExchangeFixture() {
    std::remove((service::DataFolder() + dic_name).c_str());
    std::remove((service::DataFolder() + fst_name).c_str());
  }
};

ExchangeFixture& exchange_fixture() {
  static ExchangeFixture f;
  return f;
}

void BM_ExchangeLargeAnalyser(benchmark::State& state) {
  ExchangeFixture& f = exchange_fixture();
  if (!f.ok) {
    state.SkipWithError("realdata not available");
    return;
  }
  IRizIreService* s = ConfiguredService(f.dic_name, f.fst_name, "ES");
  ExchangeEach(state, s, f.words);
  s->Release();
}

// What Exchange cannot do without: every candidate key's fetch, and with
// Arg(1) the word's analysis too. The iterations cycle through the words many
// times, so all but the first pass find the dictionary's pages in the cache.
void BM_FetchesOfTheSameWords(benchmark::State& state) {
  ExchangeFixture& f = exchange_fixture();
  if (!f.ok) {
    state.SkipWithError("realdata not available");
    return;
  }
  const bool analyse = state.range(0) != 0;
  fst::FstAnalyser* analyser = LargeSpanish()->analyser.handle;
  dictionary::Database* db = dictionary::OpenDictionary(service::DataFolder() + f.dic_name);
  std::vector<std::string> values, analyses;
  std::size_t i = 0, fetches = 0;
  for (auto _ : state) {
    std::size_t w = i++ % f.keys.size();
    if (analyse) {
      analyses.clear();
      fst::fst_lookup(analyser, &analyses, f.inputs[w].c_str());
      benchmark::DoNotOptimize(analyses.data());
    }
    for (const std::string& key : f.keys[w]) {
      values.clear();
      dictionary::FetchAllValues(db, key, &values);
      benchmark::DoNotOptimize(values.data());
    }
    fetches += f.keys[w].size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["keys_per_word"] =
      static_cast<double>(fetches) / static_cast<double>(state.iterations());
  dictionary::CloseDictionary(db);
}

BENCHMARK(BM_FstLookupSampleFound)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_FstLookupSampleUnknown)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_FstLookupLargeFound);
BENCHMARK(BM_FstLookupLargeUnknown);
BENCHMARK(BM_ExchangeLargeAnalyser);
BENCHMARK(BM_FetchesOfTheSameWords)->ArgName("with_analysis")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
