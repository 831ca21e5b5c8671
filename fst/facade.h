// The analyser facade: the only way into the finite-state runtime.
//
// The runtime keeps its state in process-wide variables, so every call that
// touches it runs under one process-wide lock (made once, never destroyed).
// A caller owns each FstAnalyser from a successful fst_load until it passes
// it to fst_free. Results are appended to a list the caller owns.
#ifndef VORUREZE_FST_FACADE_H_
#define VORUREZE_FST_FACADE_H_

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

// Starts the runtime once per process; always 0.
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

// Appends one string per analysis of `word` to `*results`; returns how many
// were appended.
int fst_lookup(FstAnalyser* analyser, std::vector<std::string>* results, const char* word);

}  // namespace fst

#endif  // VORUREZE_FST_FACADE_H_
