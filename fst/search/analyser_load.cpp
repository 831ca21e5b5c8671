// Tests: tests/fst/facade_test.cpp
//
// Reading a transducer file into an analyser. Kept apart from the rest of
// fst/search/analyser.cpp so that the analyser itself can be built and tested from
// networks made in memory.
#include <cstdio>

#include "fst/format/net_reader.h"
#include "fst/model/network.h"
#include "fst/model/network_vector.h"
#include "fst/search/analyser.h"
#include "fst/search/index_layout.h"

namespace fst {

FstAnalyser* load_analyser(std::FILE* stream) {
  // The analyser's own pool set: its states, arcs and arc vectors go with
  // it when it is freed, and with nothing else.
  NetworkPools* pools = nullptr;
  NetworkPools* previous = nullptr;
  NetworkVector* nv = nullptr;
  // A lone standard network gets its search index straight from the file
  // and no cells: the lookup never reads them.
  IndexLayout layout;
  try {
    pools = make_network_pools();
    previous = set_current_network_pools(pools);
    nv = NETWORK_FROM_FILE(stream, &layout);
  } catch (...) {
    // The reader has freed what it built; its cells are in `pools`.
    if (previous != nullptr) set_current_network_pools(previous);
    free_network_pools(pools);
    std::fclose(stream);
    throw;
  }
  set_current_network_pools(previous);
  std::fclose(stream);
  if (nv != nullptr && networks_replaced_by_last_read() > 0) {
    // A damaged record stands as an empty network: the analyser would load
    // and then silently find nothing in it. Such a file fails to load.
    for (int i = 0; i < nv->count; ++i) free_network_record(nv->nets[i]);
    free_nv(nv);
    free_network_pools(pools);
    return nullptr;
  }
  return build_analyser(nv, pools, layout.take());
}

}  // namespace fst
