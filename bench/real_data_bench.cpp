// The analysers scripts/real-data.sh builds (build/data/, or the folder in
// VZ_REAL_DATA): each made ready for lookup through the facade, against a
// plain read of the same file. Skipped when the files are not built.
//
// On a shared machine compare CPU times: wall times include waiting.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fst/facade.h"

namespace {

namespace fs = std::filesystem;

const char* const kAnalysers[] = {"es.fst", "eu.fst", "fr.fst"};

fs::path DataFolder() {
  const char* given = std::getenv("VZ_REAL_DATA");
  return given != nullptr ? fs::path(given) : fs::path(VZ_BIN_DIR) / ".." / "data";
}

void BM_RealPlainRead(benchmark::State& state) {
  fs::path path = DataFolder() / kAnalysers[state.range(0)];
  std::error_code ec;
  std::uintmax_t bytes = fs::file_size(path, ec);
  if (ec) return state.SkipWithError((path.string() + " is absent (scripts/real-data.sh)").c_str());
  std::vector<char> buffer(bytes);
  for (auto _ : state) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    std::fclose(in);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetLabel(kAnalysers[state.range(0)]);
}

void BM_RealAnalyserReady(benchmark::State& state) {
  fs::path path = DataFolder() / kAnalysers[state.range(0)];
  std::error_code ec;
  std::uintmax_t bytes = fs::file_size(path, ec);
  if (ec) return state.SkipWithError((path.string() + " is absent (scripts/real-data.sh)").c_str());
  fst::fst_initialize();
  for (auto _ : state) {
    fst::FstAnalyser* a = nullptr;
    if (fst::fst_load(&a, path.c_str()) != 0) return state.SkipWithError("cannot load");
    state.PauseTiming();
    fst::fst_free(a);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetLabel(kAnalysers[state.range(0)]);
}

BENCHMARK(BM_RealPlainRead)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealAnalyserReady)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
