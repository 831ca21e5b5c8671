// Tests: tests/fst/facade_test.cpp
#include "fst/facade.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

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

// Valid only under the lock, during a lookup.
std::vector<std::string>* g_results = nullptr;
int g_text_side = 0;
std::vector<char> g_text;  // reused for every result

// The runtime's start-up. Both steps do nothing when done already, so a
// load repeats them cheaply and finds the runtime whole even when a test or
// tool tore it down since fst_initialize. REQUIRES: the lock.
void start_runtime() {
  init_runtime();
  init_lookup();
}

// Whether a fatal error of the runtime means memory could not be had: the
// general allocator failed, or a pool could not get another block.
bool is_memory_failure(const FatalError& e) {
  return e.message() == "Out of memory" || e.message() == "Not enough memory";
}

// Restores the facade's state however a lookup ends.
class LookupScope {
 public:
  LookupScope(std::vector<std::string>* results, int side) {
    g_results = results;
    g_text_side = side;
    set_keep_searching(true);
  }
  LookupScope(const LookupScope&) = delete;
  LookupScope& operator=(const LookupScope&) = delete;
  ~LookupScope() { g_results = nullptr; }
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

void fst_collect_result(std::int16_t* path_end) {
  count_result();
  auto n = static_cast<int>(path_end - path_buffer());
  int limit = kResultBytesPerLabel * n;
  if (g_text.size() < static_cast<std::size_t>(limit) + 1) g_text.resize(limit + 1);
  int length = path_to_text(path_buffer(), n, g_text.data(), limit, g_text_side);
  if (length == limit) length = static_cast<int>(std::strlen(g_text.data()));
  if (g_results != nullptr)
    g_results->emplace_back(g_text.data(), static_cast<std::size_t>(length));
}

int fst_apply(FstAnalyser* analyser, std::vector<std::string>* results, const char* word,
              FstDirection direction) {
  if (analyser == nullptr || results == nullptr || word == nullptr) return 0;
  std::size_t before = results->size();
  std::lock_guard<std::mutex> hold(g_runtime_lock);
  // Up and cascade report upper symbols; down reports lower ones.
  LookupScope scope(results, direction == kFstDown ? 1 : 0);
  int failure = 0;
  try {
    if (direction == kFstDown) {
      apply_down(parse_word_upper(analyser, word), analyser, fst_collect_result);
    } else if (direction == kFstCascade) {
      apply_cascade(PARSE_WORD(analyser, word), analyser, fst_collect_result);
    } else {
      apply_up(PARSE_WORD(analyser, word), analyser, fst_collect_result);
    }
  } catch (const FatalError& e) {
    failure = is_memory_failure(e) ? kFstLookupOutOfMemory : kFstLookupFailed;
  } catch (const std::bad_alloc&) {
    failure = kFstLookupOutOfMemory;
  } catch (...) {
    failure = kFstLookupFailed;
  }
  if (failure != 0) {
    // A search cut short by a failure may have missed any of the analyses
    // still to come, so what it found is no answer; shrinking allocates
    // nothing.
    results->resize(before);
    return failure;
  }
  return static_cast<int>(results->size() - before);
}

int fst_lookup(FstAnalyser* analyser, std::vector<std::string>* results, const char* word) {
  return fst_apply(analyser, results, word, kFstUp);
}

}  // namespace fst
