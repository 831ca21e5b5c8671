// Tests: tests/fst/cascade_search_test.cpp
//
// The cascade search: the main network A walked together with a vectorized
// network B beneath it, whose lower side reads the tokens and whose upper
// side feeds A's lower side. From a pair of states (a, b) and token t:
// - tokens used up: report when both are final; then, unless B has just
//   moved alone, follow A's epsilon-input arcs with B staying, and A's
//   other arcs together with B's arcs that read nothing and write what the
//   A arc reads;
// - t within B's range map: for each arc of A, in order: an epsilon-input
//   arc with B staying (unless B has just moved alone); then each B label
//   that reads t (range map order) — one that writes nothing moves B alone
//   (tried at A's first arc only), one that writes what the A arc reads
//   moves both; then B's labels that read nothing and write what the A arc
//   reads. A state of A without arcs lets B read t alone;
// - t beyond the range map: nothing.
// The labels written to the path are A's arcs, except where B moves alone.
// A's states are walked through their arc lists (the load never vectorizes
// the main network); B's through their arc vectors, and a B state that is
// not vectorized has no labels. No repetition, wildcard or blocking rule
// applies here: the cascade reads the tokens as they are.
//
// Cost: one array read per B label (arc vectors are indexed by label id);
// the search runs on an explicit stack and allocates nothing after its
// first use.
#include <cstdint>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/search/searches.h"
#include "fst/search/side_tables.h"

