// Tests: tests/fst/network_test.cpp
#include "fst/model/network.h"

#include <cstdlib>
#include <cstring>

#include "fst/base/diagnostics.h"
#include "fst/model/compact_table.h"
#include "fst/model/keywords.h"
#include "fst/model/parse_table.h"
#include "platform/large_memory.h"

namespace fst {
namespace {

// About 16 KB of 72-byte records per block where records are that size.
constexpr std::uint32_t kNetworksPerBlock = 227;

// The flags held by a network whose only content is a start state with no arcs.
constexpr std::uint16_t kNetWithStartFlags =
    kNetFlag0001 | kNetFlag0002 | kNetDeterministic | kNetEpsilonFree | kNetNoSelfLoops;

Heap* g_networks = nullptr;

// The pools of `net`, or the current ones; "Runtime not initialised" in
// `routine` when there are none.
NetworkPools* pools_of(const Network* net, const char* routine) {
  // A network's own pools take precedence over the current ones, so its states and arcs return to
  // the pools they came from even after the current set changes.
  NetworkPools* pools =
      net != nullptr && net->pools != nullptr ? net->pools : current_network_pools();
  if (pools == nullptr) fatal_error(FatalKind::kMisuse, "Runtime not initialised", routine, 0);
  return pools;
}

State* alloc_state(NetworkPools* pools) {
  auto* state = static_cast<State*>(cell_alloc(pools->states));
  std::memset(state, 0, sizeof(State));  // a recycled cell keeps what it held
  state->flags = kStateAllocated;
  return state;
}

Arc* alloc_arc(NetworkPools* pools, LabelId label, State* dest) {
  auto* arc = static_cast<Arc*>(cell_alloc(pools->arcs));
  // Each field is set here because the cell may be recycled.
  arc->flags = 0;
  arc->label = label;
  arc->dest = dest;
  arc->next = nullptr;
  return arc;
}

Arc* find_last_arc(State* state) {
  if (state->arcs == nullptr) return nullptr;
  // The cached last arc is trusted only while it still ends the list; otherwise the list is walked
  // from its head.
  if (state->last_arc != nullptr && state->last_arc->next == nullptr) return state->last_arc;
  Arc* a = state->arcs;
  while (a->next != nullptr) a = a->next;
  return a;
}

// Every id of `a` in either form, ascending for binary alphabets.
template <typename F>
void for_each_id(const Alphabet* a, F f) {
  if (a == nullptr) return;
  for (int i = 0; i < a->len; ++i) {
    // In label alphabets the items are ids. In binary alphabets items[i] == 1 marks id i, so items
    // {0, 1, 0, 1} give 1 and then 3.
    if (a->type == kLabelAlph) {
      f(a->items[i]);
    } else if (a->items[i] == 1) {
      f(static_cast<LabelId>(i));
    }
  }
}

}  // namespace

void init_network_heap() {
  if (g_networks == nullptr) g_networks = INIT_HEAP(sizeof(Network), kNetworksPerBlock, "Networks");
}

void free_network_heap() {
  free_heap(g_networks);
  g_networks = nullptr;
}

Heap* networks_heap() { return g_networks; }

constexpr char kMakeNetwork[] = "MAKE_NETWORK";

Network* MAKE_NETWORK() {
  if (g_networks == nullptr)
    fatal_error(FatalKind::kMisuse, "Runtime not initialised", kMakeNetwork, 0);
  auto* net = static_cast<Network*>(cell_alloc(g_networks));
  if (net == nullptr) out_of_memory(kMakeNetwork);
  std::memset(net, 0, sizeof(Network));
  net->arity = 1;
  if (pair_sigma_mode()) net->flags |= kNetPairSigma;
  // The pools current at creation are stored, and the network's later state and arc calls and its
  // free use them.
  net->pools = pools_of(nullptr, kMakeNetwork);
  return net;
}

Network* make_network_with_start() {
  Network* net = MAKE_NETWORK();
  net->start = make_state(nullptr, net);
  // With only an arcless start state the network is deterministic, epsilon-free and free of
  // self-loops; add_arc clears these flags as arcs contradict them.
  net->flags |= kNetWithStartFlags;
  net->labels = MAKE_ALPH(0, kLabelAlph);
  net->sigma = MAKE_ALPH(0, kBinaryAlph);
  return net;
}

constexpr char kAllocState[] = "ALLOC_STATE";
// Takes a state from the current pools without linking it into any network or counting it, unlike
// make_state.
State* ALLOC_STATE() { return alloc_state(pools_of(nullptr, kAllocState)); }

State* make_state(Arc* arcs, Network* net) {
  State* state = alloc_state(pools_of(net, "make_state"));
  state->arcs = arcs;
  state->last_arc = find_last_arc(state);
  // A state with one arc or none is marked deterministic; with more, the flag stays clear even
  // when every label differs.
  if (arcs == nullptr || arcs->next == nullptr) state->flags |= kStateDeterministic;
  // States are pushed on the front, so net->states lists them newest first.
  state->next = net->states;
  net->states = state;
  ++net->state_count;
  return state;
}

constexpr char kArcAlloc[] = "ARC_ALLOC";
Arc* ARC_ALLOC(LabelId label, State* dest) {
  return alloc_arc(pools_of(nullptr, kArcAlloc), label, dest);
}

Arc* make_arc(LabelId label, State* dest, Network* net) {
  Arc* arc = alloc_arc(pools_of(net, "make_arc"), label, dest);
  // The arc is counted here but not linked. add_arc links it, and takes the count back when it
  // drops the arc.
  ++net->arc_count;
  return arc;
}

constexpr char kAddArc[] = "add_arc";

bool add_arc(Arc* arc, State* state, Network* net) {
  const Label* label = label_from_id(arc->label);
  if (label == nullptr) fatal_error(FatalKind::kFormat, "Bad label id", kAddArc, arc->label);
  if (arc->label == kEpsilon) {
    // An epsilon self-loop changes no path, so it is dropped: the count is undone and the arc is
    // neither linked nor freed, so the caller still holds it.
    if (arc->dest == state) {
      --net->arc_count;
      return false;
    }
    state->flags &= ~kStateDeterministic;
    net->flags &= ~(kNetFlag0001 | kNetDeterministic | kNetEpsilonFree);
  }
  // A tuple label raises the network's arity to its own; the arity never goes down.
  if (label->arity > net->arity) net->arity = label->arity;
  if (arc->dest == state) net->flags &= ~kNetNoSelfLoops;
  // The duplicate-label scan runs only while the state is still marked deterministic. Once the
  // flag is cleared, the scan is skipped.
  if (state->flags & kStateDeterministic) {
    for (const Arc* a = state->arcs; a != nullptr; a = a->next) {
      if (a->label == arc->label) {
        state->flags &= ~kStateDeterministic;
        net->flags &= ~(kNetFlag0001 | kNetDeterministic);
        break;
      }
    }
  }
  arc->next = nullptr;
  Arc* last = find_last_arc(state);
  if (last == nullptr) {
    state->arcs = arc;
  } else {
    last->next = arc;
  }
  state->last_arc = arc;
  return true;
}

constexpr char kSigma[] = "SIGMA";

Alphabet* SIGMA(Network* net) {
  // Computed once and cached, so later changes to labels or arcs are not reflected by this call.
  if (net->sigma != nullptr) return net->sigma;
  Alphabet* sigma;
  if (net->labels != nullptr) {
    // In pair mode, sigma holds the labels themselves, pairs included. Otherwise it holds only
    // their upper and lower symbols, so the pair a:b adds a and b.
    if (pair_sigma_mode()) {
      sigma = LABEL_TO_BINARY(copy_alph(net->labels));
    } else {
      sigma = MAKE_ALPH(0, kBinaryAlph);
      for_each_id(net->labels, [sigma](LabelId id) {
        sigma_add(sigma, upper_symbol(id));
        sigma_add(sigma, lower_symbol(id));
      });
    }
  } else {
    // Without a label alphabet, sigma is built from every arc label and every vector label, after
    // a warning.
    warning("NET_labels unspecified", kSigma, 0);
    sigma = MAKE_ALPH(0, kBinaryAlph);
    for (const State* s = net->states; s != nullptr; s = s->next) {
      if (s->flags & kStateVectorized) {
        for_each_id(s->vector->labels, [sigma](LabelId id) { sigma_add_label(sigma, id); });
      }
      for (const Arc* a = s->arcs; a != nullptr; a = a->next) sigma_add_label(sigma, a->label);
    }
    // Epsilon arcs would put epsilon in sigma, so it is taken out again; the length test avoids
    // writing into an empty alphabet.
    if (sigma->len > 0) sigma->items[kEpsilon] = 0;
  }
  net->sigma = sigma;
  return sigma;
}

constexpr char kAddProp[] = "ADD_PROP";

void ADD_PROP(Network* net, FatChar* name, void* value, PropValueRelease release) {
  Property** link = &net->props;
  // The walk goes by link pointer, so a new property is added at the end of the list.
  for (; *link != nullptr; link = &(*link)->next) {
    Property* prop = *link;
    if (fat_strcmp(prop->name, name) != 0) continue;
    // An unchanged value pointer is not released, since it is kept.
    if (prop->value != value && prop->release != nullptr) prop->release(prop->value);
    prop->value = value;
    prop->release = release;
    // The list keeps the name it already holds. The name passed in, which the call now owns, is
    // freed unless it is that same pointer or a permanent string.
    if (name != prop->name && !is_permanent_string(name)) std::free(name);
    return;
  }
  auto* prop = static_cast<Property*>(std::calloc(1, sizeof(Property)));
  if (prop == nullptr) {
    // On allocation failure, both the value and the name are released before the error is
    // reported.
    if (release != nullptr) release(value);
    if (!is_permanent_string(name)) std::free(name);
    out_of_memory(kAddProp);
  }
  prop->name = name;
  prop->value = value;
  prop->release = release;
  *link = prop;
}

void* get_prop(const Network* net, const FatChar* name) {
  for (const Property* p = net->props; p != nullptr; p = p->next) {
    // Returns the first match by text.
    if (fat_strcmp(p->name, name) == 0) return p->value;
  }
  return nullptr;
}

Property* remove_prop(Network* net, const FatChar* name) {
  for (Property** link = &net->props; *link != nullptr; link = &(*link)->next) {
    Property* prop = *link;
    if (fat_strcmp(prop->name, name) == 0) {
      *link = prop->next;
      // The property is detached and the caller now owns it, to be released with free_prop.
      prop->next = nullptr;
      return prop;
    }
  }
  return nullptr;
}

void free_prop(Property* prop) {
  if (prop == nullptr) return;
  if (!is_permanent_string(prop->name)) std::free(prop->name);
  if (prop->release != nullptr) prop->release(prop->value);
  std::free(prop);
}

void free_range_map(RangeEntry* map, std::int32_t size) {
  if (map == nullptr) return;
  for (std::int32_t i = 0; i < size; ++i) std::free(map[i].ids);
  std::free(map);
}

void free_network(Network* net) {
  if (net == nullptr) return;
  // Compacted networks have no state or arc cells to return, so only the record is released.
  if (!(net->flags & kNetCompacted)) {
    NetworkPools* pools = pools_of(net, "free_network");
    State* state = net->states;
    while (state != nullptr) {
      // The next pointers are saved before each cell goes back to its pool.
      State* next_state = state->next;
      Arc* arc = state->arcs;
      while (arc != nullptr) {
        Arc* next_arc = arc->next;
        free_cell(arc, pools->arcs);
        arc = next_arc;
      }
      free_cell(state, pools->states);
      state = next_state;
    }
    net->states = net->start = nullptr;
  }
  free_network_record(net);
}

void free_network_record(Network* net) {
  if (net == nullptr) return;
  NetworkPools* pools = pools_of(net, "free_network_record");
  free_alph(net->labels);
  free_alph(net->sigma);
  free_alph(net->compact_labels);
  while (net->props != nullptr) {
    Property* prop = net->props;
    net->props = prop->next;
    free_prop(prop);
  }
  // The alphabets of arc vectors come from the process-wide heaps, which a
  // reset of the pool set does not reach.
  while (net->arc_vectors != nullptr) {
    ArcVector* vector = net->arc_vectors;
    net->arc_vectors = vector->next_in_network;
    free_alph(vector->labels);
    free_alph(vector->epsilon_labels);
    free_cell(vector, pools->arc_vectors);
  }
  free_heap(net->arc_vector_heap);
  free_parse_table(net->upper_trie);
  // Both tries may be the same table, and it is freed only once.
  if (net->lower_trie != net->upper_trie) free_parse_table(net->lower_trie);
  // Both maps have range_size entries, and each entry owns its ids array.
  free_range_map(net->uprange_map, net->range_size);
  free_range_map(net->downrange_map, net->range_size);
  // The arc block and table are not cells, so no pool reset would reclaim
  // them: they go with the record.
  platform::FreeLarge(net->arc_block, static_cast<std::size_t>(net->arc_block_length));
  std::free(net->arc_block_reads);
  free_compact_table(net->table);
  // The record goes last; its pools were looked up from it at the start.
  free_cell(net, g_networks);
}

}  // namespace fst
