// The searches that apply_network dispatches to besides the standard one:
// over compacted networks (states and arcs in the compact byte encoding)
// and over a main network with a vectorized cascade network beneath it.
// They share the search state of fst/lookup.h.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_SEARCH_HOOKS_H_
#define VORUREZE_FST_SEARCH_HOOKS_H_

#include "fst/labels.h"
#include "fst/network.h"

namespace fst {

// Sets up the compact decoding of a compacted network (INITIALIZE_FOR_LOOKUP).
void prepare_compact_decoding(Network* net);

// Searches a compacted main network from its start.
void compact_search(LabelId* tokens, Network* net);

// Searches `main` with the vectorized network `lower` beneath it.
void cascade_search(LabelId* tokens, Network* main, Network* lower);

}  // namespace fst

#endif  // VORUREZE_FST_SEARCH_HOOKS_H_
