// Tests: tests/fst/index_layout_test.cpp
#include "fst/search/index_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "fst/format/arc_code.h"
#include "fst/base/diagnostics.h"
#include "fst/search/side_tables.h"
#include "platform/large_memory.h"

namespace fst {
namespace {

// The layout builds the index make_lookup_index would build from the cells,
// and reports in its name on purpose: a network is refused in the same words
// whichever builder met it.
constexpr const char* kRoutine = kMakeLookupIndex;

constexpr std::uint32_t kNotLaidOut = 0xFFFFFFFFu;

// What matters of a label to the layout, by label id.
constexpr std::uint8_t kLowerEpsilon = 1;  // reads nothing on the lower side
constexpr std::uint8_t kUpperEpsilon = 2;
constexpr std::uint8_t kRaisesArity = 4;  // its arity is above the network's
constexpr std::uint8_t kEpsilonLabel = 8;
constexpr std::uint8_t kKeepsFlags = kRaisesArity | kEpsilonLabel;

// Whether a state reads on each side: the same bit positions as the
// labels' epsilon bits, so that an arc's kind selects its destination's.
constexpr std::uint32_t kReadsLower = 1;
constexpr std::uint32_t kReadsUpper = 2;
constexpr std::uint32_t kReadsBoth = kReadsLower | kReadsUpper;

// The rest of an open state's bits.
constexpr int kViaShift = 2;  // the kind (epsilon bits) of the arc that made it
constexpr std::uint32_t kOpenFinal = 16;
constexpr std::uint32_t kOpenDeterministic = 32;
constexpr std::uint32_t kOpenLastRead = 64;  // its last arc made the state above it

// A state entered and not yet left.
struct Open {
  std::int32_t state;
  std::uint32_t first_arc;  // its first arc on the arc stack
  std::uint32_t bits;       // kReads*, the making arc's kind << kViaShift, kOpen*
};

// An arc read, waiting for its state to be laid out.
struct PendingArc {
  LabelId label;
  std::uint32_t where;  // the destination's position, or kNotLaidOut
  std::int32_t dest;    // its number
};

// A destination on a cycle, filled in once every state is laid out.
struct Cycle {
  std::uint32_t at;  // its unit in the index
  std::int32_t dest;
};

template <typename T>
[[gnu::noinline]] T* Regrow(T* items, std::size_t count) {
  auto* grown = static_cast<T*>(std::realloc(items, count * sizeof(T)));
  if (grown == nullptr) throw std::bad_alloc();
  return grown;
}

// One of the large arrays of a layout (platform/large_memory.h), with its
// capacity.
template <typename T>
struct LargeArray {
  LargeArray() = default;
  LargeArray(const LargeArray&) = delete;
  LargeArray& operator=(const LargeArray&) = delete;
  ~LargeArray() { platform::FreeLarge(items, capacity * sizeof(T)); }

  // Room for `count` items, the first `kept` kept; returns the items.
  [[gnu::noinline]] T* Resize(std::size_t count, std::size_t kept) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    auto* grown = static_cast<T*>(platform::AllocateLarge(count * sizeof(T)));
    if (grown == nullptr) throw std::bad_alloc();
    if (kept > 0) std::memcpy(grown, items, kept * sizeof(T));
    platform::FreeLarge(items, capacity * sizeof(T));
    items = grown;
    capacity = count;
    return grown;
  }

  T* items = nullptr;
  std::size_t capacity = 0;
};

// The arrays of one layout. The walk keeps working copies of the pointers
// and sizes in locals, so that they stay in registers across millions of
// arcs, and stores a pointer back here whenever it grows an array; a fatal
// error thrown from the middle of the walk then frees them all.
struct LayoutArrays {
  LayoutArrays() = default;
  LayoutArrays(const LayoutArrays&) = delete;
  LayoutArrays& operator=(const LayoutArrays&) = delete;
  ~LayoutArrays() {
    std::free(open);
    std::free(arcs);
  }

