// Tests: tests/fst/analyser_test.cpp
#include "fst/search/range_map.h"

#include <cstdlib>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/search/side_tables.h"

namespace fst {
namespace {

// The network's labels in list order (ascending for a binary alphabet).
std::vector<LabelId> labels_in_order(const Alphabet* labels) {
  std::vector<LabelId> out;
  if (labels == nullptr || labels->items == nullptr) return out;
  for (int i = 0; i < labels->len; ++i) {
    if (labels->type == kLabelAlph) {
      if (label_from_id(labels->items[i]) != nullptr) out.push_back(labels->items[i]);
    } else if (labels->items[i] != 0) {
      out.push_back(static_cast<LabelId>(i));
    }
  }
  return out;
}

LabelId side_symbol(LabelId id, int side) {
  return side == 1 ? lower_of_table()[id] : upper_of_table()[id];
}

constexpr char kCollectAtoms[] = "COLLECT_ATOMS";

// How many of `labels` each symbol has on the side, by symbol. The map must
// also reach OTHER, whose entry is never empty.
std::vector<int> COLLECT_ATOMS(const std::vector<LabelId>& labels, int side) {
  int largest = kOther;
  for (LabelId id : labels) {
    if (id > largest) largest = id;
    if (side_symbol(id, side) > largest) largest = side_symbol(id, side);
  }
  std::vector<int> counts;
  try {
    counts.assign(static_cast<std::size_t>(largest) + 1, 0);
  } catch (const std::bad_alloc&) {
    out_of_memory(kCollectAtoms);
  }
  for (LabelId id : labels) ++counts[static_cast<std::size_t>(side_symbol(id, side))];
  return counts;
}

constexpr char kSetRange[] = "SET_RANGE";

// Makes the entry of `symbol` in `map` (of `size` entries) with room for
// `count` ids; the map is freed when that fails.
LabelId* SET_RANGE(RangeEntry* map, std::int32_t size, LabelId symbol, int count) {
  auto* ids = static_cast<LabelId*>(std::malloc(static_cast<std::size_t>(count) * sizeof(LabelId)));
  if (ids == nullptr) {
    free_range_map(map, size);
    out_of_memory(kSetRange);
  }
  // One entry per label of the side, so a count fits the entry's 16 bits.
  map[symbol] = RangeEntry{symbol, static_cast<std::int16_t>(count), ids};
  return ids;
}

}  // namespace

constexpr char kGetRangeMap[] = "GET_RANGE_MAP";

RangeEntry* GET_RANGE_MAP(Network* net, int side) {
  MAKE_LOOKUP_TABLES();
  std::vector<LabelId> labels = labels_in_order(net->labels);
  std::vector<int> counts = COLLECT_ATOMS(labels, side);
  const auto size = static_cast<std::int32_t>(counts.size());
  auto* map =
      static_cast<RangeEntry*>(std::calloc(static_cast<std::size_t>(size), sizeof(RangeEntry)));
  if (map == nullptr) out_of_memory(kGetRangeMap);
  for (std::int32_t s = 0; s < size; ++s) {
    int count = counts[static_cast<std::size_t>(s)];
    if (count == 0) continue;
    LabelId* ids = SET_RANGE(map, size, s, count);
    int filled = 0;
    for (LabelId id : labels) {
      if (side_symbol(id, side) == s && filled < count) ids[filled++] = id;
    }
  }
  if (map[kOther].count == 0) SET_RANGE(map, size, kOther, 1)[0] = kOther;

  RangeEntry*& slot = side == 1 ? net->uprange_map : net->downrange_map;
  RangeEntry* other = side == 1 ? net->downrange_map : net->uprange_map;
  free_range_map(slot, net->range_size);
  // Both maps share range_size: keep the other one only if it fits the new
  // size, which it does when it was built from the same labels.
  if (other != nullptr && net->range_size != size) {
    free_range_map(other, net->range_size);
    (side == 1 ? net->downrange_map : net->uprange_map) = nullptr;
  }
  slot = map;
  net->range_size = size;
  return map;
}

}  // namespace fst
