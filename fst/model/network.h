// Networks: the in-memory form of a finite-state network, with its states,
// arcs, arc vectors, label and sigma alphabets and properties.
//
// A standard network keeps a list of states, each with a list of arcs (or,
// once vectorized, an arc vector indexed by label id). A compacted network
// (kNetCompacted) keeps its states and arcs instead in one byte block, the
// arc block, that the compact search decodes; a network table (kNetHasTable)
// can stand in place of that. The cells themselves (State, Arc, ArcVector)
// are declared in fst/model/network_cells.h.
//
// Ownership:
// - Network records are cells of the process-wide "Networks" heap.
// - States, arcs and arc vectors are cells of the network's pool set (see
//   fst/model/network_pools.h); they are dropped wholesale by a reset of that set
//   or returned one by one by free_network.
// - A network owns its alphabets, properties (names and values), arc-target
//   heap, tries, range maps, arc block and network table; free_network_record
//   releases them all and leaves only states, arcs and arc vectors to their
//   pools.
// - Property names are fat strings allocated with std::malloc, or permanent
//   strings (keywords, label names; see is_permanent_string), which are never
//   freed. Values are released through the function given with them.
// - Range maps and their id arrays are allocated with std::malloc.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_MODEL_NETWORK_H_
#define VORUREZE_FST_MODEL_NETWORK_H_

#include <cstdint>

#include "fst/base/fat_string.h"
#include "fst/base/heap.h"
#include "fst/model/alphabet.h"
#include "fst/model/labels.h"
#include "fst/model/network_cells.h"
#include "fst/model/network_pools.h"

