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

// The result callback of fst_lookup: turns the path in the path buffer up
// to `path_end` into text (at most 5 * n - 1 bytes for n labels) and appends
// it to the current result list. Only for the lookup's own use, under the
// lock.
void fst_collect_result(std::int16_t* path_end);

}  // namespace fst

#endif  // VORUREZE_FST_FACADE_H_
