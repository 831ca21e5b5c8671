// The analyser facade: the only way into the finite-state runtime.
//
// The runtime keeps its state in process-wide variables, so every call that
// touches it (start-up, load, free, lookup) runs under one process-wide lock
// (made once, never destroyed). A caller owns each FstAnalyser from a
// successful fst_load until it passes it to fst_free; analysers loaded at
// the same time are independent (freeing one leaves the others whole).
// Results are appended to a list the caller owns.
//
// Nothing here throws: a fatal error of the runtime while loading makes the
// load fail (code 3, the file closed, everything built released); any
// failure while looking up makes the lookup fail, with nothing of it
// appended.
#ifndef VORUREZE_FST_FACADE_H_
#define VORUREZE_FST_FACADE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fst {

struct FstAnalyser;

// Result codes of fst_load.
enum FstLoadResult : int {
  kFstLoaded = 0,
  kFstNotInitialized = 1,
  kFstCannotOpen = 2,
  kFstNoNetwork = 3,
  kFstNoSignature = 4,
};

// A short English text for a result code of fst_load.
const char* fst_load_result_text(int code);

// Starts the runtime once per process; 0 (and 1 only when the start-up
// itself failed for want of memory, after which a later call tries again).
int fst_initialize();

// Whether the open stream carries the copyright signature at the first byte
// at or after offset 10 that equals the signature's first character. On
// success the stream stands at offset 0 again.
bool fst_has_signature(std::FILE* stream);

// Loads the transducer file at `path` (narrow, the file system's encoding).
// `*analyser` is set to null first and to the new analyser only on code 0.
int fst_load(FstAnalyser** analyser, const char* path);

// Test hook: called by fst_load with the path between the signature check
// and the read, so that a test can change the file there; null, the
// default, for none. Returns the previous hook.
using FstLoadHook = void (*)(const char* path);
FstLoadHook fst_set_after_signature_hook(FstLoadHook hook);

// Releases an analyser (null does nothing); always 0.
int fst_free(FstAnalyser* analyser);

// Releases the runtime's process-wide memory (labels, heaps, buffers) when
// no analyser is loaded, and returns the runtime to uninitialised; does
// nothing otherwise. The module calls it when it is unloaded, so a host that
// loads and unloads the module again and again leaks nothing.
void fst_shutdown();

// What fst_lookup and fst_apply return when the lookup failed.
constexpr int kFstLookupFailed = -1;       // a runtime error
constexpr int kFstLookupOutOfMemory = -2;  // memory or a pool block could not be had

// Appends one string per analysis of `word` to `*results`, in the order the
// search finds them (the same text may come more than once); returns how
// many were appended, or one of the failure codes above with nothing
// appended. A null analyser or word appends nothing.
int fst_lookup(FstAnalyser* analyser, std::vector<std::string>* results, const char* word);

// What fst_apply does with the word.
enum FstDirection : int {
  kFstUp = 0,       // as fst_lookup: match lower symbols, report upper ones
  kFstDown = 1,     // match upper symbols (split with the output trie), report lower ones
  kFstCascade = 2,  // as kFstUp, through the cascade networks
};

// fst_lookup in the given direction, for tools.
int fst_apply(FstAnalyser* analyser, std::vector<std::string>* results, const char* word,
              FstDirection direction);

// Receives one analysis (`length` bytes, not zero-terminated) as the search
// finds it; `context` is the caller's. Returns how many bytes the caller
// keeps because of it (0 for one it passes on or already had), which the
// lookup's budget counts. It runs under the runtime lock, so it must not
// call the facade. It may throw: the lookup then fails.
using FstResultSink = std::size_t (*)(void* context, const char* text, std::size_t length);

// fst_apply handing each analysis to `sink` as it is found instead of
// collecting them, so that a caller can pass them on without holding them
// all. Returns the number handed over, or a failure code; after a failure
// the analyses handed over before it are no answer and the caller drops
// them. A null analyser, word or sink hands over nothing.
int fst_apply_each(FstAnalyser* analyser, const char* word, FstDirection direction,
                   FstResultSink sink, void* context);

// The budget of one lookup, which bounds its memory and time whatever the
// network. With `size` the larger of an analysis's length and its path's
// labels, a search ends when
//   - its sink keeps more than the budget (fst_apply keeps each analysis:
//     its bytes and a string's record);
//   - the analyses longer than kFstShortResult have had a quarter of the
//     budget in the bytes beyond it: an epsilon-input cycle delivers an
//     analysis at every turn, each longer, 50 MB and more before the depth
//     limit;
//   - the analyses have had 32 budgets of size (and 16 bytes each): time
//     whatever the network, about a second.
// It then says "*** Results exceed limit (N bytes). Aborting..." (N the
// budget) once on the error stream, and the lookup succeeds with the
// analyses delivered. Real lexicons stay far within it: their analyses are
// at most 112 bytes long; "&*" makes 191,101 analyses (7.9 MB) of the
// whole Spanish lexicon (a million pairs), and all its 26,065 lemmas would
// cost the service's key set about 2.5 MB.
constexpr long kFstLookupBudget = 4L << 20;
constexpr long kFstShortResult = 256;
// Changes the budget (tests use small ones); returns the previous one.
long fst_set_lookup_budget(long bytes);

// The result callback of fst_lookup: turns the path in the path buffer up
// to `path_end` into text (at most 5 * n - 1 bytes for n labels), charges it
// to the lookup's budget and hands it to the current sink. Only for the
// lookup's own use, under the lock.
void fst_collect_result(std::int16_t* path_end);

}  // namespace fst

#endif  // VORUREZE_FST_FACADE_H_
