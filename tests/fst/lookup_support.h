// Small analysers built in memory for the lookup tests: a network is written
// as a list of arcs between numbered states, each arc label a symbol name
// ("a", "+n") or an upper:lower pair ("a:b"), with "%e" for epsilon and
// "%?" for OTHER.
#ifndef VORUREZE_TESTS_FST_LOOKUP_SUPPORT_H_
#define VORUREZE_TESTS_FST_LOOKUP_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fst/facade.h"
#include "fst/format/net_writer.h"
#include "fst/model/network_pools.h"
#include "fst/model/network_vector.h"
#include "fst/search/analyser.h"
#include "fst/search/lookup.h"
#include "tests/fst/test_support.h"

namespace fst_test {

inline fst::LabelId Symbol(const std::string& name) {
  if (name == "%e") return fst::kEpsilon;
  if (name == "%?") return fst::kOther;
  return fst::intern_symbol_by_name(name.c_str());
}

// "a" is the symbol a, "a:b" the pair of upper a and lower b; a label with
// equal sides is the symbol itself. A lone ":" is the symbol ":".
inline fst::LabelId LabelOf(const std::string& text) {
  std::string::size_type colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return Symbol(text);
  fst::LabelId upper = Symbol(text.substr(0, colon));
  fst::LabelId lower = Symbol(text.substr(colon + 1));
  return upper == lower ? upper : fst::intern_pair(upper, lower);
}

struct ArcSpec {
  int from;
  std::string label;
  int to;
};

// A network of `states` states (0 is the start) with the given final states
// and arcs (added in the order given). Its label alphabet lists every arc
// label in order of first use; `extra_labels` are added to it (for labels
// no arc carries, such as OTHER).
inline fst::Network* BuildNetwork(int states, std::initializer_list<int> finals,
                                  const std::vector<ArcSpec>& arcs,
                                  std::initializer_list<const char*> extra_labels = {}) {
  fst::Network* net = fst::MAKE_NETWORK();
  std::vector<fst::State*> s(static_cast<std::size_t>(states));
  for (int i = states - 1; i >= 0; --i) s[i] = fst::make_state(nullptr, net);
  net->start = s[0];
  for (int f : finals) s[f]->flags |= fst::kStateFinal;
  std::vector<fst::LabelId> labels;
  auto note = [&labels](fst::LabelId id) {
    for (fst::LabelId l : labels) {
      if (l == id) return;
    }
    labels.push_back(id);
  };
  for (const ArcSpec& a : arcs) {
    fst::LabelId id = LabelOf(a.label);
    note(id);
    fst::add_arc(fst::make_arc(id, s[a.to], net), s[a.from], net);
  }
  for (const char* extra : extra_labels) note(LabelOf(extra));
  net->labels = fst::MAKE_ALPH(static_cast<int>(labels.size()), fst::kLabelAlph);
  for (std::size_t i = 0; i < labels.size(); ++i) net->labels->items[i] = labels[i];
  return net;
}

// A network that reads each SURFACE and writes its ANALYSIS: one chain of
// states per pair from the start state, byte by byte, the shorter side
// padded with epsilon.
inline fst::Network* PairsNetwork(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<ArcSpec> arcs;
  int states = 1;
  std::vector<int> finals;
  for (const auto& [surface, analysis] : pairs) {
    std::size_t n = std::max(surface.size(), analysis.size());
    int from = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::string upper = i < analysis.size() ? std::string(1, analysis[i]) : "%e";
      std::string lower = i < surface.size() ? std::string(1, surface[i]) : "%e";
      arcs.push_back({from, upper + ":" + lower, states});
      from = states++;
    }
    finals.push_back(from);
  }
  fst::Network* net = BuildNetwork(states, {}, arcs);
  std::vector<fst::State*> by_number;
  for (fst::State* s = net->states; s != nullptr; s = s->next) by_number.push_back(s);
  for (int f : finals) by_number[static_cast<std::size_t>(f)]->flags |= fst::kStateFinal;
  return net;
}

// The bytes of a network file holding `nets` (main network first), which
// are freed.
inline std::string NetworkFileBytes(const std::vector<fst::Network*>& nets) {
  std::vector<std::unique_ptr<fst::NetworkView>> views;
  std::vector<const fst::NetworkSource*> sources;
  for (fst::Network* net : nets) {
    views.push_back(std::make_unique<fst::NetworkView>(net));
    sources.push_back(views.back().get());
  }
  std::string bytes = fst::encode_network_file(sources);
  views.clear();
  for (fst::Network* net : nets) fst::free_network(net);
  return bytes;
}

// Builds networks into a pool set of their own, as a load does.
class PoolScope {
 public:
  PoolScope()
      : pools_(fst::make_network_pools()), previous_(fst::set_current_network_pools(pools_)) {}
  PoolScope(const PoolScope&) = delete;
  PoolScope& operator=(const PoolScope&) = delete;
  ~PoolScope() { fst::set_current_network_pools(previous_); }
  fst::NetworkPools* pools() const { return pools_; }

 private:
  fst::NetworkPools* pools_;
  fst::NetworkPools* previous_;
};

// An analyser of the networks made by `make` (main network first), built
// into pools of its own; free with fst::fst_free.
template <typename F>
fst::FstAnalyser* MakeAnalyser(F make) {
  fst::NetworkPools* pools;
  std::vector<fst::Network*> nets;
  {
    PoolScope scope;
    pools = scope.pools();
    nets = make();
  }
  fst::NetworkVector* nv = fst::MAKE_NV(static_cast<int>(nets.size()));
  for (std::size_t i = 0; i < nets.size(); ++i) nv->nets[i] = nets[i];
  return fst::build_analyser(nv, pools);
}

inline fst::FstAnalyser* MakeAnalyser(int states, std::initializer_list<int> finals,
                                      const std::vector<ArcSpec>& arcs,
                                      std::initializer_list<const char*> extra_labels = {}) {
  return MakeAnalyser(
      [&] { return std::vector<fst::Network*>{BuildNetwork(states, finals, arcs, extra_labels)}; });
}

inline std::vector<std::string> Analyse(fst::FstAnalyser* a, const std::string& word,
                                        fst::FstDirection direction = fst::kFstUp) {
  std::vector<std::string> out;
  fst::fst_apply(a, &out, word.c_str(), direction);
  return out;
}

// The runtime started as the facade starts it.
class LookupTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_EQ(0, fst::fst_initialize());
    fst::init_lookup();
  }
};

}  // namespace fst_test

#endif  // VORUREZE_TESTS_FST_LOOKUP_SUPPORT_H_
