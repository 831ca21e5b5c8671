// Applying an analyser to a split word: a depth-first search over the main
// network (alone, or with a cascade network beneath it) that reports every
// complete path through a callback, in the order the search finds it.
//
// The search order is part of the contract: each state's arcs are tried in
// list order, depth first. A result is the run of labels from path_buffer()
// to the pointer the callback receives; the callback turns it into text
// (path_to_text) and counts it (count_result). A callback may end the
// search early with set_keep_searching(false).
//
// Input conventions: a token followed by "*" stands for zero or more
// occurrences of it (unless set_repetition(false)); the token "&" matches
// any one symbol that is not a blocking symbol of the analyser.
//
// Every search ends a lookup at kPathLimit labels on a path or
// kSearchStepLimit states entered. Those limits, the switches, the path
// buffer and the callback type are what the searches share
// (fst/search/searches.h, included here).
//
// Memory: the path buffer, the search stack and the side tables are the
// runtime's and are reused; a search allocates nothing unless an input is
// longer than every one before it. The standard search walks the analyser's
// lookup index (fst/search/lookup_index.h), not the network's cells.
//
// Thread-safety: none; all search state is process-wide. Callers hold the
// runtime lock from splitting the word to the last callback.
#ifndef VORUREZE_FST_SEARCH_LOOKUP_H_
#define VORUREZE_FST_SEARCH_LOOKUP_H_

#include <cstdint>

#include "fst/model/labels.h"
#include "fst/model/network.h"
#include "fst/search/searches.h"

namespace fst {

struct FstAnalyser;

// Prepares `net` for lookup unless it was the last network prepared; a
// `lower` network without a range map is the fatal error "Transducer
// without uprange map." (checked on every call).
void INITIALIZE_FOR_LOOKUP(Network* net, Network* lower);

// Searches the analyser's main network (with `lower` beneath it when not
// null) matching the tokens on `side`; returns the result count. With a
// null callback nothing is searched. REQUIRES: tokens end with kNoLabel.
int apply_network(LabelId* tokens, const FstAnalyser* analyser, Network* lower, int side,
                  ResultCallback callback);
// Side 1 without a cascade: the analysing direction.
int apply_up(LabelId* tokens, const FstAnalyser* analyser, ResultCallback callback);
// Side 0: generating.
int apply_down(LabelId* tokens, const FstAnalyser* analyser, ResultCallback callback);
// Side 1 through each cascade network in turn, up to the first that gives
// results; returns their count (0 without a cascade).
int apply_cascade(LabelId* tokens, const FstAnalyser* analyser, ResultCallback callback);

// Writes the symbols of the `n` labels of `path` on `side` (0 upper,
// 1 lower) as bytes into `buffer`, skipping epsilon, and ends the text with
// a zero byte. A name that would bring the length to `limit` or more ends
// the text before it; the return value is then `limit`, else the length.
// REQUIRES: `buffer` holds limit + 1 bytes (at least 1).
int path_to_text(const LabelId* path, int n, char* buffer, int limit, int side);

// Releases the search stack (tests and tools that tear the runtime down).
void free_lookup_buffers();

}  // namespace fst

#endif  // VORUREZE_FST_SEARCH_LOOKUP_H_
