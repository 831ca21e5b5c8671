// The lookup index: an analyser's main network laid out for the standard
// search. The network model keeps every state and arc as a separate cell
// linked by pointers; a lookup in a lexicon of a million states then waits
// on memory at nearly every state it enters. The index packs each state and
// its arcs into a few consecutive 32-bit words, with the states in
// depth-first order from the start, so that a path through the network is
// mostly a forward walk through one array.
//
// It also records which states can still read input (on either side): with
// input left to read, the search skips an epsilon arc into a state that
// cannot, instead of walking every path below it (in a lexicon, the analysis
// tails of every shorter word the input begins with). No result and no
// order of results changes.
//
// Layout: a state at position p is words[p] = its arc count and flags
// (kIndex* below), then per arc, in the network's arc order, the label (low
// 16 bits) and the position of the destination. Only states reachable from
// the start are entered.
//
// Ownership: the analyser that holds the index frees it with
// free_lookup_index. It does not refer to the network once made.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_SEARCH_LOOKUP_INDEX_H_
#define VORUREZE_FST_SEARCH_LOOKUP_INDEX_H_

#include <cstdint>
#include <vector>

#include "fst/model/network.h"

namespace fst {

constexpr std::uint32_t kIndexFinal = 1u << 31;
constexpr std::uint32_t kIndexReadsLower = 1u << 30;  // input matched on lower symbols can go on
constexpr std::uint32_t kIndexReadsUpper = 1u << 29;  // ... on upper symbols
constexpr std::uint32_t kIndexArcCount = (1u << 29) - 1;

struct LookupIndex {
  std::vector<std::uint32_t> words;
  std::uint32_t start;
  std::uint32_t state_count;
};

// The index of the network from its start state; null when it has none or
// is compacted. The states' `client` words are used while it works and put
// back. Fatal errors in make_lookup_index: "Out of memory", a network too
// large for 32-bit positions, an arc without a destination or with a label
// that is none.
LookupIndex* make_lookup_index(Network* net);
void free_lookup_index(LookupIndex* index);

inline std::uint32_t index_arc_count(const LookupIndex* x, std::uint32_t state) {
  return x->words[state] & kIndexArcCount;
}
inline LabelId index_arc_label(const LookupIndex* x, std::uint32_t state, std::uint32_t i) {
  return static_cast<LabelId>(x->words[state + 1 + 2 * i]);
}
inline std::uint32_t index_arc_dest(const LookupIndex* x, std::uint32_t state, std::uint32_t i) {
  return x->words[state + 2 + 2 * i];
}

}  // namespace fst

#endif  // VORUREZE_FST_SEARCH_LOOKUP_INDEX_H_
