// Tests: tests/fst/network_test.cpp
#include "fst/model/network_pools.h"

#include <cstdlib>

#include "fst/base/diagnostics.h"
#include "fst/model/network_cells.h"

namespace fst {
namespace {

// Blocks of 2048 states and 2730 arcs or arc vectors: 16 to 64 KB each,
// depending on the record sizes of the build.
constexpr std::uint32_t kStatesPerBlock = 2048;
// Arcs and arc vectors share one block size; each of the three heaps in a set is cut in blocks of
// its own count.
constexpr std::uint32_t kArcsPerBlock = 2730;
constexpr std::uint32_t kArcVectorsPerBlock = 2730;

// The default set is made once by init_default_network_pools; the current set is either the
// default or a set a loader made current. Both stay null before that init, and the current one is
// null again after free_default_network_pools if it was the default.
NetworkPools* g_default = nullptr;
NetworkPools* g_current = nullptr;

void free_set(NetworkPools* pools) {
  free_heap(pools->states);
  free_heap(pools->arcs);
  free_heap(pools->arc_vectors);
  std::free(pools);
}

}  // namespace

constexpr char kMakeNetworkPools[] = "make_network_pools";

NetworkPools* make_network_pools() {
  // calloc zeroes the record, so if one INIT_HEAP throws partway, free_set finds null in the heaps
  // not yet made.
  auto* pools = static_cast<NetworkPools*>(std::calloc(1, sizeof(NetworkPools)));
  if (pools == nullptr) out_of_memory(kMakeNetworkPools);
  try {
    pools->states = INIT_HEAP(sizeof(State), kStatesPerBlock, "States");
    pools->arcs = INIT_HEAP(sizeof(Arc), kArcsPerBlock, "Arcs");
    pools->arc_vectors = INIT_HEAP(sizeof(ArcVector), kArcVectorsPerBlock, "Arc vectors");
  } catch (...) {
    free_set(pools);
    throw;
  }
  return pools;
}

NetworkPools* current_network_pools() { return g_current; }

NetworkPools* set_current_network_pools(NetworkPools* pools) {
  NetworkPools* previous = g_current;
  // Giving back the set this returned restores the earlier state; if that was null, the default
  // set becomes current instead.
  g_current = pools != nullptr ? pools : g_default;
  return previous;
}

NetworkPools* default_network_pools() { return g_default; }

void reset_network_pools(NetworkPools* pools) {
  if (pools == nullptr) return;
  reset_heap(pools->states);
  reset_heap(pools->arcs);
  reset_heap(pools->arc_vectors);
}

void free_network_pools(NetworkPools* pools) {
  // Freeing the current set falls back to the default, so that new networks never take cells from
  // freed heaps.
  if (pools == nullptr || pools == g_default) return;
  if (g_current == pools) g_current = g_default;
  free_set(pools);
}

void init_default_network_pools() {
  // Each check is separate, so repeated calls do nothing more and a current set chosen earlier is
  // kept.
  if (g_default == nullptr) g_default = make_network_pools();
  if (g_current == nullptr) g_current = g_default;
}

void free_default_network_pools() {
  // A loader's set that is still current is left current; only a pointer to the default being
  // freed is cleared.
  if (g_current == g_default) g_current = nullptr;
  if (g_default != nullptr) free_set(g_default);
  g_default = nullptr;
}

}  // namespace fst
