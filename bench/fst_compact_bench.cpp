// Words per second of the compact search against the standard search on the
// same Spanish analyser, and the memory each form of the main network takes.
//
// Analysers: ../shared/realdata/es-small.pairs.xz (25,221 pairs) and
// es.pairs.xz (1,048,996 pairs), each compiled with `vorureze fst-compile
// --pairs` as it is (standard) and with `--compact TYPE`, into /tmp on first
// use. Words: the realdata list es-words.txt.xz (20,000 lexicon forms and
// 3,000 unknown words, mixed) in the analyser notation; each iteration looks
// up the next word of the list. Without the realdata folder every benchmark
// is skipped.
//
//   build-rel/bench/fst_compact_bench --benchmark_min_time=1
//
// Counters:
//   bytes_per_arc    what the analyser keeps for the main network's states
//                    and arcs, per arc: for the standard form its state and
//                    arc cells plus the lookup index the standard search
//                    walks; for a compacted one its arc block and the
//                    load's bitmap of the states that can still read input
//   search_bytes_per_arc  only what the search reads (the index, the block)
//
// Type 3 is left out for the large lexicon: its block (22 MB) is beyond
// what 3-byte destinations can name.
//   analyses         analyses found for the whole list: the same in every
//                    form of one lexicon
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "fst/facade.h"
#include "fst/model/network.h"
#include "fst/search/analyser.h"
#include "fst/search/lookup_index.h"
#include "platform/codec.h"
#include "text/language_rules.h"

namespace {

using bench::kRealdata;
using bench::Exists;
using bench::Run;
using bench::Lines;

constexpr int kStandard = -1;

// The list's words in the analyser notation, read once.
const std::vector<std::string>& Words() {
  static std::vector<std::string> words;
  if (!words.empty()) return words;
  std::string path = "/tmp/vz-bench-compact-es-words.txt";
  if (!Exists(path) && !Run("xz -dc '" + kRealdata + "es-words.txt.xz' > " + path)) return words;
  for (const std::string& w : Lines(path)) {
    words.push_back(text::EncodeForAnalysis(platform::Utf8ToCp1252Lenient(w), "ES"));
  }
  return words;
}

struct Loaded {
  fst::FstAnalyser* analyser = nullptr;
  double bytes_per_arc = 0;
  double search_bytes_per_arc = 0;
  long analyses = 0;
};

// The lexicon `name` (es-small or es) in `form`, compiled and loaded once.
Loaded* Load(const std::string& name, int form) {
  static std::map<std::string, std::unique_ptr<Loaded>> cache;
  std::string key = name + "-" + (form == kStandard ? "std" : "c" + std::to_string(form));
  auto& slot = cache[key];
  if (slot != nullptr) return slot.get();
  slot = std::make_unique<Loaded>();
  std::string xz = kRealdata + name + ".pairs.xz";
  std::string pairs = "/tmp/vz-bench-compact-" + name + ".pairs";
  std::string fst = "/tmp/vz-bench-compact-" + key + ".fst";
  if (!Exists(xz) || Words().empty()) return slot.get();
  if (!Exists(fst)) {
    if (!Exists(pairs) && !Run("xz -dc '" + xz + "' > " + pairs)) return slot.get();
    std::string compact = form == kStandard ? "" : " --compact " + std::to_string(form);
    if (!Run("'" VZ_BIN_DIR "/vorureze' fst-compile --pairs " + pairs + compact + " -o " + fst +
             ".part 2>/dev/null") ||
        std::rename((fst + ".part").c_str(), fst.c_str()) != 0) {
      return slot.get();
    }
  }
  fst::fst_initialize();
  if (fst::fst_load(&slot->analyser, fst.c_str()) != 0) return slot.get();
  const fst::FstAnalyser* a = slot->analyser;
  const fst::Network* net = a->main_net;
  double arcs = net->arc_count > 0 ? net->arc_count : 1;
  if (net->flags & fst::kNetCompacted) {
    // The block and its marks (three bits per block byte, of which states
    // can still read input; pages no search reached are never touched).
    double block = net->arc_block_length;
    if (net->arc_block_reads != nullptr) block += 3.0 * (net->arc_block_length / 8 + 1);
    slot->search_bytes_per_arc = block / arcs;
    slot->bytes_per_arc = slot->search_bytes_per_arc;
  } else {
    double index = a->index != nullptr ? 2.0 * static_cast<double>(a->index->size) : 0;
    double cells = static_cast<double>(net->state_count) * sizeof(fst::State) +
                   static_cast<double>(net->arc_count) * sizeof(fst::Arc);
    slot->search_bytes_per_arc = index / arcs;
    slot->bytes_per_arc = (index + cells) / arcs;
  }
  std::vector<std::string> results;
  for (const std::string& w : Words()) {
    results.clear();
    slot->analyses += fst::fst_lookup(slot->analyser, &results, w.c_str());
  }
  return slot.get();
}

void BM_Lookup(benchmark::State& state, const char* lexicon, int form) {
  Loaded* loaded = Load(lexicon, form);
  if (loaded->analyser == nullptr) {
    state.SkipWithError("realdata or the compiled analyser is missing");
    return;
  }
  const std::vector<std::string>& words = Words();
  std::vector<std::string> results;
  std::size_t i = 0;
  for (auto _ : state) {
    results.clear();
    benchmark::DoNotOptimize(fst::fst_lookup(loaded->analyser, &results, words[i].c_str()));
    if (++i == words.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_arc"] = loaded->bytes_per_arc;
  state.counters["search_bytes_per_arc"] = loaded->search_bytes_per_arc;
  state.counters["analyses"] = static_cast<double>(loaded->analyses);
}

BENCHMARK_CAPTURE(BM_Lookup, small_standard, "es-small", kStandard);
BENCHMARK_CAPTURE(BM_Lookup, small_compact_type0, "es-small", 0);
BENCHMARK_CAPTURE(BM_Lookup, small_compact_type3, "es-small", 3);
BENCHMARK_CAPTURE(BM_Lookup, small_compact_type4, "es-small", 4);
BENCHMARK_CAPTURE(BM_Lookup, large_standard, "es", kStandard);
BENCHMARK_CAPTURE(BM_Lookup, large_compact_type0, "es", 0);
BENCHMARK_CAPTURE(BM_Lookup, large_compact_type4, "es", 4);

}  // namespace

BENCHMARK_MAIN();
