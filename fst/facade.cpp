// Tests: tests/fst/facade_test.cpp
#include "fst/facade.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "fst/base/diagnostics.h"
#include "fst/format/net_header.h"
#include "fst/format/net_reader.h"
#include "fst/runtime.h"
#include "fst/search/analyser.h"
#include "fst/search/lookup.h"
#include "fst/search/symbol_trie.h"

namespace fst {
namespace {

// The copyright signature: 17 characters and the terminating zero byte.
constexpr char kSignature[18] = "Direr Corporation";
constexpr long kSignatureSearchStart = 10;

// A result of n labels holds at most this many bytes per label (less one).
constexpr int kResultBytesPerLabel = 5;

std::atomic<bool> g_initialized{false};

// Constant-initialised and trivially destructible: it exists before any
// call and nothing tears it down while a lookup may still run on another
// thread during process exit. No heap allocation, so nothing is left behind
// when a host unloads the module.
std::mutex g_runtime_lock;

long g_budget = kFstLookupBudget;  // under the lock
FstLoadHook g_after_signature = nullptr;  // under the lock

// Valid only under the lock, during a lookup.
FstResultSink g_sink = nullptr;
void* g_sink_context = nullptr;
int g_text_side = 0;
// Of the budget, in this lookup (see kFstLookupBudget).
// 64 bits: the time bound is 32 budgets, which a 32-bit long cannot hold
// for a large budget.
std::int64_t g_kept = 0;
std::int64_t g_long_excess = 0;
std::int64_t g_work = 0;
bool g_exceeded = false;  // the budget ended this lookup
std::vector<char> g_text;  // reused for every result

// What the work limit counts per analysis besides its size.
constexpr long kResultWorkBytes = 16;

std::size_t append_to_list(void* list, const char* text, std::size_t length) {
  static_cast<std::vector<std::string>*>(list)->emplace_back(text, length);
  return length + sizeof(std::string);
}

// Ends the lookup: the budget is spent.
void exceed_budget() {
  g_exceeded = true;
  set_keep_searching(false);
  stream_print(stderr, "\n*** Results exceed limit (%ld bytes). Aborting...\n", g_budget);
}

// The runtime's start-up. Both steps do nothing when done already, so a
// load repeats them cheaply and finds the runtime whole even when a test or
// tool tore it down since fst_initialize. REQUIRES: the lock.
void start_runtime() {
  init_runtime();
  init_lookup();
}

// The lookup's result for a fatal error of the runtime.
int lookup_result_of(FatalKind kind) {
  switch (kind) {
    case FatalKind::kMemory:
      return kFstLookupOutOfMemory;
    case FatalKind::kRead:
    case FatalKind::kFormat:
    case FatalKind::kMisuse:
      return kFstLookupFailed;
  }
  return kFstLookupFailed;
}

// Restores the facade's state however a lookup ends.
class LookupScope {
 public:
  LookupScope(FstResultSink sink, void* context, int side) {
    g_sink = sink;
    g_sink_context = context;
    g_text_side = side;
    g_kept = g_long_excess = g_work = 0;
    g_exceeded = false;
    set_keep_searching(true);
  }
  LookupScope(const LookupScope&) = delete;
  LookupScope& operator=(const LookupScope&) = delete;
  ~LookupScope() {
    g_sink = nullptr;
    g_sink_context = nullptr;
  }
};

}  // namespace

const char* fst_load_result_text(int code) {
  switch (code) {
    case kFstLoaded:
      return "loaded";
    case kFstNotInitialized:
      return "the runtime was not initialised";
    case kFstCannotOpen:
      return "the file cannot be opened for binary reading";
    case kFstNoNetwork:
      return "no network could be read from the file";
    case kFstNoSignature:
      return "the file does not carry the copyright signature";
    default:
      return "unknown result";
  }
}

int fst_initialize() {
  if (g_initialized.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> hold(g_runtime_lock);
  try {
    start_runtime();
    set_all_paths(false);
    set_read_progress(false);
  } catch (const FatalError&) {
    return 1;
  } catch (const std::bad_alloc&) {
    return 1;
  }
  g_initialized.store(true, std::memory_order_release);
  return 0;
}

bool fst_has_signature(std::FILE* stream) {
  if (std::fseek(stream, kSignatureSearchStart, SEEK_SET) != 0) return false;
  int c;
  while ((c = std::fgetc(stream)) != EOF && c != static_cast<unsigned char>(kSignature[0])) {
  }
  if (c == EOF) return false;
  char buffer[sizeof kSignature] = {};
  bool stepped_back = std::fseek(stream, -1, SEEK_CUR) == 0;
  if (stepped_back && std::fread(buffer, 1, sizeof buffer, stream) < sizeof buffer) return false;
  if (std::memcmp(buffer, kSignature, sizeof kSignature) != 0) return false;
  return std::fseek(stream, 0, SEEK_SET) == 0;
}

int fst_load(FstAnalyser** analyser, const char* path) {
  *analyser = nullptr;
  if (!g_initialized.load(std::memory_order_acquire)) return kFstNotInitialized;
  if (path == nullptr) return kFstCannotOpen;
  std::lock_guard<std::mutex> hold(g_runtime_lock);
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) return kFstCannotOpen;
  if (!fst_has_signature(stream)) {
    std::fclose(stream);
    return kFstNoSignature;
  }
  if (g_after_signature != nullptr) g_after_signature(path);
  FstAnalyser* loaded = nullptr;
  try {
    start_runtime();
    // load_analyser closes the stream and releases what it built, whatever
    // happens.
    loaded = load_analyser(stream);
  } catch (const FatalError&) {
    return kFstNoNetwork;
  } catch (const std::bad_alloc&) {
    return kFstNoNetwork;
  }
  if (loaded == nullptr) return kFstNoNetwork;
  *analyser = loaded;
  return kFstLoaded;
}

FstLoadHook fst_set_after_signature_hook(FstLoadHook hook) {
  std::lock_guard<std::mutex> hold(g_runtime_lock);
  return std::exchange(g_after_signature, hook);
}

int fst_free(FstAnalyser* analyser) {
  if (analyser == nullptr) return 0;
  std::lock_guard<std::mutex> hold(g_runtime_lock);
  free_analyser(analyser);
  return 0;
}

void fst_shutdown() {
  std::lock_guard<std::mutex> hold(g_runtime_lock);
  // With an analyser still alive (a host ending without releasing its
  // objects) the memory is left to the process's end: freeing it could pull
  // labels from under a lookup on another thread. This runs among static
  // destructors, so it touches no C++ container with static storage: those
  // may be gone already and free themselves.
  if (live_analyser_count() != 0 || !g_initialized.load(std::memory_order_acquire)) return;
  free_token_buffer();
  release_header_records();
  release_runtime();
  g_initialized.store(false, std::memory_order_release);
}

long fst_set_lookup_budget(long bytes) {
  std::lock_guard<std::mutex> hold(g_runtime_lock);
  return std::exchange(g_budget, bytes);
}

void fst_collect_result(std::int16_t* path_end) {
  // A cascade starts a search per network, each with keep-searching on:
  // once the budget is spent, every later result ends its search at once.
  if (g_exceeded) {
    set_keep_searching(false);
    return;
  }
  auto n = static_cast<int>(path_end - path_buffer());
  int limit = kResultBytesPerLabel * n;
  if (g_text.size() < static_cast<std::size_t>(limit) + 1) g_text.resize(limit + 1);
  int length = path_to_text(path_buffer(), n, g_text.data(), limit, g_text_side);
  if (length == limit) length = static_cast<int>(std::strlen(g_text.data()));
  // A path of many epsilon outputs makes little text but costs the time of
  // reading its labels.
  const std::int64_t budget = g_budget;
  const std::int64_t size = std::max(length, n);
  const std::int64_t excess = std::max<std::int64_t>(0, size - kFstShortResult);
  if (excess > budget / 4 - g_long_excess || size + kResultWorkBytes > 32 * budget - g_work) {
    exceed_budget();
    return;
  }
  g_long_excess += excess;
  g_work += size + kResultWorkBytes;
  count_result();
  if (g_sink == nullptr) return;
  std::size_t kept = g_sink(g_sink_context, g_text.data(), static_cast<std::size_t>(length));
  // What the sink kept is known only now: the analysis that passes the
  // budget is the last.
  if (static_cast<std::int64_t>(kept) > budget - g_kept) {
    exceed_budget();
    return;
  }
  g_kept += static_cast<std::int64_t>(kept);
}

int fst_apply_each(FstAnalyser* analyser, const char* word, FstDirection direction,
                   FstResultSink sink, void* context) {
  if (analyser == nullptr || word == nullptr || sink == nullptr) return 0;
  std::lock_guard<std::mutex> hold(g_runtime_lock);
  // Up and cascade report upper symbols; down reports lower ones.
  LookupScope scope(sink, context, direction == kFstDown ? 1 : 0);
  try {
    if (direction == kFstDown) {
      return apply_down(parse_word_upper(analyser, word), analyser, fst_collect_result);
    }
    if (direction == kFstCascade) {
      return apply_cascade(PARSE_WORD(analyser, word), analyser, fst_collect_result);
    }
    return apply_up(PARSE_WORD(analyser, word), analyser, fst_collect_result);
  } catch (const FatalError& e) {
    return lookup_result_of(e.kind());
  } catch (const std::bad_alloc&) {
    return kFstLookupOutOfMemory;
  } catch (...) {
    return kFstLookupFailed;
  }
}

int fst_apply(FstAnalyser* analyser, std::vector<std::string>* results, const char* word,
              FstDirection direction) {
  if (results == nullptr) return 0;
  std::size_t before = results->size();
  int found = fst_apply_each(analyser, word, direction, append_to_list, results);
  if (found < 0) {
    // A search cut short by a failure may have missed any of the analyses
    // still to come, so what it found is no answer; shrinking allocates
    // nothing.
    results->resize(before);
  }
  return found;
}

int fst_lookup(FstAnalyser* analyser, std::vector<std::string>* results, const char* word) {
  return fst_apply(analyser, results, word, kFstUp);
}

}  // namespace fst
