// Range maps: for one side of a network, the labels grouped by their symbol
// on that side, so that the cascade search finds every label of the lower
// network that reads a given token without scanning the label list.
//
// Ownership: the map is stored in the network (uprange_map for side 1,
// downrange_map for side 0) and freed with it; entries and their id arrays
// are allocated with std::malloc.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_SEARCH_RANGE_MAP_H_
#define VORUREZE_FST_SEARCH_RANGE_MAP_H_

#include "fst/model/network.h"

namespace fst {

// Builds the map of `side` (1: by lower symbol, 0: by upper symbol) with
// one entry per id up to the network's largest label or symbol id, stores
// it (replacing and freeing an earlier one) and sets range_size. Entry s
// lists, in label-list order, the labels whose symbol on the side is s; the
// OTHER entry is never empty (it holds OTHER itself when no label reads
// it). Fatal errors: "Out of memory" in COLLECT_ATOMS, GET_RANGE_MAP or
// SET_RANGE.
RangeEntry* GET_RANGE_MAP(Network* net, int side);

}  // namespace fst

#endif  // VORUREZE_FST_SEARCH_RANGE_MAP_H_
