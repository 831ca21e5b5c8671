// Placeholders for the compact and cascade searches: until they exist, a
// lookup that needs one reports that it cannot search such a network and
// finds nothing, rather than walking data it does not understand.
//
// Tests: tests/fst/lookup_test.cpp
#include "fst/diagnostics.h"
#include "fst/search_hooks.h"

namespace fst {

void prepare_compact_decoding(Network* /*net*/) {}

void compact_search(LabelId* /*tokens*/, Network* /*net*/) {
  warning("Compacted networks cannot be searched yet", "compact_search", 0);
}

void cascade_search(LabelId* /*tokens*/, Network* /*main*/, Network* /*lower*/) {
  warning("Cascades cannot be searched yet", "cascade_search", 0);
}

}  // namespace fst
