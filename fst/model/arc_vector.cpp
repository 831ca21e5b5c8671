// Tests: tests/fst/network_test.cpp
//
// Vectorizing a state: its arcs become an array of destinations indexed by
// label id, which the cascade search reads in constant time per label.
#include <cstring>

#include "fst/base/diagnostics.h"
#include "fst/model/network.h"

namespace fst {
namespace {

// Target arrays are cut from a heap of the network's own, in blocks of
// about 16 KB (at least one array per block).
constexpr std::size_t kTargetBlockBytes = 16384;

int largest_label(const Alphabet* labels) {
  if (labels->type == kBinaryAlph) return labels->len - 1;
  int largest = -1;
  for (int i = 0; i < labels->len; ++i) {
    if (labels->items[i] > largest) largest = labels->items[i];
  }
  return largest;
}

// vectorize_state's name, in which target_heap, a part of it, reports too.
constexpr char kVectorizeState[] = "vectorize_state";

Heap* target_heap(Network* net) {
  if (net->arc_vector_heap == nullptr) {
    if (net->labels == nullptr)
      fatal_error(FatalKind::kFormat, "Network without labels", kVectorizeState, 0);
    std::size_t entries = static_cast<std::size_t>(largest_label(net->labels) + 1);
    if (entries == 0) entries = 1;
    std::size_t bytes = entries * sizeof(State*);
    auto per_block =
        static_cast<std::uint32_t>(bytes >= kTargetBlockBytes ? 1 : kTargetBlockBytes / bytes);
    net->arc_vector_heap = INIT_HEAP(bytes, per_block, "Arc targets");
  }
  return net->arc_vector_heap;
}

// The state's labels (or those whose lower side is epsilon) as an ascending
// label list.
Alphabet* labels_of(const State* state, bool epsilon_side_only) {
  Alphabet* a = MAKE_ALPH(0, kBinaryAlph);
  for (const Arc* arc = state->arcs; arc != nullptr; arc = arc->next) {
    if (epsilon_side_only && lower_symbol(arc->label) != kEpsilon) continue;
    adjust_alph_size(a, arc->label + 1);
    a->items[arc->label] = 1;
  }
  return BINARY_TO_LABEL(a);
}

}  // namespace

void vectorize_state(State* state, Network* net) {
  if (state->flags & kStateVectorized) return;
  Heap* heap = target_heap(net);
  auto size = static_cast<std::int32_t>(heap->cell_size / sizeof(State*));
  auto** targets = static_cast<State**>(cell_alloc(heap));
  std::memset(targets, 0, heap->cell_size);
  for (const Arc* a = state->arcs; a != nullptr; a = a->next) {
    const char* fault = nullptr;
    if (a->label < 0 || a->label >= size) {
      fault = "Label outside the network's labels";
    } else if (targets[a->label] != nullptr && targets[a->label] != a->dest) {
      // One slot per label: vectorizing would lose one of the arcs.
      fault = "Nondeterministic state";
    }
    if (fault != nullptr) {
      free_cell(targets, heap);
      fatal_error(FatalKind::kFormat, fault, kVectorizeState, a->label);
    }
    targets[a->label] = a->dest;
  }
  NetworkPools* pools = net->pools != nullptr ? net->pools : current_network_pools();
  auto* vector = static_cast<ArcVector*>(cell_alloc(pools->arc_vectors));
  vector->targets = targets;
  vector->size = size;
  vector->labels = labels_of(state, false);
  vector->epsilon_labels = labels_of(state, true);
  vector->next_in_network = net->arc_vectors;
  net->arc_vectors = vector;

  Arc* arc = state->arcs;
  while (arc != nullptr) {
    Arc* next = arc->next;
    free_cell(arc, pools->arcs);
    arc = next;
  }
  state->arcs = state->last_arc = nullptr;
  state->vector = vector;
  state->flags |= kStateVectorized;
  net->flags |= kNetVectorized;
}

}  // namespace fst