  LargeArray<std::uint16_t> units;    // the index
  LargeArray<std::uint32_t> position;  // by state number: where it is laid out
  // By state number, once laid out: kReads*. Asked again by every later arc
  // into the state that reads nothing on a side; a byte array of its own
  // answers that without a read of the index, whose tens of megabytes those
  // states are scattered over.
  LargeArray<std::uint8_t> reads;
  Open* open = nullptr;
  PendingArc* arcs = nullptr;  // of the open states, in order
};

// What the layout reads of a label, by label id, and the network flags
// that adding an arc to a cell would keep.
class LabelKinds {
 public:
  explicit LabelKinds(Network* net) : net_(net) {
    MAKE_LOOKUP_TABLES();
    const LabelId* lower_of = lower_of_table();
    const LabelId* upper_of = upper_of_table();
    const int count = lookup_tables_count();
    kind_.assign(static_cast<std::size_t>(count), 0);
    for (int id = 0; id < count; ++id) {
      std::uint8_t k = 0;
      if (lower_of[id] == kEpsilon) k |= kLowerEpsilon;
      if (upper_of[id] == kEpsilon) k |= kUpperEpsilon;
      if (id == kEpsilon) k |= kEpsilonLabel;
      const Label* l = label_from_id(id);
      if (l != nullptr && l->arity > net->arity) k |= kRaisesArity;
      kind_[static_cast<std::size_t>(id)] = k;
    }
  }

  const std::uint8_t* table() const { return kind_.data(); }
  bool deterministic() const { return (net_->flags & kNetDeterministic) != 0; }
  std::uint32_t count() const { return static_cast<std::uint32_t>(kind_.size()); }

  // For an arc with kKeepsFlags from the open state whose bits are `*bits`.
  [[gnu::noinline]] void KeepFlags(std::uint32_t* bits, LabelId label, std::uint32_t kind) {
    if (kind & kEpsilonLabel) {
      *bits &= ~kOpenDeterministic;
      net_->flags &= ~(kNetFlag0001 | kNetDeterministic | kNetEpsilonFree);
    }
    if (kind & kRaisesArity) {
      net_->arity = label_from_id(label)->arity;
      for (std::size_t id = 0; id < kind_.size(); ++id) {
        const Label* l = label_from_id(static_cast<int>(id));
        if (l == nullptr || l->arity <= net_->arity) kind_[id] &= ~kRaisesArity;
      }
    }
  }

  // A state with two arcs of one label makes the network nondeterministic,
  // as adding the arcs to a cell would. Checked once a state's arcs are all
  // read (the flag only ever goes off, so when does not matter): a label
  // seen already in this state carries the state's stamp.
  [[gnu::noinline]] void KeepDeterministic(const PendingArc* arcs, std::size_t count) {
    if (count <= 8) {
      for (std::size_t i = 1; i < count; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
          if (arcs[i].label == arcs[j].label) return LoseDeterminism();
        }
      }
      return;
    }
    if (stamp_.size() < kind_.size()) stamp_.resize(kind_.size(), 0);
    ++serial_;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t& seen = stamp_[static_cast<std::size_t>(arcs[i].label)];
      if (seen == serial_) return LoseDeterminism();
      seen = serial_;
    }
  }

 private:
  void LoseDeterminism() { net_->flags &= ~(kNetFlag0001 | kNetDeterministic); }

  Network* net_;
  std::vector<std::uint8_t> kind_;
  std::vector<std::uint32_t> stamp_;  // by label id: the serial of the state that has it
  std::uint32_t serial_ = 0;
};

// What a layout made.
struct Laid {
  std::size_t units = 0;   // index units in use
  std::int32_t states = 0;
  long arcs = 0;
  std::vector<Cycle> cycles;
};

// Positions are 32 bits: an index never holds more units than this.
constexpr std::size_t kMaxUnits = 0xFFFFFFFFu;

// Room for `need` more units after `size`, or the fatal error of a network
// whose positions would not fit; returns the new capacity.
[[gnu::noinline]] std::size_t GrowUnits(LargeArray<std::uint16_t>& units, std::size_t size,
                                        std::size_t need) {
  if (static_cast<std::uint64_t>(size) + need > kMaxUnits) {
    fatal_error(FatalKind::kFormat, "Network too large", kRoutine, 0);
  }
  std::size_t grown = units.capacity;
  while (grown - size < need) grown = grown > kMaxUnits / 2 ? kMaxUnits : grown * 2;
  units.Resize(grown, size);
  return grown;
}

// Room for the index of `states` states and `arcs` arcs.
std::size_t UnitsFor(std::size_t states, std::size_t arcs) {
  return static_cast<std::size_t>(kIndexStateUnits) * states +
         static_cast<std::size_t>(kIndexArcUnits) * arcs;
}

