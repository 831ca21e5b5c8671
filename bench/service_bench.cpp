// Exchange end to end against the dictionary fetches it is made of.
//
// The dictionary is the real Spanish-English one when ../shared/realdata is
// beside the project (31k headwords), else the sample data/es.tsv. Words:
// every headword (found) and every headword with "qx" appended (not found).
//
//   build/bench/service_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "dictionary/dictionary.h"
#include "dictionary/dictionary_writer.h"
#include "platform/codec.h"
#include "platform/com.h"
#include "platform/writer_mutex.h"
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

// How long a writer of the resource tables waits while eight threads loop on
// Exchange: each iteration creates an object, times its SetAttribute("DIC
// File Name") of the dictionary the readers use (open, then registration
// under the tables' exclusive lock) and releases it (the exclusive lock
// again). A lock that lets new readers pass a waiting writer makes this
// unbounded; the counters give the median and the 90th percentile in ms.
void BM_SetAttributeWhileEightThreadsExchange(benchmark::State& state) {
  Fixture& f = fixture();
  IRizIreService* shared = ConfiguredService(f.dic_name, "none.fst", "ES");
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> exchanges{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&, t] {
      std::size_t i = static_cast<std::size_t>(t) * 977;
      while (!stop.load(std::memory_order_relaxed)) {
        const std::u16string& w = f.found[i++ % f.found.size()];
        VARIANT in, out;
        in.vt = VT_BSTR;
        in.bstrVal = SysAllocStringLen(w.data(), static_cast<unsigned>(w.size()));
        shared->Exchange(&in, &out);
        VariantClear(&in);
        exchanges.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  std::vector<double> ms;
  VARIANT key, value;
  key.vt = VT_BSTR;
  key.bstrVal = SysAllocString(u"DIC File Name");
  std::u16string name = platform::Utf8ToUtf16(f.dic_name);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocStringLen(name.data(), static_cast<unsigned>(name.size()));
  for (auto _ : state) {
    void* p = nullptr;
    service::CreateRizIreVorurezeObject(nullptr, IID_IRizIreService, &p);
    auto* s = static_cast<IRizIreService*>(p);
    s->Init(0);
    auto start = std::chrono::steady_clock::now();
    s->SetAttribute(&key, &value);
    auto end = std::chrono::steady_clock::now();
    s->Release();
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  VariantClear(&key);
  VariantClear(&value);
  shared->Release();
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
  state.counters["max_ms"] = ms.back();
  state.counters["exchanges_per_s"] =
      benchmark::Counter(static_cast<double>(exchanges.load()), benchmark::Counter::kIsRate);
  state.SetLabel(f.source);
}

// The same wait on the lock alone: eight threads take it shared for about
// as long as an Exchange holds it (2 µs of work), one takes it exclusively.
// A writer that has waited a second makes the readers pause, so a lock that
// starves writers shows as a wait of about 1000 ms instead of a hang.
template <typename Mutex>
void BM_WriterAmongEightReaders(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Mutex m;
  std::atomic<bool> stop{false};
  std::atomic<Clock::rep> waiting_since{0};  // 0: no writer waiting
  const Clock::duration cap = std::chrono::seconds(1);
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        Clock::rep since = waiting_since.load();
        if (since != 0 && Clock::now().time_since_epoch().count() - since > cap.count()) {
          std::this_thread::yield();
          continue;
        }
        std::shared_lock<Mutex> hold(m);
        auto until = Clock::now() + std::chrono::microseconds(2);
        while (Clock::now() < until) {
        }
      }
    });
  }
  std::vector<double> ms;
  for (auto _ : state) {
    auto start = Clock::now();
    waiting_since = start.time_since_epoch().count();
    { std::unique_lock<Mutex> hold(m); }
    waiting_since = 0;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["max_ms"] = ms.back();
}

BENCHMARK(BM_SetAttributeWhileEightThreadsExchange)->Iterations(200)->UseRealTime();
BENCHMARK(BM_WriterAmongEightReaders<platform::WriterPreferringMutex>)
    ->Iterations(200)
    ->UseRealTime();
BENCHMARK(BM_WriterAmongEightReaders<std::shared_mutex>)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ExchangeFound);
BENCHMARK(BM_ExchangeNotFound);
BENCHMARK(BM_FetchAllValuesAndConversions);
BENCHMARK(BM_FetchAllValues);

}  // namespace

BENCHMARK_MAIN();
