// Exchange end to end against the dictionary fetches it is made of.
//
// The dictionary is the real Spanish-English one when ../shared/realdata is
// beside the project (31k headwords), else the sample data/es.tsv. Words:
// every headword (found) and every headword with "qx" appended (not found).
//
//   build/bench/service_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "dictionary/dictionary.h"
#include "dictionary/dictionary_writer.h"
#include "platform/codec.h"
#include "platform/com.h"
#include "service/interfaces.h"
#include "service/service_object.h"
#include "text/language_rules.h"

namespace {

using bench::ConfiguredService;
using bench::ExchangeEach;

struct Fixture {
  std::string dic_name = "bench-es.dic";
  std::vector<std::u16string> found, missing;  // host words
  std::vector<std::string> keys;               // their folded keys
  std::string source;

  Fixture() {
    std::string tsv = std::string(VZ_SOURCE_DIR) + "/data/es.tsv";
    std::string real = std::string(VZ_SOURCE_DIR) + "/../shared/realdata/es-en.tsv.xz";
    std::string tmp = "/tmp/vz-bench-es-en.tsv";
    if (std::ifstream(real).good() &&
        std::system(("xz -dc '" + real + "' > " + tmp + " 2>/dev/null").c_str()) == 0) {
      tsv = tmp;
      source = "realdata es-en";
    } else {
      source = "sample data/es.tsv";
    }
    std::ifstream in(tsv);
    std::vector<dictionary::DictionaryEntry> entries;
    std::string line;
    while (std::getline(in, line)) {
      auto tab = line.find('\t');
      if (tab == std::string::npos || tab == 0) continue;
      std::string head = platform::Utf8ToCp1252Lenient(line.substr(0, tab));
      std::string entry = platform::Utf8ToCp1252Lenient(line.substr(tab + 1));
      std::string key = text::FoldForDictionary(head, "ES");
      if (key.empty()) continue;
      entries.push_back({key, entry});
      keys.push_back(key);
      found.push_back(platform::Cp1252ToUtf16(head));
      missing.push_back(platform::Cp1252ToUtf16(head + "qx"));
    }
    std::string error;
    if (!dictionary::WriteDictionary(service::DataFolder() + dic_name, entries, nullptr, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
  }
  ~Fixture() { std::remove((service::DataFolder() + dic_name).c_str()); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void RunExchange(benchmark::State& state, const std::vector<std::u16string>& words) {
  Fixture& f = fixture();
  IRizIreService* s = ConfiguredService(f.dic_name, "none.fst", "ES");  // dictionary alone
  ExchangeEach(state, s, words);
  state.SetLabel(f.source);
  s->Release();
}

void BM_ExchangeFound(benchmark::State& state) { RunExchange(state, fixture().found); }
void BM_ExchangeNotFound(benchmark::State& state) { RunExchange(state, fixture().missing); }

// The floor Exchange is measured against: the fetch of the word's key plus
// the conversions on the way in and out.
void BM_FetchAllValuesAndConversions(benchmark::State& state) {
  Fixture& f = fixture();
  dictionary::Database* db = dictionary::OpenDictionary(service::DataFolder() + f.dic_name);
  std::vector<std::string> values;
  std::u16string result;
  std::size_t i = 0;
  for (auto _ : state) {
    std::size_t k = i++ % f.found.size();
    std::string word = platform::Utf16ToCp1252(f.found[k]);
    values.clear();
    dictionary::FetchAllValues(db, text::FoldForDictionary(word, "ES"), &values);
    result.clear();
    for (const auto& v : values) platform::AppendCp1252AsUtf16(v, &result);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  dictionary::CloseDictionary(db);
}

void BM_FetchAllValues(benchmark::State& state) {
  Fixture& f = fixture();
  dictionary::Database* db = dictionary::OpenDictionary(service::DataFolder() + f.dic_name);
  std::vector<std::string> values;
  std::size_t i = 0;
  for (auto _ : state) {
    values.clear();
    dictionary::FetchAllValues(db, f.keys[i++ % f.keys.size()], &values);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  dictionary::CloseDictionary(db);
}

BENCHMARK(BM_ExchangeFound);
BENCHMARK(BM_ExchangeNotFound);
BENCHMARK(BM_FetchAllValuesAndConversions);
BENCHMARK(BM_FetchAllValues);

}  // namespace

BENCHMARK_MAIN();
