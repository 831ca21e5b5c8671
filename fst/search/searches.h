// What the standard, compact and cascade searches share: the process-wide
// search state (callback, switches, counters, the path buffer), the checks
// every search makes when it enters a state, and the searches that
// apply_network (fst/search/lookup.h) dispatches to besides the standard
// one. Tools set the switches and the facade's callback reads the path
// buffer through the functions below; only the searches touch LookupState.
//
// The checks end a lookup the same way in every search and with the same
// message: when a callback has switched keep-searching off, when a path
// reaches kPathLimit labels ("*** Recursion exceeds limit"), and when the
// lookup has entered step_limit states ("*** Search exceeds limit"), which
// bounds the time a damaged or hostile network can take. Results already
// delivered stay delivered.
//
// Thread-safety: none; all search state is process-wide. Callers hold the
// runtime lock from splitting the word to the last callback.
#ifndef VORUREZE_FST_SEARCH_SEARCHES_H_
#define VORUREZE_FST_SEARCH_SEARCHES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/model/labels.h"
#include "fst/model/network.h"

namespace fst {

struct FstAnalyser;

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

struct LookupState {
  int side = kMatchLower;             // kMatchUpper or kMatchLower
  const LabelId* input_of = nullptr;  // lower_of (side 1) or upper_of (side 0)
  const LabelId* upper_of = nullptr;
  ResultCallback callback = nullptr;
  int result_count = 0;
  bool keep_searching = true;
  bool found = false;
  bool all_paths = false;                 // off unless a tool asks
  bool repetition = true;                 // on unless a tool asks
  LabelId wildcard = kNoLabel;            // the id of "&", kNoLabel before init_lookup
  long steps = 0;                         // entered states in this lookup
  long step_limit = kSearchStepLimit;     // kSearchStepLimit unless changed
  const FstAnalyser* analyser = nullptr;  // whose blocking symbols apply
  const Network* last_prepared = nullptr;
};
LookupState& lookup_state();

// Interns "&"; part of the facade's start-up. Safe to repeat.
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

// Forgets the analyser and its main network if the search holds on to
// them, so that an analyser or network made later at the same address is
// prepared again. free_analyser calls it: the search sees networks only
// through analysers.
void forget_analyser(const FstAnalyser* analyser, const Network* main_net);

// False, with the lookup ended (and the reason printed on the error stream
// when it is a limit), when a call at path position `ppos` may not go on.
// `s` is lookup_state(), which the searches hold on to.
inline bool search_may_enter(LookupState& s, std::int32_t ppos) {
  if (!s.keep_searching) return false;
  if (ppos >= kPathLimit) {
    stream_print(stderr, "\n*** Recursion exceeds limit (%d). Aborting...\n", kPathLimit);
    s.keep_searching = false;
    return false;
  }
  if (++s.steps > s.step_limit) {
    stream_print(stderr, "\n*** Search exceeds limit (%ld steps). Aborting...\n", s.step_limit);
    s.keep_searching = false;
    return false;
  }
  return true;
}

inline bool search_may_enter(std::int32_t ppos) { return search_may_enter(lookup_state(), ppos); }

// The frames of a search's explicit stack, grown to what a lookup of
// `tokens` can need, and returned as a raw pointer: a search touches the top
// frame at every step, and a vector's push_back and back() cost more there
// than the step itself. Token positions never pass the token count, path
// positions never pass kPathLimit, and every nested call advances one or
// the other; slot 0 lies below the first call.
template <typename Frame>
Frame* reserve_frames(std::vector<Frame>* frames, const LabelId* tokens) {
  std::size_t n = 0;
  while (tokens[n] != kNoLabel) ++n;
  const std::size_t need = kPathLimit + n + 5;
  if (frames->size() < need) frames->resize(need);
  return frames->data();
}

// Whether a "*" after the first token can make tokens vanish (with
// repetition on): then a state that reads no more input may still end a
// path, and no state can be skipped as a dead end.
bool may_repeat(const LabelId* tokens, bool repetition);

// The searches' step functions are forced inline: the search object then
// lives in registers.
#define VZ_SEARCH_STEP [[gnu::always_inline]] inline

// Sets up the compact decoding of a compacted network: the part of
// INITIALIZE_FOR_LOOKUP (fst/search/lookup.h) for such networks, which
// reports in its name.
void prepare_compact_decoding(Network* net);
inline constexpr char kInitializeForLookup[] = "INITIALIZE_FOR_LOOKUP";

// Searches a compacted main network from its start
// (fst/search/compact_search.cpp).
void compact_search(LabelId* tokens, Network* net);

// Searches `main` with the vectorized network `lower` beneath it
// (fst/search/cascade_search.cpp).
void cascade_search(LabelId* tokens, Network* main, Network* lower);

}  // namespace fst

#endif  // VORUREZE_FST_SEARCH_SEARCHES_H_
