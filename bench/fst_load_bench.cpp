// Loading a network file against a plain read of the same file. The network
// is compiled with `vorureze fst-compile --pairs` from the Spanish lexicon
// of the shared real data when it is there, else from a synthetic lexicon of
// about a million arcs; either way the command line must have been built.
//
// Counters: bytes_per_second (the file), arcs/s and states/s (the network).
// On a shared machine compare CPU times: wall times include waiting.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "fst/base/diagnostics.h"
#include "fst/facade.h"
#include "fst/format/net_reader.h"
#include "fst/model/network.h"
#include "fst/model/network_pools.h"
#include "fst/model/network_vector.h"
#include "fst/runtime.h"

namespace {

using bench::Run;

namespace fs = std::filesystem;

// Synthetic lexicon: words of 4 to 11 letters from a small alphabet, each
// with one of a few tag sets; about 4 arcs per pair once minimised, like the
// real lexicons.
constexpr int kSyntheticWords = 120000;

struct Fixture {
  fs::path folder;
  fs::path network;
  fs::path compacted;  // the same network as a type-0 arc block
  std::string source;  // what the network was compiled from
  std::uintmax_t bytes = 0;
  long states = 0;
  long arcs = 0;
  std::string error;
};

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

void WriteSyntheticLexicon(const fs::path& path) {
  std::mt19937 rng(12345);
  const std::string letters = "aeioubcdfglmnprstz";
  const char* tags[] = {"+n+m+sg", "+n+f+pl", "+vblex+inf", "+adj+mf+sg", "+vblex+pri+p3+sg"};
  std::vector<std::string> lines;
  for (int i = 0; i < kSyntheticWords; ++i) {
    std::string word;
    int length = 4 + static_cast<int>(rng() % 8);
    for (int j = 0; j < length; ++j) word += letters[rng() % letters.size()];
    lines.push_back(word + "\t" + word + "/" + word.substr(0, length - 1) + tags[rng() % 5]);
  }
  std::ofstream out(path);
  for (const std::string& line : lines) out << line << '\n';
}

Fixture MakeFixture() {
  Fixture f;
  std::random_device rd;
  f.folder = fs::temp_directory_path() / ("vz_fst_load_bench_" + std::to_string(rd()));
  fs::create_directories(f.folder);
  fs::path pairs = f.folder / "lexicon.pairs";
  fs::path real = fs::path(VZ_SOURCE_DIR) / ".." / "shared" / "realdata" / "es.pairs.xz";
  if (fs::exists(real) && Run("xz -dc " + Quote(real) + " > " + Quote(pairs))) {
    f.source = "es.pairs";
  } else {
    WriteSyntheticLexicon(pairs);
    f.source = "synthetic lexicon";
  }
  f.network = f.folder / "lexicon.fst";
  fs::path cli = fs::path(VZ_BIN_DIR) / "vorureze";
  if (!Run(Quote(cli) + " fst-compile --pairs " + Quote(pairs) + " -o " + Quote(f.network))) {
    f.error = "cannot run " + cli.string() + " fst-compile (build vorureze_cli first)";
    return f;
  }
  f.compacted = f.folder / "lexicon-compact.fst";
  if (!Run(Quote(cli) + " fst-compile --pairs " + Quote(pairs) + " --compact 0 -o " +
           Quote(f.compacted))) {
    f.error = "cannot run " + cli.string() + " fst-compile --compact 0";
    return f;
  }
  fs::remove(pairs);
  f.bytes = fs::file_size(f.network);
  return f;
}

Fixture& TheFixture() {
  static Fixture f = MakeFixture();
  return f;
}

void BM_PlainRead(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  std::vector<char> buffer(f.bytes);
  for (auto _ : state) {
    std::FILE* in = std::fopen(f.network.c_str(), "rb");
    std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    std::fclose(in);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
  state.SetLabel(f.source);
}

// Every byte through the runtime's one-byte reader hook, as the loader takes
// them, and nothing else: the share of the load that is input.
void BM_HookBytes(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  for (auto _ : state) {
    std::FILE* in = std::fopen(f.network.c_str(), "rb");
    long sum = 0;
    for (int c; (c = fst::stream_read_char(in)) >= 0;) sum += c;
    std::fclose(in);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
  state.SetLabel(f.source);
}

// The whole load as the analyser does it: a pool set of its own, the reader,
// then everything freed again.
void BM_NetworkFromFile(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  fst::init_runtime();
  fst::NetworkPools* pools = fst::make_network_pools();
  fst::NetworkPools* previous = fst::set_current_network_pools(pools);
  for (auto _ : state) {
    std::FILE* in = std::fopen(f.network.c_str(), "rb");
    fst::NetworkVector* nv = nullptr;
    try {
      nv = fst::NETWORK_FROM_FILE(in);
    } catch (const fst::FatalError& e) {
      std::fclose(in);
      return state.SkipWithError(e.what());
    }
    std::fclose(in);
    state.PauseTiming();
    f.states = nv->nets[0]->state_count;
    f.arcs = nv->nets[0]->arc_count;
    for (int i = 0; i < nv->count; ++i) fst::free_network_record(nv->nets[i]);
    fst::free_nv(nv);
    fst::reset_network_pools(pools);
    state.ResumeTiming();
  }
  fst::set_current_network_pools(previous);
  fst::free_network_pools(pools);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
  state.counters["arcs/s"] = benchmark::Counter(static_cast<double>(f.arcs) * state.iterations(),
                                                benchmark::Counter::kIsRate);
  state.counters["states/s"] = benchmark::Counter(
      static_cast<double>(f.states) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["arcs"] = static_cast<double>(f.arcs);
  state.SetLabel(f.source);
}

// The analyser ready for lookup through the facade (file read, records
// decoded, search index built), against a plain read of the same file
// (argument 0: the standard network, 1: the compacted one).
void BM_AnalyserReady(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  const fs::path& path = state.range(0) == 0 ? f.network : f.compacted;
  fst::fst_initialize();
  double plain = 0;
  std::vector<char> buffer(fs::file_size(path));
  for (auto _ : state) {
    state.PauseTiming();
    auto t0 = std::chrono::steady_clock::now();
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    std::fclose(in);
    benchmark::DoNotOptimize(n);
    plain += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.ResumeTiming();
    fst::FstAnalyser* a = nullptr;
    if (fst::fst_load(&a, path.c_str()) != 0) return state.SkipWithError("cannot load");
    state.PauseTiming();
    fst::fst_free(a);
    state.ResumeTiming();
  }
  state.counters["plain_read_ms"] = 1000 * plain / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
  state.SetLabel(f.source + (state.range(0) == 0 ? ", standard" : ", compacted type 0"));
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyserReady)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HookBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkFromFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(TheFixture().folder, ignored);
  return 0;
}
