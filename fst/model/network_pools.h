// Pool sets: the three heaps ("States", "Arcs", "Arc vectors") that the
// states, arcs and arc vectors of a group of networks are cut from. Each
// loaded analyser owns one set, so that dropping one analyser's states at
// once (reset_network_pools) never touches another's.
//
// A network records the set that was current when MAKE_NETWORK made it and
// takes its states, arcs and arc vectors from that set. A loader makes a set,
// makes it current while it reads, and puts the previous one back. The
// default set, made by init_runtime, is current otherwise.
//
// Ownership: whoever makes a set frees it with free_network_pools, after
// every network built on it is freed. The default set lives until
// release_runtime.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_MODEL_NETWORK_POOLS_H_
#define VORUREZE_FST_MODEL_NETWORK_POOLS_H_

#include "fst/base/heap.h"

namespace fst {

struct NetworkPools {
  Heap* states;
  Heap* arcs;
  Heap* arc_vectors;
};

// A new set of three empty heaps (one block each).
NetworkPools* make_network_pools();

// The set new networks take their cells from.
NetworkPools* current_network_pools();
// Makes `pools` (null: the default set) current; returns the previous set.
NetworkPools* set_current_network_pools(NetworkPools* pools);
NetworkPools* default_network_pools();

// Drops every cell of the set at once; the blocks are kept for reuse.
void reset_network_pools(NetworkPools* pools);

// Frees the three heaps and the record. Freeing the current set makes the
// default set current; the default set itself is freed only by
// release_runtime. Null does nothing.
void free_network_pools(NetworkPools* pools);

// Makes and releases the default set (parts of init_runtime and
// release_runtime).
void init_default_network_pools();
void free_default_network_pools();

}  // namespace fst

#endif  // VORUREZE_FST_MODEL_NETWORK_POOLS_H_
