// Network vectors: the networks read from one file, in file order.
//
// Ownership: the vector owns its array, not the networks; free_nv frees the
// array and the record only. Both are allocated with std::malloc.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_MODEL_NETWORK_VECTOR_H_
#define VORUREZE_FST_MODEL_NETWORK_VECTOR_H_

#include <cstdint>

#include "fst/model/network.h"

namespace fst {

struct NetworkVector {
  std::int32_t count;
  Network** nets;  // `count` entries, null until filled; null when count is 0
};

// A vector of n empty entries (none for n <= 0). "Out of memory" in MAKE_NV.
NetworkVector* MAKE_NV(int n);

// The network at `pos`; outside 0..count-1 prints "*** No net at position
// POS" on the error stream and returns null.
Network* nv_get(const NetworkVector* nv, int pos);

// Removes and returns the network at `pos`, moving the later ones down by
// one. Outside 0..count-1 is the fatal error "POS out of range" (code pos).
Network* nv_extract(NetworkVector* nv, int pos);

// Frees the array and the vector, not the networks. Null does nothing.
void free_nv(NetworkVector* nv);

}  // namespace fst

#endif  // VORUREZE_FST_MODEL_NETWORK_VECTOR_H_
