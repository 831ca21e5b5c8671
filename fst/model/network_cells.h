// The cells a standard network is made of: states, arcs and the arc vectors
// of vectorized states (fst/model/network.h holds the network record and
// how cells are made and linked). Pool sets (fst/model/network_pools.h) cut
// them from their heaps.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_MODEL_NETWORK_CELLS_H_
#define VORUREZE_FST_MODEL_NETWORK_CELLS_H_

#include <cstdint>

#include "fst/model/labels.h"

namespace fst {

struct Alphabet;
struct Arc;
struct ArcVector;

// State flags; bits 4 to 11 are the search's visit counter.
constexpr std::uint16_t kStateAllocated = 0x0001;
constexpr std::uint16_t kStateFinal = 0x0002;
constexpr std::uint16_t kStateDeterministic = 0x0004;  // no epsilon arc, no label twice
constexpr std::uint16_t kStateVectorized = 0x0008;     // arcs are held in `vector`
constexpr int kStateVisitShift = 4;
constexpr std::uint16_t kStateVisitMask = 0x0FF0;

struct State {
  std::uint16_t flags;
  std::int32_t client;  // free for the state's user; 0 when made
  Arc* arcs;            // null once vectorized
  // The last arc of `arcs`, so that appending is constant time. Code that
  // replaces `arcs` sets this to the new list's last arc or to null.
  Arc* last_arc;
  ArcVector* vector;  // when kStateVectorized
  State* next;        // the network's state list
};

struct Arc {
  std::uint16_t flags;
  LabelId label;
  State* dest;
  Arc* next;  // the next arc of the same state
};

// A vectorized state's arcs.
struct ArcVector {
  State** targets;             // indexed by label id; null where no arc
  std::int32_t size;           // entries of `targets`
  Alphabet* labels;            // label list of the labels present, ascending
  Alphabet* epsilon_labels;    // those of them whose lower side is epsilon
  ArcVector* next_in_network;  // all arc vectors of one network
};

}  // namespace fst

#endif  // VORUREZE_FST_MODEL_NETWORK_CELLS_H_