namespace fst {

struct ParseTable;    // symbol trie, fst/model/parse_table.h
struct CompactTable;  // network table, fst/model/compact_table.h

// Network flags.
constexpr std::uint16_t kNetCompacted = 0x8000;     // states and arcs live in the arc block
constexpr std::uint16_t kNetHasTable = 0x4000;      // a network table is attached
constexpr std::uint16_t kNetStartFinal = 0x2000;    // the start state is final
constexpr std::uint16_t kNetFlag1000 = 0x1000;      // carried from the file, no use here
constexpr std::uint16_t kNetVectorized = 0x0400;    // states may hold arc vectors
constexpr std::uint16_t kNetStateHeaders = 0x0200;  // compact states carry a header
constexpr std::uint16_t kNetPairSigma = 0x0080;     // made in pair-sigma mode
constexpr std::uint16_t kNetNoSelfLoops = 0x0040;   // cleared by an arc back to its own state
constexpr std::uint16_t kNetEpsilonFree = 0x0010;   // no epsilon arc or label
constexpr std::uint16_t kNetDeterministic = 0x0008;
constexpr std::uint16_t kNetFlag0004 = 0x0004;  // carried from the file
constexpr std::uint16_t kNetFlag0002 = 0x0002;  // carried from the file
// Cleared with kNetDeterministic and by epsilon arcs; no further use here.
constexpr std::uint16_t kNetFlag0001 = 0x0001;

using PropValueRelease = void (*)(void* value);

struct Property {
  FatChar* name;
  void* value;
  PropValueRelease release;  // how to release `value`; null: it is not owned
  Property* next;
};

// One entry of a range map: the labels whose symbol on the map's side is
// `symbol`.
struct RangeEntry {
  std::int32_t symbol;
  std::int16_t count;
  LabelId* ids;
};

struct Network {
  std::uint16_t flags;
  std::int16_t arity;         // 1 for an automaton; the largest label arity on an arc
  std::int32_t range_size;    // entries of each range map
  RangeEntry* uprange_map;    // by lower-side symbol
  RangeEntry* downrange_map;  // by upper-side symbol
  Alphabet* labels;           // label list of the labels used on arcs
  Alphabet* sigma;            // binary alphabet of the symbols
  Alphabet* compact_labels;   // compact networks: label index -> label id
  State* start;
  State* states;           // the state list
  Heap* arc_vector_heap;   // where this network's `targets` arrays are cut
  ArcVector* arc_vectors;  // every arc vector of this network
  Property* props;         // in order of insertion
  ParseTable* upper_trie;
  ParseTable* lower_trie;
  std::int32_t state_count;
  std::int32_t arc_count;
  // Compact networks: the arc block (platform::AllocateLarge of
  // arc_block_length bytes, owned), its length and the offset of the start
  // state in it.
  unsigned char* arc_block;
  std::int32_t arc_block_length;
  std::int32_t start_offset;
  // Compact networks checked at load: bit k (byte k / 8, bit k % 8) set
  // when the state at block offset k can still read lower-side input, so
  // that the search skips dead ends (std::malloc, owned; null: unknown).
  std::uint8_t* arc_block_reads;
  CompactTable* table;  // with kNetHasTable
  NetworkPools* pools;  // where states, arcs and arc vectors come from
  // Given by the compact search when it prepares its decoding for this
  // network (0: never prepared), so that it prepares again for a network
  // made later at the same address. Code that changes the compact form of a
  // network (its block, labels, marks or table) sets it back to 0.
  std::uint64_t compact_serial;
};

// Makes and releases the "Networks" heap (parts of init_runtime and
// release_runtime).
void init_network_heap();
void free_network_heap();
Heap* networks_heap();

// A network with every field zero, arity 1, kNetPairSigma in pair-sigma
// mode, and the current pool set.
Network* MAKE_NETWORK();

// A network with one non-final start state and no arcs, flags 0x0001,
// 0x0002, 0x0008, 0x0010 and 0x0040, an empty label list and an empty sigma.
Network* make_network_with_start();

// A state from the current pool set: kStateAllocated, no arcs.
State* ALLOC_STATE();

// A state from the network's pool set holding the arc list `arcs`
// (deterministic when it has at most one arc), put at the head of the
// network's state list.
State* make_state(Arc* arcs, Network* net);

// An arc from the current pool set / from the network's set (counted in
// arc_count).
Arc* ARC_ALLOC(LabelId label, State* dest);
Arc* make_arc(LabelId label, State* dest, Network* net);

// Appends `arc` to the state's arcs, keeping the flags: an epsilon arc back
// to its own state is dropped (arc_count goes back by one; the cell stays
// until its pool is reset) and false returned; other epsilon arcs clear the
// state's kStateDeterministic and the network's 0x0001, 0x0008 and 0x0010;
// the network's arity rises to the label's; an arc back to its own state
// clears kNetNoSelfLoops; a label already on a deterministic state clears
// the state's kStateDeterministic and the network's 0x0001 and 0x0008. An
// arc whose label is not a label is fatal. Cost: the length of the state's
// list while it is deterministic, else constant.
bool add_arc(Arc* arc, State* state, Network* net);

// Turns the state's arc list into an arc vector (its arc cells go back to
// the pool). REQUIRES: net->labels is set; its largest id bounds `targets`.
// Fatal errors in vectorize_state: an arc label outside the network's
// labels, two arcs of one label to different states. A vectorized state is
// left as it is.
void vectorize_state(State* state, Network* net);

// The network's sigma, made on first use: from `labels` when present, else
// (after the warning "NET_labels unspecified") from the labels of all arcs.
Alphabet* SIGMA(Network* net);

// Gives the network the property `name` = `value`. The network takes `name`
// and `value` (released with `release`); the value of a property already so
// named is released and replaced, and the given name, now unused, freed.
void ADD_PROP(Network* net, FatChar* name, void* value, PropValueRelease release);
// The value of the property so named, or null.
void* get_prop(const Network* net, const FatChar* name);
// Unlinks the property so named and hands it to the caller (free with
// free_prop), or null.
Property* remove_prop(Network* net, const FatChar* name);
// Releases the name (unless permanent), the value and the node.
void free_prop(Property* prop);

// Returns the network's states, arcs and arc vectors to its pool set, then
// free_network_record. Null does nothing.
void free_network(Network* net);
// Releases everything the network owns except its states and arcs (left to
// a reset of its pool set) and the record. REQUIRES: its pool set has not
// been reset since the network was built. Null does nothing.
void free_network_record(Network* net);

// Frees a range map of `size` entries; null does nothing.
void free_range_map(RangeEntry* map, std::int32_t size);

}  // namespace fst

#endif  // VORUREZE_FST_MODEL_NETWORK_H_
