// What opening a dictionary costs, and how much of it the open-time check of
// every page (dictionary/page_check.h) is: it reads the whole file and
// unseals each page once before the library opens it.
//
// The dictionary is the real Spanish-English one built by the command line
// (2.6 MB) when ../shared/realdata is beside the project, else one of about
// 3 MB written here.
//
//   build/bench/dictionary_open_bench --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "dictionary/dictionary.h"
#include "dictionary/dictionary_writer.h"
#include "dictionary/page_check.h"

namespace {

struct Fixture {
  std::string path = "/tmp/vz-bench-open.dic";
  std::string source;

  Fixture() {
    const std::string real = bench::kRealdata + "es-en.tsv.xz";
    const std::string tsv = "/tmp/vz-bench-open.tsv";
    if (bench::Exists(real) && bench::Run("xz -dc '" + real + "' > " + tsv) &&
        bench::Run(std::string(VZ_BIN_DIR) + "/vorureze dict-build --lang ES " + tsv + " -o " +
                   path)) {
      source = "realdata es-en";
    } else {
      std::vector<dictionary::DictionaryEntry> entries;
      for (int i = 0; i < 30000; ++i) {
        std::string key = "word" + std::to_string(i * 7919 % 100003);
        entries.push_back({key, "<e><hw>" + key + "</hw><pos>n</pos><tr>translation " +
                                    std::to_string(i) + "</tr></e>"});
      }
      std::string error;
      if (!dictionary::WriteDictionary(path, entries, nullptr, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
      }
      source = "30,000 made-up entries";
    }
    std::remove(tsv.c_str());
  }
  ~Fixture() { std::remove(path.c_str()); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The whole open and close, the check included.
void BM_OpenClose(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    dictionary::Database* db = dictionary::OpenDictionary(f.path);
    if (db == nullptr) state.SkipWithError("open failed");
    dictionary::CloseDictionary(db);
  }
  state.SetLabel(f.source);
}

// The check alone: what it adds to an open.
void BM_PageCheck(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    dictionary::PageFault fault;
    if (!dictionary::PagesAreSound(f.path, &fault)) state.SkipWithError("refused");
  }
  state.SetLabel(f.source);
}

BENCHMARK(BM_OpenClose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageCheck)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
