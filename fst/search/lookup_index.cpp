// Tests: tests/fst/lookup_test.cpp
#include "fst/search/lookup_index.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/search/side_tables.h"

namespace fst {
namespace {

// Calls f(label, dest) for every arc of the state, in list order (or
// ascending label order for a vectorized state).
template <typename F>
void for_each_arc(const State* s, F f) {
  if (s->flags & kStateVectorized) {
    const ArcVector* v = s->vector;
    for (int i = 0; v->labels != nullptr && i < v->labels->len; ++i) {
      LabelId label = v->labels->items[i];
      if (label >= 0 && label < v->size && v->targets[label] != nullptr)
        f(label, v->targets[label]);
    }
    return;
  }
  for (const Arc* a = s->arcs; a != nullptr; a = a->next) f(a->label, a->dest);
}

// The states by number with their arcs, while the index is made.
struct Graph {
  std::vector<State*> states;
  std::vector<std::uint32_t> first_arc;  // states.size() + 1 entries
  std::vector<LabelId> labels;
  std::vector<std::uint32_t> dests;  // state numbers
};

// Numbers the states reachable from the start depth-first, arcs in order,
// so that the first arc's destination comes right after its state. While
// it works, a state's `client` word holds its number + 1 (a hash table of
// a million states would cost more than the rest of the load); the words
// are put back as they were.
Graph number_states(State* start) {
  Graph g;
  std::vector<std::int32_t> saved;  // clients, by number
  auto number_of = [&g](const State* s) -> std::int64_t {
    if (s->client <= 0) return -1;
    auto k = static_cast<std::size_t>(s->client) - 1;
    return k < g.states.size() && g.states[k] == s ? static_cast<std::int64_t>(k) : -1;
  };
  try {
    std::vector<State*> stack = {start};
    while (!stack.empty()) {
      State* s = stack.back();
      stack.pop_back();
      if (number_of(s) >= 0) continue;
      saved.push_back(s->client);
      g.states.push_back(s);
      s->client = static_cast<std::int32_t>(g.states.size());
      std::size_t mark = stack.size();
      for_each_arc(s, [&](LabelId label, State* dest) {
        if (dest == nullptr)
          fatal_error(FatalKind::kFormat, "Arc without destination", kMakeLookupIndex, label);
        if (label < 0 || label >= lookup_tables_count()) {
          fatal_error(FatalKind::kFormat, "Bad label id", kMakeLookupIndex, label);
        }
        stack.push_back(dest);
      });
      std::reverse(stack.begin() + static_cast<long>(mark), stack.end());
    }
    g.first_arc.reserve(g.states.size() + 1);
    for (const State* s : g.states) {
      g.first_arc.push_back(static_cast<std::uint32_t>(g.labels.size()));
      for_each_arc(s, [&](LabelId label, const State* dest) {
        g.labels.push_back(label);
        g.dests.push_back(static_cast<std::uint32_t>(number_of(dest)));
      });
    }
    g.first_arc.push_back(static_cast<std::uint32_t>(g.labels.size()));
  } catch (...) {
    for (std::size_t k = 0; k < saved.size(); ++k) g.states[k]->client = saved[k];
    throw;
  }
  for (std::size_t k = 0; k < saved.size(); ++k) g.states[k]->client = saved[k];
  return g;
}

// For one side, the states from which input can still be read: those with
// an arc reading a symbol on that side and, backwards along the arcs
// reading nothing, every state leading to one.
std::vector<bool> reading_states(const Graph& g, const LabelId* input_of) {
  std::size_t n = g.states.size();
  std::vector<std::uint32_t> first(n + 1, 0);  // arcs reading nothing, by destination
  for (std::size_t a = 0; a < g.labels.size(); ++a) {
    if (input_of[g.labels[a]] == kEpsilon) ++first[g.dests[a] + 1];
  }
  for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
  std::vector<std::uint32_t> from(first[n]);
  std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
  std::vector<bool> reads(n, false);
  std::vector<std::uint32_t> pending;
  for (std::uint32_t s = 0; s < n; ++s) {
    for (std::uint32_t a = g.first_arc[s]; a < g.first_arc[s + 1]; ++a) {
      if (input_of[g.labels[a]] != kEpsilon) {
        reads[s] = true;
      } else {
        from[fill[g.dests[a]]++] = s;
      }
    }
    if (reads[s]) pending.push_back(s);
  }
  while (!pending.empty()) {
    std::uint32_t s = pending.back();
    pending.pop_back();
    for (std::uint32_t k = first[s]; k < first[s + 1]; ++k) {
      if (!reads[from[k]]) {
        reads[from[k]] = true;
        pending.push_back(from[k]);
      }
    }
  }
  return reads;
}

LookupIndex* build(Network* net) {
  MAKE_LOOKUP_TABLES();
  Graph g = number_states(net->start);
  std::size_t n = g.states.size();
  // Two units per state and three per arc, addressed by 32-bit positions.
  std::uint64_t units = kIndexStateUnits * n + kIndexArcUnits * g.labels.size();
  if (units > 0xFFFFFFFFu)
    fatal_error(FatalKind::kFormat, "Network too large", kMakeLookupIndex, 0);
  std::vector<std::uint32_t> position(n);
  std::uint64_t p = 0;
  for (std::size_t s = 0; s < n; ++s) {
    std::uint32_t arcs = g.first_arc[s + 1] - g.first_arc[s];
    if (arcs > kIndexArcCount)
      fatal_error(FatalKind::kFormat, "Network too large", kMakeLookupIndex, 0);
    position[s] = static_cast<std::uint32_t>(p);
    p += kIndexStateUnits + kIndexArcUnits * arcs;
  }
  std::vector<bool> reads_lower = reading_states(g, lower_of_table());
  std::vector<bool> reads_upper = reading_states(g, upper_of_table());

  auto x = std::make_unique<LookupIndex>();
  x->units = static_cast<std::uint16_t*>(platform::AllocateLarge(units * sizeof(std::uint16_t)));
  if (x->units == nullptr) throw std::bad_alloc();
  x->size = units;
  x->capacity = units;
  x->start = 0;
  x->state_count = static_cast<std::uint32_t>(n);
  std::uint16_t* u = x->units;
  for (std::size_t s = 0; s < n; ++s) {
    std::uint32_t at = position[s];
    std::uint32_t arcs = g.first_arc[s + 1] - g.first_arc[s];
    set_index_word(u, at,
                   arcs | ((g.states[s]->flags & kStateFinal) ? kIndexFinal : 0) |
                       (reads_lower[s] ? kIndexReadsLower : 0) |
                       (reads_upper[s] ? kIndexReadsUpper : 0));
    for (std::uint32_t i = 0; i < arcs; ++i) {
      std::uint32_t a = g.first_arc[s] + i;
      u[index_arc_at(at, i)] = static_cast<std::uint16_t>(g.labels[a]);
      set_index_word(u, index_arc_at(at, i) + 1, position[g.dests[a]]);
    }
  }
  return x.release();
}

}  // namespace

LookupIndex* make_lookup_index(Network* net) {
  if (net == nullptr || net->start == nullptr || (net->flags & kNetCompacted)) return nullptr;
  try {
    return build(net);
  } catch (const std::bad_alloc&) {
    out_of_memory(kMakeLookupIndex);
  }
}

void free_lookup_index(LookupIndex* index) { delete index; }

}  // namespace fst
