// Analysers: the networks of one transducer file made ready for lookup. The
// first network of the file is the main network; the others, in file order,
// form the cascade. Loading builds the symbol tries that split input text
// into label ids, the range maps of vectorized cascade networks and the
// analyser's set of blocking symbols (those a wildcard "&" never matches).
//
// Ownership: load_analyser/build_analyser return a record the caller frees
// with free_analyser. The record owns its networks, its cascade vector, its
// tries (held by the networks) and its pool set, from which all its states,
// arcs and arc vectors were cut: freeing one analyser never touches the
// states of another.
//
// Thread-safety: none; callers hold the runtime lock (the facade does).
#ifndef VORUREZE_FST_SEARCH_ANALYSER_H_
#define VORUREZE_FST_SEARCH_ANALYSER_H_

#include <cstdint>
#include <cstdio>

#include "fst/model/network.h"
#include "fst/model/network_pools.h"
#include "fst/model/network_vector.h"
#include "fst/model/parse_table.h"
#include "fst/search/lookup_index.h"

namespace fst {

struct FstAnalyser {
  Network* main_net;
  NetworkVector* cascade;   // the other networks, or null
  ParseTable* input_trie;   // lower symbols of the last cascade network (or main_net)
  ParseTable* output_trie;  // upper symbols of main_net
  NetworkPools* pools;      // owned; null when the networks came from elsewhere
  // blocking[id] != 0: the symbol `id` is one "&" never matches. Ids at or
  // past blocking_size (labels interned after the load) never block.
  std::uint8_t* blocking;
  std::int32_t blocking_size;
  LookupIndex* index;  // main_net laid out for the standard search; owned
};

// Reads every network of the open stream (positioned at the file's start)
// into a pool set of its own and builds the analyser; closes the stream
// whatever happens. Null when the file holds no network or a network entry
// is missing. Fatal errors (FatalError) leave nothing behind: what was built
// is released and the previous pool set is current again.
FstAnalyser* load_analyser(std::FILE* stream);
inline constexpr char kLoadAnalyser[] = "load_analyser";

// Builds the analyser from networks already made. Takes `nv` (its networks
// and the vector), `pools` (may be null) and `index` (may be null) whether
// it succeeds or not; returns null, having released them, when `nv` is null,
// empty or has an empty entry. Throws FatalError after releasing them too.
// `index` is main_net's search index when the load laid it out from the
// file (main_net then has no cells); without it, the index is made from
// main_net's cells (make_lookup_index).
//
// Steps: main_net = entry 0, the rest is the cascade; every cascade network
// with the property VECTORIZE-N = 1 has its states vectorized; range maps
// for the vectorized cascade networks (a warning names the first that is
// not vectorized, and stops there); the two tries with "&" and "*" added;
// the blocking symbols from main_net's BLOCKING-SYMBOLS or the default list.
FstAnalyser* build_analyser(NetworkVector* nv, NetworkPools* pools,
                            LookupIndex* index = nullptr);

// Releases the analyser and everything it owns. Null does nothing.
void free_analyser(FstAnalyser* analyser);

// Splits `word` into the runtime's token buffer (fst/search/symbol_trie.h)
// with the analyser's input_trie (PARSE_WORD) or output_trie
// (parse_word_upper). The tokens stay valid until the next split.
LabelId* PARSE_WORD(const FstAnalyser* analyser, const char* word);
LabelId* parse_word_upper(const FstAnalyser* analyser, const char* word);

// How many analysers exist (built and not yet freed).
long live_analyser_count();

// Asks for a file name with query_fopen ("rb") and loads it; null when no
// file was opened. For interactive tools; the facade never calls it.
FstAnalyser* query_load_analyser();

// Prints each string of the network's LEGEND property on its own line on
// standard output, or says there is no legend.
void print_legend(const Network* net);

// The runtime's version text.
const char* runtime_version();

// Whether `id` is a blocking symbol of the analyser.
inline bool analyser_blocks(const FstAnalyser* analyser, int id) {
  return id >= 0 && id < analyser->blocking_size && analyser->blocking[id] != 0;
}

}  // namespace fst

#endif  // VORUREZE_FST_SEARCH_ANALYSER_H_
