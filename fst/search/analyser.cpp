// Tests: tests/fst/analyser_test.cpp, tests/fst/facade_test.cpp
#include "fst/search/analyser.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "fst/base/console.h"
#include "fst/base/diagnostics.h"
#include "fst/model/net_object.h"
#include "fst/search/range_map.h"
#include "fst/search/searches.h"
#include "fst/search/side_tables.h"
#include "fst/search/symbol_trie.h"

namespace fst {
namespace {

// Analysers built and not yet freed; the runtime's memory may be released
// only when this is 0.
long g_live_analysers = 0;

// Symbols a wildcard never matches when the main network names none: the
// digits and punctuation that analyser notations use as markers.
constexpr const char* kDefaultBlocking[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8",
                                            "9", "#", "<", ">", "'", ".", "(", ")", "/"};

constexpr const char* kVersion = "4.9.2";

const Object* property(const Network* net, const char* name) {
  return static_cast<const Object*>(get_prop(net, THIN_TO_TEMP_FAT(name)));
}

bool vectorize_requested(const Network* net) {
  const Object* value = property(net, "VECTORIZE-N");
  return value != nullptr && value->type == kObjectInteger && value->integer == 1;
}

// The strings of a property whose value is a sequence of strings; false
// for any other value or none. `lone_string` also accepts a single string.
bool string_sequence_property(const Network* net, const char* name, bool lone_string,
                              std::vector<const FatChar*>* out) {
  const Object* value = property(net, name);
  if (value == nullptr) return false;
  if (lone_string && value->type == kObjectString && value->string != nullptr) {
    out->push_back(value->string);
    return true;
  }
  const Sequence* seq = value->sequence;
  if (value->type != kObjectSequence || seq == nullptr) return false;
  if (seq->element_type != kObjectString && seq->length != 0) return false;
  for (std::int32_t i = 0; i < seq->length; ++i) {
    if (seq->strings != nullptr && seq->strings[i] != nullptr) out->push_back(seq->strings[i]);
  }
  return true;
}

void vectorize_network(Network* net) {
  if (net->flags & kNetCompacted) return;
  for (State* s = net->states; s != nullptr; s = s->next) vectorize_state(s, net);
}

void mark_blocking(FstAnalyser* analyser) {
  int count = label_count();
  analyser->blocking = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(count), 1));
  if (analyser->blocking == nullptr) out_of_memory(kLoadAnalyser);
  analyser->blocking_size = count;
  for (int id = 0; id < count; ++id) label_from_id(id)->blocking = 0;

  std::vector<LabelId> found;
  std::vector<const FatChar*> names;
  // A name blocks whatever kind of symbol carries it: another analyser, or
  // a network built in memory, may have interned "'" as a named symbol
  // beside this file's character code.
  if (string_sequence_property(analyser->main_net, "BLOCKING-SYMBOLS", false, &names)) {
    for (const FatChar* name : names) find_symbol_labels(name, &found);
  } else {
    for (const char* name : kDefaultBlocking) find_symbol_labels(THIN_TO_TEMP_FAT(name), &found);
  }
  for (LabelId id : found) {
    if (id <= 0) continue;
    // The label flags follow the analyser loaded last, as other code of
    // the runtime expects; the searches read the analyser's own copy.
    label_from_id(id)->blocking = 1;
    analyser->blocking[id] = 1;
  }
}

void release_vector(NetworkVector* nv) {
  if (nv == nullptr) return;
  for (int i = 0; i < nv->count; ++i) free_network_record(nv->nets[i]);
  free_nv(nv);
}

}  // namespace

FstAnalyser* build_analyser(NetworkVector* nv, NetworkPools* pools, LookupIndex* index) {
  bool complete = nv != nullptr && nv->count > 0;
  for (int i = 0; complete && i < nv->count; ++i) complete = nv->nets[i] != nullptr;
  if (!complete) {
    free_lookup_index(index);
    release_vector(nv);
    free_network_pools(pools);
    return nullptr;
  }
  auto* analyser = static_cast<FstAnalyser*>(std::calloc(1, sizeof(FstAnalyser)));
  if (analyser == nullptr) {
    free_lookup_index(index);
    release_vector(nv);
    free_network_pools(pools);
    out_of_memory(kLoadAnalyser);
  }
  analyser->pools = pools;
  analyser->index = index;
  ++g_live_analysers;
  try {
    analyser->main_net = nv_extract(nv, 0);
    Network* input_net = analyser->main_net;
    if (nv->count > 0) {
      analyser->cascade = nv;
      input_net = nv->nets[nv->count - 1];
    } else {
      free_nv(nv);
    }
    nv = nullptr;
    if (analyser->cascade != nullptr) {
      NetworkVector* cascade = analyser->cascade;
      for (int i = 0; i < cascade->count; ++i) {
        if (vectorize_requested(cascade->nets[i])) vectorize_network(cascade->nets[i]);
      }
      for (int i = 0; i < cascade->count; ++i) {
        Network* net = cascade->nets[i];
        if (net->start == nullptr || !(net->start->flags & kStateVectorized)) {
          stream_print(stderr, "WARNING: Transducer %d not vectorized, ", i + 1);
          stream_print(stderr, " needs :VECTORIZE-N 1 property\n");
          break;
        }
        GET_RANGE_MAP(net, 1);
      }
    }
    analyser->output_trie = make_symbol_trie(analyser->main_net->labels, kTrieUpper);
    analyser->main_net->upper_trie = analyser->output_trie;
    analyser->input_trie = make_symbol_trie(input_net->labels, kTrieLower);
    input_net->lower_trie = analyser->input_trie;
    for (LabelId id : {wildcard_label(), kRepetitionSymbol}) {
      if (id <= 0) continue;
      trie_add_symbol(analyser->output_trie, id);
      trie_add_symbol(analyser->input_trie, id);
    }
    mark_blocking(analyser);
    if (analyser->index == nullptr) analyser->index = make_lookup_index(analyser->main_net);
  } catch (...) {
    if (nv != nullptr) release_vector(nv);
    free_analyser(analyser);
    throw;
  }
  return analyser;
}

void free_analyser(FstAnalyser* analyser) {
  if (analyser == nullptr) return;
  // The search keeps the analyser and its main network by identity.
  forget_analyser(analyser, analyser->main_net);
  free_network_record(analyser->main_net);
  release_vector(analyser->cascade);
  // Every state, arc and arc vector of this analyser, and of no other.
  free_network_pools(analyser->pools);
  std::free(analyser->blocking);
  free_lookup_index(analyser->index);
  std::free(analyser);
  --g_live_analysers;
}

LabelId* PARSE_WORD(const FstAnalyser* analyser, const char* word) {
  return split_into_token_buffer(analyser->input_trie, word);
}

LabelId* parse_word_upper(const FstAnalyser* analyser, const char* word) {
  return split_into_token_buffer(analyser->output_trie, word);
}

long live_analyser_count() { return g_live_analysers; }

FstAnalyser* query_load_analyser() {
  std::FILE* stream = query_fopen("rb", stdin, true);
  if (stream == nullptr) return nullptr;
  return load_analyser(stream);
}

void print_legend(const Network* net) {
  std::vector<const FatChar*> lines;
  if (net == nullptr || !string_sequence_property(net, "LEGEND", true, &lines)) {
    console_print("Sorry, there is no legend for the current language.\n");
    return;
  }
  for (const FatChar* line : lines) {
    print_fat_string(line, stdout);
    console_print("\n");
  }
}

const char* runtime_version() { return kVersion; }

}  // namespace fst