namespace fst {
namespace {

enum class Mode : std::uint8_t {
  kEnter,       // not entered yet
  kEnd,         // tokens used up: A's arcs
  kTokenArcs,   // a token: A's arcs with B's labels
  kBAlone,      // a token, A without arcs: B reads it alone
};

struct Frame {
  State* a;
  State* b;
  const Arc* arc;  // the A arc being tried
  std::int32_t tpos;
  std::int32_t ppos;
  std::int32_t j;  // position in the B label list being tried
  Mode mode;
  std::uint8_t stage;  // kEnd, kTokenArcs: which B labels the arc is tried with
  bool alone;          // B has just moved alone
  bool first_arc;      // `arc` is A's first
};

std::vector<Frame> g_frames;

struct Walk {
  LabelId* path;
  const LabelId* lower_of;
  const LabelId* upper_of;
  const RangeEntry* range;
  std::int32_t range_size;
};

void push(State* a, State* b, std::int32_t tpos, std::int32_t ppos, bool alone) {
  g_frames.push_back(Frame{a, b, nullptr, tpos, ppos, 0, Mode::kEnter, 0, alone, false});
}

const ArcVector* vector_of(const State* b) {
  return (b->flags & kStateVectorized) ? b->vector : nullptr;
}

State* target_of(const ArcVector* v, LabelId e) {
  return v != nullptr && e >= 0 && e < v->size ? v->targets[e] : nullptr;
}

// Tries B's labels that read nothing and write `b` from list position f->j;
// pushes the first that leads somewhere (A moving along `a`).
bool try_epsilon_labels(Frame* f, const Walk& w, const Arc* a, LabelId b) {
  const ArcVector* v = vector_of(f->b);
  const Alphabet* eps = v != nullptr ? v->epsilon_labels : nullptr;
  const std::int32_t n = eps != nullptr ? eps->len : 0;
  while (f->j < n) {
    LabelId e = eps->items[f->j++];
    State* target = w.upper_of[e] == b ? target_of(v, e) : nullptr;
    if (target == nullptr) continue;
    w.path[f->ppos] = a->label;
    push(a->dest, target, f->tpos, f->ppos + 1, false);
    return true;
  }
  return false;
}

// Pushes the frame's next call; false when it has none left.
bool next_call(Frame* f, const LabelId* tokens, const Walk& w) {
  const LabelId t = tokens[f->tpos];
  switch (f->mode) {
    case Mode::kEnd:
      for (; f->arc != nullptr; f->arc = f->arc->next, f->stage = 0, f->j = 0) {
        const Arc* a = f->arc;
        const LabelId b = w.lower_of[a->label];
        if (b == kEpsilon) {
          if (f->stage != 0) continue;
          f->stage = 1;
          w.path[f->ppos] = a->label;
          push(a->dest, f->b, f->tpos, f->ppos + 1, false);
          return true;
        }
        if (try_epsilon_labels(f, w, a, b)) return true;
      }
      return false;
    case Mode::kTokenArcs:
      for (; f->arc != nullptr;
           f->arc = f->arc->next, f->stage = 0, f->j = 0, f->first_arc = false) {
        const Arc* a = f->arc;
        const LabelId b = w.lower_of[a->label];
        if (f->stage == 0) {
          f->stage = 1;
          if (b == kEpsilon && !f->alone) {
            w.path[f->ppos] = a->label;
            push(a->dest, f->b, f->tpos, f->ppos + 1, false);
            return true;
          }
        }
        if (f->stage == 1) {
          const ArcVector* v = vector_of(f->b);
          const RangeEntry& r = w.range[t];
          while (f->j < r.count) {
            LabelId e = r.ids[f->j++];
            State* target = target_of(v, e);
            if (target == nullptr) continue;
            LabelId upper = w.upper_of[e];
            if (upper == kEpsilon) {
              if (!f->first_arc) continue;
              w.path[f->ppos] = e;
              push(f->a, target, f->tpos + 1, f->ppos + 1, true);
              return true;
            }
            if (upper == b) {
              w.path[f->ppos] = a->label;
              push(a->dest, target, f->tpos + 1, f->ppos + 1, false);
              return true;
            }
          }
          f->stage = 2;
          f->j = 0;
        }
        if (try_epsilon_labels(f, w, a, b)) return true;
      }
      return false;
    default: {  // Mode::kBAlone
      const ArcVector* v = vector_of(f->b);
      const Alphabet* labels = v != nullptr ? v->labels : nullptr;
      const std::int32_t n = labels != nullptr ? labels->len : 0;
      while (f->j < n) {
        LabelId e = labels->items[f->j++];
        State* target = w.lower_of[e] == t ? target_of(v, e) : nullptr;
        if (target == nullptr) continue;
        w.path[f->ppos] = e;
        push(f->a, target, f->tpos + 1, f->ppos + 1, false);
        return true;
      }
      return false;
    }
  }
}

}  // namespace

void cascade_search(LabelId* tokens, Network* main, Network* lower) {
  if (main->start == nullptr || lower->start == nullptr) return;
  LookupState& s = lookup_state();
  const Walk w = {path_buffer(), lower_of_table(), s.upper_of, lower->uprange_map,
                  lower->range_size};
  // Every nested call takes one more path position.
  if (g_frames.capacity() < kPathLimit + 2) g_frames.reserve(kPathLimit + 2);
  g_frames.clear();
  push(main->start, lower->start, 0, 0, false);
  while (!g_frames.empty()) {
    Frame& f = g_frames.back();
    if (f.mode != Mode::kEnter) {
      if (!s.keep_searching || !next_call(&f, tokens, w)) g_frames.pop_back();
      continue;
    }
    if (!search_may_enter(s, f.ppos)) {
      g_frames.pop_back();
      continue;
    }
    const LabelId t = tokens[f.tpos];
    if (t == kNoLabel) {
      if ((f.a->flags & kStateFinal) && (f.b->flags & kStateFinal)) {
        s.found = true;
        s.callback(w.path + f.ppos);
      }
      f.mode = Mode::kEnd;
      f.arc = f.a->arcs;
      if (f.alone) g_frames.pop_back();
    } else if (t >= 0 && t < w.range_size && w.range != nullptr) {
      f.mode = f.a->arcs != nullptr ? Mode::kTokenArcs : Mode::kBAlone;
      f.arc = f.a->arcs;
      f.first_arc = true;
    } else {
      g_frames.pop_back();
    }
  }
}

}  // namespace fst
