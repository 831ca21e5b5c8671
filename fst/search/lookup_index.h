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
// Layout: 16-bit units. A state at position p is a 32-bit word (units p
// and p + 1, native byte order) holding its arc count and flags (kIndex*
// below), then per arc, in the network's arc order, three units: the label
// and the 32-bit position of the destination. Only states reachable from
// the start are entered. For the whole Spanish lexicon (3.9 M states,
// 4.7 M arcs) that is 44 MB, where cells take 270 MB.
//
// Two builders make it: make_lookup_index from a network's cells, and
// IndexLayout (fst/search/index_layout.h) straight from a file's arc code, which
// spares a lone network its cells altogether.
//
// Ownership: the analyser that holds the index frees it with
// free_lookup_index. It does not refer to the network once made.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_SEARCH_LOOKUP_INDEX_H_
#define VORUREZE_FST_SEARCH_LOOKUP_INDEX_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fst/model/network.h"
#include "platform/large_memory.h"

namespace fst {

constexpr std::uint32_t kIndexFinal = 1u << 31;
constexpr std::uint32_t kIndexReadsLower = 1u << 30;  // input matched on lower symbols can go on
constexpr std::uint32_t kIndexReadsUpper = 1u << 29;  // ... on upper symbols
constexpr std::uint32_t kIndexArcCount = (1u << 29) - 1;

struct LookupIndex {
  std::uint16_t* units = nullptr;  // platform::AllocateLarge, owned
  std::size_t size = 0;            // units in use
  std::size_t capacity = 0;        // units allocated
  std::uint32_t start = 0;
  std::uint32_t state_count = 0;

  LookupIndex() = default;
  LookupIndex(const LookupIndex&) = delete;
  LookupIndex& operator=(const LookupIndex&) = delete;
  ~LookupIndex() { platform::FreeLarge(units, capacity * sizeof(std::uint16_t)); }
};

// Units of a state with `arcs` arcs.
constexpr std::uint64_t kIndexStateUnits = 2;
constexpr std::uint64_t kIndexArcUnits = 3;

inline std::uint32_t index_word(const std::uint16_t* units, std::uint32_t at) {
  std::uint32_t w;
  std::memcpy(&w, units + at, sizeof w);
  return w;
}
inline void set_index_word(std::uint16_t* units, std::uint32_t at, std::uint32_t w) {
  std::memcpy(units + at, &w, sizeof w);
}

// The index of the network from its start state; null when it has none or
// is compacted. The states' `client` words are used while it works and put
// back. Fatal errors in make_lookup_index: "Out of memory", a network too
// large for 32-bit positions, an arc without a destination or with a label
// that is none.
LookupIndex* make_lookup_index(Network* net);
inline constexpr char kMakeLookupIndex[] = "make_lookup_index";
void free_lookup_index(LookupIndex* index);

// The fields of the state at position `state` of an index's units, and of
// its arc i. They take the units rather than the index so that a search
// keeps the one pointer in a register.
inline std::uint32_t index_state_word(const std::uint16_t* units, std::uint32_t state) {
  return index_word(units, state);
}
inline std::uint32_t index_arc_count(const std::uint16_t* units, std::uint32_t state) {
  return index_state_word(units, state) & kIndexArcCount;
}
// Arc i's label unit, in 32-bit arithmetic as the positions are.
inline std::uint32_t index_arc_at(std::uint32_t state, std::uint32_t i) {
  return state + static_cast<std::uint32_t>(kIndexStateUnits) +
         static_cast<std::uint32_t>(kIndexArcUnits) * i;
}
inline LabelId index_arc_label(const std::uint16_t* units, std::uint32_t state, std::uint32_t i) {
  return static_cast<LabelId>(units[index_arc_at(state, i)]);
}
inline std::uint32_t index_arc_dest(const std::uint16_t* units, std::uint32_t state,
                                    std::uint32_t i) {
  return index_word(units, index_arc_at(state, i) + 1);
}

}  // namespace fst

#endif  // VORUREZE_FST_SEARCH_LOOKUP_INDEX_H_
