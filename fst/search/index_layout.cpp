// Tests: tests/fst/index_layout_test.cpp
#include "fst/search/index_layout.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "fst/format/arc_code.h"
#include "fst/base/diagnostics.h"
#include "fst/search/side_tables.h"

namespace fst {
namespace {

constexpr const char* kRoutine = "make_lookup_index";

// An array that grows by std::realloc: a large one is moved by the system
// without copying, so growing never holds the old and the new array at once.
template <typename T>
class GrowArray {
 public:
  GrowArray() = default;
  GrowArray(const GrowArray&) = delete;
  GrowArray& operator=(const GrowArray&) = delete;
  ~GrowArray() { std::free(items_); }

  T& operator[](std::size_t i) { return items_[i]; }
  std::size_t size() const { return size_; }
  T* data() { return items_; }

  // Makes `n` more items (not initialised) and returns the first.
  T* extend(std::size_t n) {
    if (capacity_ - size_ < n) {
      std::size_t grown = capacity_ < 4096 ? 4096 : capacity_ * 2;
      while (grown - size_ < n) grown *= 2;
      auto* items = static_cast<T*>(std::realloc(items_, grown * sizeof(T)));
      if (items == nullptr) throw std::bad_alloc();
      items_ = items;
      capacity_ = grown;
    }
    T* first = items_ + size_;
    size_ += n;
    return first;
  }
  void push_back(T value) { *extend(1) = value; }

  // Hands the items to the caller (std::free), trimmed to their number.
  T* release() {
    if (size_ > 0 && size_ < capacity_) {
      if (auto* trimmed = static_cast<T*>(std::realloc(items_, size_ * sizeof(T)))) {
        items_ = trimmed;
      }
    }
    T* items = items_;
    items_ = nullptr;
    size_ = capacity_ = 0;
    return items;
  }

 private:
  T* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

constexpr std::uint32_t kNotLaidOut = 0xFFFFFFFFu;

// What matters of a label to the layout, by label id.
constexpr std::uint8_t kLowerEpsilon = 1;  // reads nothing on the lower side
constexpr std::uint8_t kUpperEpsilon = 2;
constexpr std::uint8_t kRaisesArity = 4;  // its arity is above the network's

// Receives the arc code's walk (fst/format/arc_code.h) and lays the index out. A
// state is laid out when the walk leaves it; its arcs wait on a stack until
// then. Each destination's position is filled in as soon as it is known:
// at once for a state laid out already, when it is left for a state the
// arc made; a state still on the walk (a cycle) is filled in at the end.
class Sink {
 public:
  Sink(Network* net, bool start_final) : net_(net) {
    MAKE_LOOKUP_TABLES();
    const LabelId* lower_of = lower_of_table();
    const LabelId* upper_of = upper_of_table();
    const int count = lookup_tables_count();
    kind_.assign(static_cast<std::size_t>(count), 0);
    for (int id = 0; id < count; ++id) {
      std::uint8_t k = 0;
      if (lower_of[id] == kEpsilon) k |= kLowerEpsilon;
      if (upper_of[id] == kEpsilon) k |= kUpperEpsilon;
      const Label* l = label_from_id(id);
      if (l != nullptr && l->arity > net->arity) k |= kRaisesArity;
      kind_[static_cast<std::size_t>(id)] = k;
    }
    position_.push_back(kNotLaidOut);
    next_final_ = start_final;
  }

  void enter(std::int32_t state) {
    open_.push_back(Open{state, arcs_.size(), made_by_, false, false, next_via_lower_epsilon_,
                         next_via_upper_epsilon_, next_final_, true});
  }

  void arc(LabelId label, std::int32_t dest, ArcCodeMade made, bool final) {
    if (label < 0 || static_cast<std::size_t>(label) >= kind_.size()) {
      fatal_error("Bad label id", kRoutine, label);
    }
    Open& o = open_.back();
    const std::uint8_t kind = kind_[static_cast<std::size_t>(label)];
    if (label == kEpsilon || (kind & kRaisesArity) || o.deterministic) KeepFlags(o, label, kind);
    const bool lower_epsilon = (kind & kLowerEpsilon) != 0;
    const bool upper_epsilon = (kind & kUpperEpsilon) != 0;
    if (!lower_epsilon) o.reads_lower = true;
    if (!upper_epsilon) o.reads_upper = true;
    std::uint32_t where = kNotLaidOut;
    if (made == kMadeWithoutArcs) {
      position_.push_back(kNotLaidOut);
      where = Place(dest, final ? kIndexFinal : 0, 0);
    } else if (made == kMadeWithArcs) {
      position_.push_back(kNotLaidOut);
      made_by_ = arcs_.size();
      next_final_ = final;
      next_via_lower_epsilon_ = lower_epsilon;
      next_via_upper_epsilon_ = upper_epsilon;
    } else {
      where = position_[static_cast<std::size_t>(dest)];
      if (where == kNotLaidOut) {
        // On the walk still (a cycle): it counts as reading.
        if (lower_epsilon) o.reads_lower = true;
        if (upper_epsilon) o.reads_upper = true;
      } else if (lower_epsilon || upper_epsilon) {
        const std::uint32_t word = index_word(units_.data(), where);
        if (lower_epsilon && (word & kIndexReadsLower)) o.reads_lower = true;
        if (upper_epsilon && (word & kIndexReadsUpper)) o.reads_upper = true;
      }
    }
    arcs_.push_back(PendingArc{label, where, dest});
  }

