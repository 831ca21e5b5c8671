// One Exchange on an analyser with an epsilon-input cycle, or of the word
// "&*" on one with an ordinary cycle: what the lookup's budget leaves of the
// 50-250 MB such a lookup used to take. The networks are the hostile files
// of ../shared/hostile (the .att ones compiled with `vorureze fst-compile
// --att`); the dictionary holds a few entries under the keys they fold to.
//
// Each lookup runs in a child process of its own, so that its peak memory
// can be read: after a first Exchange of an ordinary word (the host's
// baseline: module, analyser and dictionary in memory), the peak resident
// size before and after the hostile Exchange. Standard error (one line per
// analysis, as the service writes them) goes to /dev/null.
//
// Time: the hostile Exchange's wall time (mean). Counters: ms_worst and
// cpu_ms_worst (its wall and processor time, the slowest of the runs; the
// processor time hardly moves when other work shares the machine),
// MB_above_baseline (peak resident size it added), chars (the result's
// length).
//
//   build/bench/lookup_budget_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "dictionary/dictionary.h"
#include "dictionary/dictionary_writer.h"
#include "platform/codec.h"
#include "service/service_object.h"

namespace {

const std::string kHostile = std::string(VZ_SOURCE_DIR) + "/../shared/hostile/";

struct Case {
  const char* file;  // in ../shared/hostile
  const char* word;  // host word (UTF-8)
};

const Case kCases[] = {
    {"epsilon_loop.att", "a"},
    {"epsilon_loop_tag.att", "a"},
    {"epsilon_cycle.fst", "a"},
    {"epsilon_cycle_state_headers.fst", ""},
    {"cyclic_small.att", "&*"},
};

struct Measure {
  double ms;
  double cpu_ms;
  double mb_above;
  double chars;
  int ok;
};

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

std::u16string Exchange(IRizIreService* s, const std::string& word, HRESULT* hr) {
  std::u16string wide = platform::Utf8ToUtf16(word);
  VARIANT in, out;
  in.vt = VT_BSTR;
  in.bstrVal = SysAllocStringLen(wide.data(), static_cast<unsigned>(wide.size()));
  *hr = s->Exchange(&in, &out);
  std::u16string result;
  if (SUCCEEDED(*hr) && out.vt == VT_BSTR && out.bstrVal != nullptr) {
    result.assign(out.bstrVal, SysStringLen(out.bstrVal));
  }
  // Exchange hands the result back in both: `in` holds it, `out` a view.
  VariantClear(&in);
  return result;
}

// The dictionary and the analysers, written into the module's data folder.
struct Fixture {
  std::string dic = "bench-budget.dic";
  std::vector<std::string> fsts;
  std::string error;

  Fixture() {
    // The keys the hostile words and their analyses fold to, and the word
    // of the baseline lookup.
    std::vector<dictionary::DictionaryEntry> entries = {
        {"casa", "<e>casa: house</e>"}, {"a", "<e>a: to</e>"}, {"b", "<e>b</e>"},
        {"abcde", "<e>abcde</e>"},      {"ax", "<e>ax</e>"},   {"x", "<e>x</e>"}};
    if (!dictionary::WriteDictionary(service::DataFolder() + dic, entries, nullptr, &error)) return;
    for (const Case& c : kCases) {
      std::string name = std::string("bench-budget-") + c.file;
      std::string source = kHostile + c.file;
      if (!bench::Exists(source)) {
        error = source + " is missing";
        return;
      }
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".att") == 0) {
        name.replace(name.size() - 4, 4, ".fst");
        if (!bench::Run("'" VZ_BIN_DIR "/vorureze' fst-compile --att '" + source + "' -o '" +
                        service::DataFolder() + name + "' 2>/dev/null")) {
          error = "cannot compile " + source + " (build vorureze_cli first)";
          return;
        }
      } else if (!bench::Run("cp '" + source + "' '" + service::DataFolder() + name + "'")) {
        error = "cannot copy " + source;
        return;
      }
      fsts.push_back(name);
    }
  }
  ~Fixture() {
    std::remove((service::DataFolder() + dic).c_str());
    for (const std::string& f : fsts) std::remove((service::DataFolder() + f).c_str());
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Runs the lookup in a child and reads its figures back through a pipe.
Measure MeasureInChild(const std::string& fst, const std::string& word) {
  Measure m{0, 0, 0, 0, 0};
  int fds[2];
  if (pipe(fds) != 0) return m;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (std::getenv("VZ_BENCH_STDERR") == nullptr) std::freopen("/dev/null", "w", stderr);
    IRizIreService* s = bench::ConfiguredService(fixture().dic, fst, "ES");
    HRESULT hr;
    Exchange(s, "casa", &hr);
    long before = PeakKb();
    double cpu = CpuMs();
    auto start = std::chrono::steady_clock::now();
    std::u16string result = Exchange(s, word, &hr);
    auto end = std::chrono::steady_clock::now();
    if (FAILED(hr)) std::fprintf(stderr, "Exchange: 0x%08X\n", static_cast<unsigned>(hr));
    Measure got{std::chrono::duration<double, std::milli>(end - start).count(), CpuMs() - cpu,
                static_cast<double>(PeakKb() - before) / 1024.0,
                static_cast<double>(result.size()), SUCCEEDED(hr) ? 1 : 0};
    s->Release();
    ssize_t written = write(fds[1], &got, sizeof got);
    _exit(written == static_cast<ssize_t>(sizeof got) ? 0 : 1);
  }
  close(fds[1]);
  if (pid > 0) {
    if (read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m.ok = 0;
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return m;
}

void BM_HostileExchange(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  const Case& c = kCases[state.range(0)];
  state.SetLabel(std::string(c.file) + " \"" + c.word + "\"");
  Measure worst{0, 0, 0, 0, 1};
  for (auto _ : state) {
    Measure m = MeasureInChild(f.fsts[static_cast<std::size_t>(state.range(0))], c.word);
    if (!m.ok) {
      state.SkipWithError("the Exchange failed");
      return;
    }
    state.SetIterationTime(m.ms / 1000.0);
    if (m.ms > worst.ms) worst.ms = m.ms;
    if (m.cpu_ms > worst.cpu_ms) worst.cpu_ms = m.cpu_ms;
    if (m.mb_above > worst.mb_above) worst.mb_above = m.mb_above;
    worst.chars = m.chars;
  }
  state.counters["ms_worst"] = worst.ms;
  state.counters["cpu_ms_worst"] = worst.cpu_ms;
  state.counters["MB_above_baseline"] = worst.mb_above;
  state.counters["chars"] = worst.chars;
}
BENCHMARK(BM_HostileExchange)
    ->DenseRange(0, static_cast<int>(sizeof kCases / sizeof kCases[0]) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