// The walk of the arc code (as walk_arc_code in fst/format/arc_code.h
// describes it, making its checks through the same functions) fused with
// the layout of the index. A state is laid out when the walk leaves it; its
// arcs wait on a stack until then. Each destination's position is filled in
// as soon as it is known: at once for a state laid out already, when it is
// left for a state the arc made; a state still on the walk (a cycle) is
// filled in at the end. `a`'s large arrays come in with room for one
// state at least and grow as needed.
template <typename Bytes>
int LayOutArcCode(Bytes& in, int c, const Alphabet* labels, std::int32_t declared_states,
                  bool start_final, LabelKinds& kinds, LayoutArrays& a, Laid* laid) {
  const std::int32_t label_count = labels->len;
  const LabelId* const label_at = labels->items;
  const std::uint8_t* const kind_of = kinds.table();
  const std::uint32_t kind_count = kinds.count();

  std::uint16_t* units = a.units.items;
  std::size_t units_size = 0, units_cap = a.units.capacity;
  std::uint32_t* position = a.position.items;
  std::uint8_t* reads = a.reads.items;
  std::size_t states_cap = a.position.capacity;
  Open* open = a.open;
  std::size_t depth = 0, open_cap = 64;
  open = a.open = Regrow(open, open_cap);
  PendingArc* arcs = a.arcs;
  std::size_t arc_top = 0, arcs_cap = 256;
  arcs = a.arcs = Regrow(arcs, arcs_cap);

  std::int32_t made = 1;
  long arcs_read = 0;
  position[0] = kNotLaidOut;
  reads[0] = 0;
  open[depth++] = Open{0, 0, (start_final ? kOpenFinal : 0) | kOpenDeterministic};

  auto make_state = [&](std::int32_t state) {
    if (static_cast<std::size_t>(state) >= states_cap) {
      states_cap *= 2;
      position = a.position.Resize(states_cap, static_cast<std::size_t>(state));
      reads = a.reads.Resize(states_cap, static_cast<std::size_t>(state));
    }
    position[state] = kNotLaidOut;
    reads[state] = 0;
  };
  auto kind_for = [&](LabelId label, std::uint32_t* bits) -> std::uint32_t {
    if (static_cast<std::uint32_t>(label) >= kind_count)
      fatal_error(FatalKind::kFormat, "Bad label id", kRoutine, label);
    const std::uint32_t kind = kind_of[label];
    if (kind & kKeepsFlags) kinds.KeepFlags(bits, label, kind);
    *bits |= ~kind & kReadsBoth;
    return kind;
  };
  auto place = [&](std::int32_t state, std::uint32_t word, std::size_t count) -> std::uint32_t {
    const std::size_t need = static_cast<std::size_t>(UnitsFor(1, count));
    // The capacity never passes the last position, so room means a position.
    if (units_cap - units_size < need) {
      units_cap = GrowUnits(a.units, units_size, need);
      units = a.units.items;
    }
    const auto at = static_cast<std::uint32_t>(units_size);
    set_index_word(units, at, word);
    position[state] = at;
    units_size += need;
    return at;
  };
  auto push_arc = [&](LabelId label, std::uint32_t where, std::int32_t dest) {
    if (arc_top == arcs_cap) {
      arcs_cap *= 2;
      arcs = a.arcs = Regrow(arcs, arcs_cap);
    }
    arcs[arc_top++] = PendingArc{label, where, dest};
  };
  auto leave = [&]() {
    const Open o = open[--depth];
    const std::size_t count = arc_top - o.first_arc;
    if ((o.bits & kOpenDeterministic) && count > 1 && kinds.deterministic()) {
      kinds.KeepDeterministic(arcs + o.first_arc, count);
    }
    if (count > kIndexArcCount) fatal_error(FatalKind::kFormat, "Network too large", kRoutine, 0);
    const std::uint32_t r = o.bits & kReadsBoth;
    const std::uint32_t word = static_cast<std::uint32_t>(count) |
                               ((o.bits & kOpenFinal) ? kIndexFinal : 0) |
                               ((r & kReadsLower) ? kIndexReadsLower : 0) |
                               ((r & kReadsUpper) ? kIndexReadsUpper : 0);
    const std::uint32_t at = place(o.state, word, count);
    reads[o.state] = static_cast<std::uint8_t>(r);
    std::uint16_t* u = units + at + kIndexStateUnits;
    const PendingArc* p = arcs + o.first_arc;
    for (std::size_t i = 0; i < count; ++i, u += kIndexArcUnits) {
      u[0] = static_cast<std::uint16_t>(p[i].label);
      std::memcpy(u + 1, &p[i].where, sizeof p[i].where);
      if (p[i].where == kNotLaidOut) {
        laid->cycles.push_back(Cycle{static_cast<std::uint32_t>(u + 1 - units), p[i].dest});
      }
    }
    arc_top = o.first_arc;
    if (depth > 0) {
      // The arc that made this state is the one before its own.
      arcs[arc_top - 1].where = at;
      open[depth - 1].bits |= r & (o.bits >> kViaShift);
    }
  };

  while (depth > 0) {
    const int header = c;
    const LabelId label = read_arc_code_label(in, c, label_count, label_at);
    ++arcs_read;
    c = in.next();
    if (c & 0x40) {
      const std::int32_t dest = make_arc_code_state(&made, declared_states);
      Open& top = open[depth - 1];
      const std::uint32_t kind = kind_for(label, &top.bits);
      if (header & 0x20) top.bits |= kOpenLastRead;
      make_state(dest);
      push_arc(label, kNotLaidOut, dest);
      if (depth == open_cap) {
        open_cap *= 2;
        open = a.open = Regrow(open, open_cap);
      }
      open[depth++] = Open{dest, static_cast<std::uint32_t>(arc_top),
                           (kind & kReadsBoth) << kViaShift |
                               ((header & 0x10) ? kOpenFinal : 0) | kOpenDeterministic};
      continue;  // `c` is the header of the new state's first arc
    }
    const std::int32_t number = finish_arc_code_number(in, c, 6, kGetArc);
    std::uint32_t where;
    if (number == made) {
      make_arc_code_state(&made, declared_states);
      kind_for(label, &open[depth - 1].bits);
      make_state(number);
      where = place(number, (header & 0x10) ? kIndexFinal : 0, 0);
    } else if (number > made) {
      no_arc_code_state(number);
    } else {
      std::uint32_t& bits = open[depth - 1].bits;
      const std::uint32_t kind = kind_for(label, &bits);
      where = position[number];
      if (where == kNotLaidOut) {
        // On the walk still (a cycle): it counts as reading.
        bits |= kReadsBoth;
      } else if (kind & kReadsBoth) {
        bits |= kind & reads[number];
      }
    }
    push_arc(label, where, number);
    if (header & 0x20) {
      do {
        leave();
      } while (depth > 0 && (open[depth - 1].bits & kOpenLastRead));
    }
    c = in.next();
  }
  laid->units = units_size;
  laid->states = made;
  laid->arcs = arcs_read;
  return c;
}

}  // namespace