  void leave(std::int32_t state) {
    const Open o = open_.back();
    open_.pop_back();
    const std::size_t count = arcs_.size() - o.first_arc;
    if (count > kIndexArcCount) fatal_error("Network too large", kRoutine, 0);
    const std::uint32_t word = static_cast<std::uint32_t>(count) | (o.final ? kIndexFinal : 0) |
                               (o.reads_lower ? kIndexReadsLower : 0) |
                               (o.reads_upper ? kIndexReadsUpper : 0);
    const std::uint32_t at = Place(state, word, count);
    std::uint16_t* u = units_.data() + at;
    for (std::size_t i = 0; i < count; ++i) {
      const PendingArc& a = arcs_[o.first_arc + i];
      u[2 + 3 * i] = static_cast<std::uint16_t>(a.label);
      set_index_word(u, static_cast<std::uint32_t>(3 + 3 * i), a.where);
      if (a.where == kNotLaidOut) {
        cycles_.push_back(Cycle{at + static_cast<std::uint32_t>(3 + 3 * i), a.dest});
      }
    }
    arcs_.resize(o.first_arc);
    if (!open_.empty()) {
      arcs_[o.made_by].where = at;
      Open& parent = open_.back();
      if (o.reads_lower && o.via_lower_epsilon) parent.reads_lower = true;
      if (o.reads_upper && o.via_upper_epsilon) parent.reads_upper = true;
    }
  }

  // The start state alone (no arc code).
  void LayOutStartAlone() { Place(0, next_final_ ? kIndexFinal : 0, 0); }

  LookupIndex* Finish() {
    for (const Cycle& c : cycles_) {
      set_index_word(units_.data(), c.at, position_[static_cast<std::size_t>(c.dest)]);
    }
    auto* x = new LookupIndex;
    x->start = position_[0];
    x->state_count = static_cast<std::uint32_t>(position_.size());
    x->size = units_.size();
    x->units = units_.release();
    return x;
  }

  std::int32_t states() const { return static_cast<std::int32_t>(position_.size()); }

 private:
  struct Open {
    std::int32_t state;
    std::size_t first_arc;  // in arcs_
    std::size_t made_by;    // the arc (in arcs_) that made it
    bool reads_lower;
    bool reads_upper;
    bool via_lower_epsilon;  // the arc that made it reads nothing on that side
    bool via_upper_epsilon;
    bool final;
    bool deterministic;
  };
  struct PendingArc {
    LabelId label;
    std::uint32_t where;  // the destination's position, or kNotLaidOut
    std::int32_t dest;    // its number
  };
  struct Cycle {
    std::uint32_t at;  // the unit of a destination to fill in
    std::int32_t dest;
  };

  // The network flags that adding the arc to a cell would keep.
  void KeepFlags(Open& o, LabelId label, std::uint8_t kind) {
    if (label == kEpsilon) {
      o.deterministic = false;
      net_->flags &= ~(kNetFlag0001 | kNetDeterministic | kNetEpsilonFree);
    }
    if (kind & kRaisesArity) {
      net_->arity = label_from_id(label)->arity;
      for (std::size_t id = 0; id < kind_.size(); ++id) {
        const Label* l = label_from_id(static_cast<int>(id));
        if (l == nullptr || l->arity <= net_->arity) kind_[id] &= ~kRaisesArity;
      }
    }
    if (!o.deterministic) return;
    for (std::size_t i = o.first_arc; i < arcs_.size(); ++i) {
      if (arcs_[i].label == label) {
        o.deterministic = false;
        net_->flags &= ~(kNetFlag0001 | kNetDeterministic);
        return;
      }
    }
  }

  std::uint32_t Place(std::int32_t state, std::uint32_t word, std::size_t arcs) {
    const std::size_t at = units_.size();
    const std::uint64_t need = kIndexStateUnits + kIndexArcUnits * arcs;
    if (at + need > 0xFFFFFFFFu) fatal_error("Network too large", kRoutine, 0);
    std::uint16_t* u = units_.extend(static_cast<std::size_t>(need));
    set_index_word(u, 0, word);
    position_[static_cast<std::size_t>(state)] = static_cast<std::uint32_t>(at);
    return static_cast<std::uint32_t>(at);
  }

  Network* net_;
  std::vector<std::uint8_t> kind_;  // by label id
  GrowArray<std::uint16_t> units_;
  GrowArray<std::uint32_t> position_;  // by state number
  std::vector<Open> open_;
  std::vector<PendingArc> arcs_;  // of the open states, in order
  std::vector<Cycle> cycles_;
  // Of the state made last, until it is entered.
  std::size_t made_by_ = 0;
  bool next_final_ = false;
  bool next_via_lower_epsilon_ = false;
  bool next_via_upper_epsilon_ = false;
};

}  // namespace

int IndexLayout::lay_out(Network* net, RecordInput& in, int lookahead,
                         std::int32_t declared_states, std::int32_t declared_arcs,
                         long* arcs_read) {
  index_.reset();
  Sink sink(net, (net->flags & kNetStartFinal) != 0);
  *arcs_read = 0;
  if (declared_arcs > 0) {
    lookahead = walk_arc_code(in, lookahead, net->labels, declared_states, sink, arcs_read);
  } else {
    sink.LayOutStartAlone();
  }
  net->state_count = sink.states();
  net->arc_count = static_cast<std::int32_t>(*arcs_read);
  index_.reset(sink.Finish());
  return lookahead;
}

}  // namespace fst
