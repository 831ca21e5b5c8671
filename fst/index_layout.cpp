// Tests: tests/fst/index_layout_test.cpp
#include "fst/index_layout.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "fst/arc_code.h"
#include "fst/diagnostics.h"
#include "fst/side_tables.h"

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

// What the walk knows of a state, by state number.
constexpr std::uint8_t kFinal = 1;
constexpr std::uint8_t kLeft = 2;  // laid out; its reading bits are final
constexpr std::uint8_t kReadsLower = 4;
constexpr std::uint8_t kReadsUpper = 8;

// Receives the arc code's walk (fst/arc_code.h) and lays the index out.
class Sink {
 public:
  Sink(Network* net, bool start_final) : net_(net) {
    MAKE_LOOKUP_TABLES();
    lower_of_ = lower_of_table();
    upper_of_ = upper_of_table();
    label_count_ = lookup_tables_count();
    info_.push_back(start_final ? kFinal : 0);
    position_.push_back(0);
  }

  void enter(std::int32_t state) {
    open_.push_back(Open{state, arcs_.size(), false, false, via_lower_epsilon_,
                         via_upper_epsilon_, true});
  }

  void arc(std::int32_t source, LabelId label, std::int32_t dest, bool made, bool final) {
    (void)source;  // always the state on top
    if (label < 0 || label >= label_count_) fatal_error("Bad label id", kRoutine, label);
    Open& o = open_.back();
    const bool lower_epsilon = lower_of_[label] == kEpsilon;
    const bool upper_epsilon = upper_of_[label] == kEpsilon;
    KeepFlags(o, label);
    arcs_.push_back(PendingArc{label, dest});
    if (!lower_epsilon) o.reads_lower = true;
    if (!upper_epsilon) o.reads_upper = true;
    if (made) {
      info_.push_back(final ? kFinal : 0);
      position_.push_back(0);
      // Entered next if it has arcs; until then it is a state without any.
      via_lower_epsilon_ = lower_epsilon;
      via_upper_epsilon_ = upper_epsilon;
      pending_leaf_ = dest;
      return;
    }
    std::uint8_t at = info_[static_cast<std::size_t>(dest)];
    // A state not yet left is on the walk (a cycle): it counts as reading.
    bool left = (at & kLeft) != 0;
    if (lower_epsilon && (!left || (at & kReadsLower))) o.reads_lower = true;
    if (upper_epsilon && (!left || (at & kReadsUpper))) o.reads_upper = true;
  }

  void leave(std::int32_t state) {
    Open o = open_.back();
    open_.pop_back();
    const std::size_t count = arcs_.size() - o.first_arc;
    if (count > kIndexArcCount) fatal_error("Network too large", kRoutine, 0);
    std::uint8_t& info = info_[static_cast<std::size_t>(state)];
    std::uint32_t word = static_cast<std::uint32_t>(count) | ((info & kFinal) ? kIndexFinal : 0) |
                         (o.reads_lower ? kIndexReadsLower : 0) |
                         (o.reads_upper ? kIndexReadsUpper : 0);
    std::uint16_t* u = Place(state, word, count);
    for (std::size_t i = 0; i < count; ++i) {
      const PendingArc& a = arcs_[o.first_arc + i];
      u[2 + 3 * i] = static_cast<std::uint16_t>(a.label);
      set_index_word(u, static_cast<std::uint32_t>(2 + 3 * i + 1),
                     static_cast<std::uint32_t>(a.dest));  // a number until Finish
    }
    arcs_.resize(o.first_arc);
    info |= kLeft | (o.reads_lower ? kReadsLower : 0) | (o.reads_upper ? kReadsUpper : 0);
    if (!open_.empty()) {
      Open& parent = open_.back();
      if (o.reads_lower && o.via_lower_epsilon) parent.reads_lower = true;
      if (o.reads_upper && o.via_upper_epsilon) parent.reads_upper = true;
    }
  }

  // A state made without arcs is laid out when the walk moves on past it.
  void LeaveLeafIfAny() {
    if (pending_leaf_ < 0) return;
    std::int32_t s = pending_leaf_;
    pending_leaf_ = -1;
    std::uint8_t& info = info_[static_cast<std::size_t>(s)];
    Place(s, (info & kFinal) ? kIndexFinal : 0, 0);
    info |= kLeft;
  }
  void EnteredLeaf() { pending_leaf_ = -1; }

  // The start state alone (no arc code).
  void LayOutStartAlone() {
    Place(0, (info_[0] & kFinal) ? kIndexFinal : 0, 0);
    info_[0] |= kLeft;
  }