int IndexLayout::lay_out(Network* net, RecordInput& in, int lookahead,
                         std::int32_t declared_states, std::int32_t declared_arcs,
                         long* arcs_read) {
  index_.reset();
  *arcs_read = 0;
  const bool start_final = (net->flags & kNetStartFinal) != 0;
  LayoutArrays a;
  Laid laid;
  if (declared_arcs <= 0) {
    // The start state alone.
    set_index_word(a.units.Resize(UnitsFor(1, 0), 0), 0, start_final ? kIndexFinal : 0);
    laid.units = UnitsFor(1, 0);
    laid.states = 1;
  } else {
    std::size_t states = static_cast<std::size_t>(declared_states > 0 ? declared_states : 1);
    std::size_t arcs = static_cast<std::size_t>(declared_arcs);
    LabelKinds kinds(net);
    auto run = [&](auto& bytes, long bound) {
      // An arc takes a byte at least and makes at most one state: a file
      // that declares more than it can hold gets room for what it holds.
      if (bound >= 0 && arcs > static_cast<std::size_t>(bound)) arcs = static_cast<std::size_t>(bound);
      if (bound < 0) arcs = std::min<std::size_t>(arcs, 1 << 16);
      if (states > arcs + 1) states = arcs + 1;
      a.position.Resize(states, 0);
      a.reads.Resize(states, 0);
      a.units.Resize(std::min(std::max<std::size_t>(UnitsFor(states, arcs), 64), kMaxUnits), 0);
      return LayOutArcCode(bytes, lookahead, net->labels, declared_states, start_final, kinds, a,
                           &laid);
    };
    if (RecordWindow::usable(in)) {
      RecordWindow window(in);
      lookahead = run(window, window.remaining());
      window.finish();
    } else {
      lookahead = run(in, -1);
    }
  }
  for (const Cycle& c : laid.cycles) {
    set_index_word(a.units.items, c.at, a.position.items[static_cast<std::size_t>(c.dest)]);
  }
  net->state_count = laid.states;
  net->arc_count = static_cast<std::int32_t>(laid.arcs);
  *arcs_read = laid.arcs;
  auto* x = new LookupIndex;
  x->start = declared_arcs <= 0 ? 0 : a.position.items[0];
  x->state_count = static_cast<std::uint32_t>(laid.states);
  x->size = laid.units;
  // A file that declared far more than it held gives its room back.
  if (laid.units < a.units.capacity / 2) a.units.Resize(laid.units, laid.units);
  x->capacity = a.units.capacity;
  x->units = a.units.items;
  a.units.items = nullptr;
  a.units.capacity = 0;
  index_.reset(x);
  return lookahead;
}

}  // namespace fst
