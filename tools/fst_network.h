// A network built by the compilers of the command line, held in flat arrays
// (far smaller than runtime cells for lexicons of millions of arcs) and
// handed to the network writer as a NetworkSource.
//
// Ownership: the network owns its properties (names and values), released
// when it dies. Labels are ids of the runtime's label table.
#ifndef VORUREZE_TOOLS_FST_NETWORK_H_
#define VORUREZE_TOOLS_FST_NETWORK_H_

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/format/net_writer.h"
#include "fst/model/net_object.h"
#include "fst/model/network.h"

namespace tools {

// Flags of a freshly compiled network without self-loops; the reader clears
// those the labels of the arcs contradict (determinism, epsilon-freeness).
constexpr std::uint16_t kCompiledNetworkFlags = fst::kNetFlag0001 | fst::kNetFlag0002 |
                                                fst::kNetDeterministic | fst::kNetEpsilonFree |
                                                fst::kNetNoSelfLoops;

struct CompiledArc {
  std::int32_t dest;
  fst::LabelId label;
};

class CompiledNetwork : public fst::NetworkSource {
 public:
  CompiledNetwork() = default;
  CompiledNetwork(const CompiledNetwork&) = delete;
  CompiledNetwork& operator=(const CompiledNetwork&) = delete;
  ~CompiledNetwork() override {
    while (props_ != nullptr) {
      fst::Property* p = props_;
      props_ = p->next;
      fst::free_prop(p);
    }
  }

  // Arcs of state s are arcs[first_arc[s] .. first_arc[s + 1]).
  std::vector<std::uint32_t> first_arc = {0};
  std::vector<CompiledArc> arcs;
  std::vector<std::uint8_t> final;
  std::int32_t start = 0;

  // Appends a property; takes `name` (std::malloc) and `value`.
  void add_property(fst::FatChar* name, fst::Object* value) {
    auto* p = static_cast<fst::Property*>(std::calloc(1, sizeof(fst::Property)));
    if (p == nullptr) fst::out_of_memory("add_property");
    p->name = name;
    p->value = value;
    p->release = fst::free_object_value;
    fst::Property** link = &props_;
    while (*link != nullptr) link = &(*link)->next;
    *link = p;
  }

  std::int32_t state_count() const override { return static_cast<std::int32_t>(final.size()); }
  std::int32_t start_state() const override { return start; }
  bool is_final(std::int32_t s) const override { return final[static_cast<std::size_t>(s)] != 0; }
  std::int32_t arc_count(std::int32_t s) const override {
    return static_cast<std::int32_t>(first_arc[static_cast<std::size_t>(s) + 1] -
                                     first_arc[static_cast<std::size_t>(s)]);
  }
  void get_arc(std::int32_t s, std::int32_t i, fst::LabelId* label,
               std::int32_t* dest) const override {
    const CompiledArc& a =
        arcs[first_arc[static_cast<std::size_t>(s)] + static_cast<std::uint32_t>(i)];
    *label = a.label;
    *dest = a.dest;
  }
  // The reader attaches each arc before it knows the destination, so it
  // cannot see self-loops: the flag is settled here.
  std::uint16_t flags() const override {
    for (std::size_t s = 0; s + 1 < first_arc.size(); ++s) {
      for (std::uint32_t i = first_arc[s]; i < first_arc[s + 1]; ++i) {
        if (arcs[i].dest == static_cast<std::int32_t>(s)) {
          return kCompiledNetworkFlags & ~fst::kNetNoSelfLoops;
        }
      }
    }
    return kCompiledNetworkFlags;
  }
  const fst::Property* properties() const override { return props_; }

 private:
  fst::Property* props_ = nullptr;
};

}  // namespace tools

#endif  // VORUREZE_TOOLS_FST_NETWORK_H_
