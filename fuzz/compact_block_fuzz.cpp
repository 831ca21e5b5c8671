// An arc block from the input: its fields walked with the decoders of every
// compaction type (the inline and the run-time-dispatched ones must agree),
// then searched as a compacted main network unchecked, after the load's
// check of the start state, and after the check of every state.
// Input: byte 0 flags (0x80 state headers, 0x40 final start), byte 1 the
// number of labels (1-8, from kLabels), byte 2 the start offset, then a
// word as in SplitWord, then the block (byte 0 its type).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/facade.h"
#include "fst/format/arc_block.h"
#include "fst/model/alphabet.h"
#include "fst/model/labels.h"
#include "fst/model/network.h"
#include "fst/model/network_pools.h"
#include "fst/model/network_vector.h"
#include "fst/search/analyser.h"
#include "fuzz/fuzz_support.h"

namespace {

// Upper:lower; a lone name is the symbol on both sides, "0" epsilon, "?"
// OTHER.
const struct {
  const char* upper;
  const char* lower;
} kLabels[] = {{"a", "a"}, {"b", "b"}, {"x", "0"}, {"+n", "0"},
               {"?", "?"}, {"c", "c"}, {"a", "b"}, {"&", "&"}};

fst::LabelId Symbol(const char* name) {
  if (std::strcmp(name, "0") == 0) return fst::kEpsilon;
  if (std::strcmp(name, "?") == 0) return fst::kOther;
  return fst::intern_symbol_by_name(name);
}

fst::LabelId LabelAt(int i) {
  fst::LabelId upper = Symbol(kLabels[i].upper), lower = Symbol(kLabels[i].lower);
  return upper == lower ? upper : fst::intern_pair(upper, lower);
}

// Walks the block from offset 1 as one run of arcs (with state headers
// where `mode` says so), with the inline decoders of kType and the
// dispatched ones side by side. A disagreement is a fault of the decoders.
template <int kType>
void WalkBlock(std::string_view block, unsigned mode) {
  auto* base = reinterpret_cast<const unsigned char*>(block.data());
  auto end = static_cast<std::uint32_t>(block.size());
  fst::BlockCursor a{base, 1, end}, b{base, 1, end};
  for (unsigned step = 0; a.pos < end; ++step) {
    bool ok_a, ok_b;
    std::uint32_t va = 0, vb = 0;
    switch ((mode >> (step % 8)) & 3) {
      case 0: {
        fst::ArcHeader ha{}, hb{};
        ok_a = fst::read_arc_header<kType>(&a, &ha);
        ok_b = fst::read_arc_header(kType, &b, &hb);
        va = ha.index * 4 + ha.last * 2 + ha.final;
        vb = hb.index * 4 + hb.last * 2 + hb.final;
        break;
      }
      case 1:
        ok_a = fst::read_destination<kType>(&a, &va);
        ok_b = fst::read_destination(kType, &b, &vb);
        break;
      case 2:
        ok_a = fst::skip_destination<kType>(&a);
        ok_b = fst::skip_destination(kType, &b);
        break;
      default:
        ok_a = fst::skip_state_header<kType>(&a);
        ok_b = fst::skip_state_header(kType, &b);
        break;
    }
    if (ok_a != ok_b || a.pos != b.pos || (ok_a && va != vb)) std::abort();
    if (!ok_a) break;
  }
}

void WalkAllTypes(std::string_view block, unsigned mode) {
  WalkBlock<0>(block, mode);
  WalkBlock<1>(block, mode);
  WalkBlock<2>(block, mode);
  WalkBlock<3>(block, mode);
  WalkBlock<4>(block, mode);
  WalkBlock<fst::kCompactFixed>(block, mode);
  WalkBlock<fst::kCompactRefused>(block, mode);
}

fst::FstAnalyser* BuildAnalyser(std::string_view block, unsigned flags, int labels,
                                std::int32_t start) {
  fst::NetworkPools* pools = fst::make_network_pools();
  fst::NetworkPools* previous = fst::set_current_network_pools(pools);
  fst::Network* net = fst::MAKE_NETWORK();
  fst::set_current_network_pools(previous);
  net->flags |= fst::kNetCompacted;
  if (flags & 0x80) net->flags |= fst::kNetStateHeaders;
  if (flags & 0x40) net->flags |= fst::kNetStartFinal;
  net->labels = fst::MAKE_ALPH(labels, fst::kLabelAlph);
  for (int i = 0; i < labels; ++i) net->labels->items[i] = LabelAt(i);
  net->compact_labels = fst::copy_alph(net->labels);
  net->arc_block = static_cast<unsigned char*>(std::malloc(block.size() + 1));
  std::memcpy(net->arc_block, block.data(), block.size());
  net->arc_block_length = static_cast<std::int32_t>(block.size());
  net->start_offset = start;
  net->state_count = 1;
  fst::NetworkVector* nv = fst::MAKE_NV(1);
  nv->nets[0] = net;
  return fst::build_analyser(nv, pools);
}

// Fixed words too when `all`, else only the input's.
void Search(fst::FstAnalyser* analyser, const std::string& word, bool all) {
  static const char* const kWords[] = {"", "ab", "&b", "a*", "+n"};
  std::vector<std::string> results;
  for (fst::FstDirection d : {fst::kFstUp, fst::kFstDown}) {
    if (all) {
      for (const char* w : kWords) fst::fst_apply(analyser, &results, w, d);
    }
    fst::fst_apply(analyser, &results, word.c_str(), d);
    results.clear();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  unsigned flags = data[0];
  int labels = data[1] & 15;
  labels = labels < 1 ? 1 : labels > 8 ? 8 : labels;
  std::int32_t start = data[2];
  fuzz::WordAndRest in = fuzz::SplitWord(data + 3, size - 3);
  WalkAllTypes(in.rest, flags | static_cast<unsigned>(data[1]) << 8);
  if (in.rest.empty()) return 0;

  // Epsilon-input cycles are two bytes away in a block.
  fuzz::FreshRuntime runtime(300);
  fst::FstAnalyser* analyser = nullptr;
  try {
    analyser = BuildAnalyser(in.rest, flags, labels, start);
  } catch (const fst::FatalError&) {
    return 0;
  }
  if (analyser == nullptr) return 0;
  // The search must be safe on a block nobody checked; after the load's
  // check of the start state, where it checks and marks the other states as
  // it meets them; and after the check of every state.
  Search(analyser, in.word, true);
  for (void (*check)(fst::Network*) : {fst::check_arc_block_start, fst::check_arc_block}) {
    bool sound = true;
    try {
      check(analyser->main_net);
    } catch (const fst::FatalError&) {
      sound = false;
    }
    if (sound) Search(analyser, in.word, check == fst::check_arc_block_start);
  }
  fst::fst_free(analyser);
  return 0;
}