  // Destinations from numbers to positions; the index handed over.
  LookupIndex* Finish() {
    std::uint16_t* u = units_.data();
    const std::size_t size = units_.size();
    for (std::size_t p = 0; p < size;) {
      std::uint32_t count = index_word(u, static_cast<std::uint32_t>(p)) & kIndexArcCount;
      for (std::uint32_t i = 0; i < count; ++i) {
        auto at = static_cast<std::uint32_t>(p + 3 + 3 * i);
        set_index_word(u, at, position_[index_word(u, at)]);
      }
      p += kIndexStateUnits + kIndexArcUnits * count;
    }
    auto* x = new LookupIndex;
    x->start = position_[0];
    x->state_count = static_cast<std::uint32_t>(position_.size());
    x->size = size;
    x->units = units_.release();
    return x;
  }

  std::int32_t states() const { return static_cast<std::int32_t>(position_.size()); }

 private:
  struct Open {
    std::int32_t state;
    std::size_t first_arc;  // in arcs_
    bool reads_lower;
    bool reads_upper;
    bool via_lower_epsilon;  // the arc that made it reads nothing on that side
    bool via_upper_epsilon;
    bool deterministic;
  };
  struct PendingArc {
    LabelId label;
    std::int32_t dest;
  };

  // The network flags that adding the arc to a cell would keep.
  void KeepFlags(Open& o, LabelId label) {
    if (label == kEpsilon) {
      o.deterministic = false;
      net_->flags &= ~(kNetFlag0001 | kNetDeterministic | kNetEpsilonFree);
    }
    const Label* l = label_from_id(label);
    if (l->arity > net_->arity) net_->arity = l->arity;
    if (!o.deterministic) return;
    for (std::size_t i = o.first_arc; i < arcs_.size(); ++i) {
      if (arcs_[i].label == label) {
        o.deterministic = false;
        net_->flags &= ~(kNetFlag0001 | kNetDeterministic);
        return;
      }
    }
  }

  std::uint16_t* Place(std::int32_t state, std::uint32_t word, std::size_t arcs) {
    const std::size_t at = units_.size();
    const std::uint64_t need = kIndexStateUnits + kIndexArcUnits * arcs;
    if (at + need > 0xFFFFFFFFu) fatal_error("Network too large", kRoutine, 0);
    std::uint16_t* u = units_.extend(static_cast<std::size_t>(need));
    set_index_word(u, 0, word);
    position_[static_cast<std::size_t>(state)] = static_cast<std::uint32_t>(at);
    return u;
  }

  Network* net_;
  const LabelId* lower_of_;
  const LabelId* upper_of_;
  int label_count_;
  GrowArray<std::uint16_t> units_;
  GrowArray<std::uint32_t> position_;  // by state number
  GrowArray<std::uint8_t> info_;       // by state number
  std::vector<Open> open_;
  std::vector<PendingArc> arcs_;  // of the open states, in order
  bool via_lower_epsilon_ = false;
  bool via_upper_epsilon_ = false;
  std::int32_t pending_leaf_ = -1;
};

// The walk's events, with states made without arcs laid out as soon as the
// walk shows they get none.
class WalkSink {
 public:
  explicit WalkSink(Sink& sink) : sink_(sink) {}
  void enter(std::int32_t state) {
    sink_.EnteredLeaf();
    sink_.enter(state);
  }
  void arc(std::int32_t source, LabelId label, std::int32_t dest, bool made, bool final) {
    sink_.LeaveLeafIfAny();
    sink_.arc(source, label, dest, made, final);
  }
  void leave(std::int32_t state) {
    sink_.LeaveLeafIfAny();
    sink_.leave(state);
  }

 private:
  Sink& sink_;
};

}  // namespace

int IndexLayout::lay_out(Network* net, RecordInput& in, int lookahead,
                         std::int32_t declared_states, std::int32_t declared_arcs,
                         long* arcs_read) {
  index_.reset();
  Sink sink(net, (net->flags & kNetStartFinal) != 0);
  *arcs_read = 0;
  if (declared_arcs > 0) {
    WalkSink walk(sink);
    lookahead = walk_arc_code(in, lookahead, net->labels, declared_states, walk, arcs_read);
    sink.LeaveLeafIfAny();
  } else {
    sink.LayOutStartAlone();
  }
  net->state_count = sink.states();
  net->arc_count = static_cast<std::int32_t>(*arcs_read);
  index_.reset(sink.Finish());
  return lookahead;
}

}  // namespace fst
