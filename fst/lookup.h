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
// Limits, both reported on the error stream and ending the lookup with the
// results already delivered:
// - a path of kPathLimit labels ("*** Recursion exceeds limit");
// - kSearchStepLimit search steps in one lookup ("*** Search exceeds
//   limit"), which bounds the time a damaged or hostile network can take.
//
// Memory: the path buffer, the search stack and the side tables are the
// runtime's and are reused; a search allocates nothing unless an input is
// longer than every one before it. The standard search walks the analyser's
// lookup index (fst/lookup_index.h), not the network's cells.
//
// Thread-safety: none; all search state is process-wide. Callers hold the
// runtime lock from splitting the word to the last callback.
#ifndef VORUREZE_FST_LOOKUP_H_
#define VORUREZE_FST_LOOKUP_H_

#include <cstdint>

#include "fst/analyser.h"
#include "fst/labels.h"
#include "fst/network.h"

namespace fst {

// Labels on one path. A longer path ends the lookup.
constexpr int kPathLimit = 10000;
// Search steps (states entered) in one lookup. A lookup of a real word in a
// lexicon of a million forms enters a few hundred states, and one of "&&&"
// (every three-symbol prefix) a few hundred thousand; 2^24 steps take well
// under a second, while an unlimited search of a network with epsilon
// diamonds grows as 2^depth.
constexpr long kSearchStepLimit = 1L << 24;
// Changes the step limit (tests use small ones); returns the previous one.
long set_search_step_limit(long steps);

// Called once per result with the end of the path in the path buffer.
using ResultCallback = void (*)(LabelId* path_end);

// Matching sides of apply_network.
constexpr int kMatchUpper = 0;  // input matched against upper symbols (apply_down)
constexpr int kMatchLower = 1;  // against lower symbols (apply_up, analysing)

// Process-wide search state, shared with the compact and cascade searches.
struct LookupState {
  int side;                 // kMatchUpper or kMatchLower
  const LabelId* input_of;  // lower_of (side 1) or upper_of (side 0)
  const LabelId* upper_of;
  ResultCallback callback;
  int result_count;
  bool keep_searching;
  bool found;
  bool all_paths;               // off unless a tool asks
  bool repetition;              // on unless a tool asks
  LabelId wildcard;             // the id of "&", kNoLabel before init_lookup
  long steps;                   // entered states in this lookup
  long step_limit;              // kSearchStepLimit unless changed
  const FstAnalyser* analyser;  // whose blocking symbols apply
  const Network* last_prepared;
};
LookupState& lookup_state();

// Interns "&" and installs the hook that forgets a freed network; part of
// the facade's start-up. Safe to repeat.
void init_lookup();
LabelId wildcard_label();

// The path buffer (kPathLimit labels).
LabelId* path_buffer();

void count_result();
int result_count();
// Each returns the previous value.
bool set_keep_searching(bool on);
bool set_all_paths(bool on);
bool set_repetition(bool on);

// Prepares `net` for lookup unless it was the last network prepared; a
// `lower` network without a range map is the fatal error "Transducer
// without uprange map." (checked on every call).
void INITIALIZE_FOR_LOOKUP(Network* net, Network* lower);
// Forgets `net` if it is the last one prepared (a network made later at
// the same address must be prepared again).
void lookup_network_freed(const Network* net);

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

// Whether `id` blocks the wildcard in the current search.
inline bool search_blocks(int id) {
  const FstAnalyser* a = lookup_state().analyser;
  return a != nullptr && analyser_blocks(a, id);
}

// Releases the search stack (tests and tools that tear the runtime down).
void free_lookup_buffers();

}  // namespace fst

#endif  // VORUREZE_FST_LOOKUP_H_
