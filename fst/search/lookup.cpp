// Tests: tests/fst/lookup_test.cpp
#include "fst/search/lookup.h"

#include <cstring>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/search/analyser.h"
#include "fst/search/lookup_index.h"
#include "fst/search/searches.h"
#include "fst/search/side_tables.h"

namespace fst {
namespace {

// The standard search walks the analyser's lookup index (fst/search/lookup_index.h)
// on an explicit stack: 10,000 nested calls of a recursive search would not
// fit a host thread's 1 MB stack in every build. Each frame is one call of
// the recursive formulation, and `phase` says where that call stands, so
// results come in exactly the recursive order.
//
// Figures behind the index (Release build, bench/fst_lookup_bench.cpp, a
// Spanish lexicon of 127,638 pairs and a million states): walking the
// network's own state and arc cells took 4.2 us per known word, nearly all
// of it waiting on memory; the index takes 1.1 us. Skipping the states that
// read no more input took an unknown word of the 2,735-pair sample lexicon
// from 0.52 to 0.26 us.
enum Phase : std::uint8_t {
  kEnter,          // not entered yet: the checks at the start of a call
  kRepeatMore,     // zero occurrences searched; next: one or more
  kRepeatRestore,  // "*" overwritten by the repeated token; put it back
  kMatchArcs,      // tokens remain: try arc `arc` and the arcs after it
  kMatchAgain,     // arc `arc` matched while repeating: one more occurrence
  kFinalArcs,      // tokens used up: try arc `arc` and the arcs after it
};

struct Frame {
  std::uint32_t state;  // position in the index
  std::uint32_t arc;    // arc number within the state
  std::int32_t tpos;    // token position
  std::int32_t ppos;    // path position
  Phase phase;
  bool repeating;
};

// The frames (reserve_frames).
std::vector<Frame> g_frames;

// Visits of each state on the current path, by index position. Only the
// all-paths mode reads them (it enters no state a third time on one path),
// so only that mode keeps them.
std::vector<std::uint8_t> g_visits;

class StandardSearch {
 public:
  StandardSearch(const LookupIndex* index, LabelId* tokens)
      : s_(lookup_state()),
        path_(path_buffer()),
        x_(index),
        units_(index->units),
        tokens_(tokens),
        input_of_(s_.input_of),
        upper_of_(s_.upper_of),
        analyser_(s_.analyser),
        wildcard_(s_.wildcard),
        repetition_(s_.repetition),
        all_paths_(s_.all_paths),
        // With input left, an epsilon arc into a state that can read no
        // more input leads to no result: it is skipped.
        skip_dead_ends_(!may_repeat(tokens, s_.repetition)),
        reads_(s_.side == kMatchLower ? kIndexReadsLower : kIndexReadsUpper),
        bottom_(reserve_frames(&g_frames, tokens)),
        top_(bottom_) {
    if (all_paths_ && g_visits.size() < index->size) g_visits.resize(index->size);
  }

  void Run() {
    Push(x_->start, 0, 0, false);
    try {
      while (top_ != bottom_) Step();
    } catch (...) {
      // A callback that throws ends the lookup; the tokens and visit
      // counts must still be as they were before it.
      while (top_ != bottom_) Leave();
      throw;
    }
  }

 private:
  bool Blocks(LabelId id) const { return analyser_blocks(analyser_, id); }
  std::uint32_t Word(std::uint32_t state) const { return index_state_word(units_, state); }
  std::uint32_t Arcs(std::uint32_t state) const { return index_arc_count(units_, state); }
  LabelId Label(std::uint32_t state, std::uint32_t i) const {
    return index_arc_label(units_, state, i);
  }
  std::uint32_t Dest(std::uint32_t state, std::uint32_t i) const {
    return index_arc_dest(units_, state, i);
  }

  VZ_SEARCH_STEP void Push(std::uint32_t state, std::int32_t tpos, std::int32_t ppos,
                           bool repeating) {
    *++top_ = Frame{state, 0, tpos, ppos, kEnter, repeating};
  }

  // The checks at the start of a call; false when the call returns at once.
  VZ_SEARCH_STEP bool Enter(const Frame& f) {
    if (all_paths_ && g_visits[f.state] == 2) return false;
    return search_may_enter(s_, f.ppos);
  }

  // Ends the call on top of the stack: what the recursive call does last.
  VZ_SEARCH_STEP void Leave() {
    Frame& f = *top_;
    if (f.phase == kRepeatRestore) tokens_[f.tpos + 1] = kRepetitionSymbol;
    if (all_paths_ && f.phase != kEnter) --g_visits[f.state];
    --top_;
  }

  VZ_SEARCH_STEP void Step() {
    Frame& f = *top_;
    if (f.phase == kEnter) {
      if (!Enter(f)) {
        --top_;
        return;
      }
      if (all_paths_) ++g_visits[f.state];
      LabelId t = tokens_[f.tpos];
      if (t == kNoLabel) {
        f.phase = kFinalArcs;
        if (Word(f.state) & kIndexFinal) {
          s_.found = true;
          s_.callback(path_ + f.ppos);
          if (!s_.keep_searching) return;
        }
        FinalArcs(f);
      } else if (repetition_ && tokens_[f.tpos + 1] == kRepetitionSymbol) {
        f.phase = kRepeatMore;
        Push(f.state, f.tpos + 2, f.ppos, false);  // zero occurrences
      } else {
        f.phase = kMatchArcs;
        MatchArcs(f);
      }
      return;
    }
    // Once the search is ended every further call would return at its
    // start, so the calls still open only finish.
    if (!s_.keep_searching) {
      Leave();
      return;
    }
    switch (f.phase) {
      case kRepeatMore:
        // One or more: the "*" stands for the token while it repeats.
        tokens_[f.tpos + 1] = tokens_[f.tpos];
        f.phase = kRepeatRestore;
        Push(f.state, f.tpos + 1, f.ppos, true);
        return;
      case kMatchAgain: {
        std::uint32_t dest = Dest(f.state, f.arc);
        ++f.arc;
        f.phase = kMatchArcs;
        Push(dest, f.tpos, f.ppos + 1, true);
        return;
      }
      case kMatchArcs:
        MatchArcs(f);
        return;
      case kFinalArcs:
        FinalArcs(f);
        return;
      default:  // kRepeatRestore
        Leave();
        return;
    }
  }

  // Tokens remain: the next arc that reads nothing or reads the token.
  VZ_SEARCH_STEP void MatchArcs(Frame& f) {
    LabelId t = tokens_[f.tpos];
    std::uint32_t n = Arcs(f.state);
    for (std::uint32_t i = f.arc; i < n; ++i) {
      LabelId label = Label(f.state, i);
      LabelId d = input_of_[label];
      if (d == kEpsilon) {
        path_[f.ppos] = label;
        if (f.repeating && Blocks(upper_of_[label])) continue;
        std::uint32_t dest = Dest(f.state, i);
        if (skip_dead_ends_ && !(Word(dest) & reads_)) continue;
        f.arc = i + 1;
        Push(dest, f.tpos, f.ppos + 1, f.repeating);
        return;
      }
      if (d == t || (t == wildcard_ && !Blocks(upper_of_[label]))) {
        path_[f.ppos] = label;
        if (f.repeating) {
          f.arc = i;
          f.phase = kMatchAgain;
        } else {
          f.arc = i + 1;
        }
        Push(Dest(f.state, i), f.tpos + 1, f.ppos + 1, false);
        return;
      }
    }
    Leave();
  }

  // Tokens used up: arcs that read nothing (any arc whose upper side does
  // not block while repeating or in all-paths mode). Arcs reading a space
  // would go on into a following word, which a lookup of one word lacks.
  VZ_SEARCH_STEP void FinalArcs(Frame& f) {
    const bool any_input = f.repeating || all_paths_;
    std::uint32_t n = Arcs(f.state);
    for (std::uint32_t i = f.arc; i < n; ++i) {
      LabelId label = Label(f.state, i);
      bool take = any_input ? input_of_[label] != kSpaceSymbol && !Blocks(upper_of_[label])
                            : input_of_[label] == kEpsilon;
      if (!take) continue;
      path_[f.ppos] = label;
      f.arc = i + 1;
      Push(Dest(f.state, i), f.tpos, f.ppos + 1, f.repeating);
      return;
    }
    Leave();
  }

  LookupState& s_;
  LabelId* const path_;
  const LookupIndex* x_;
  const std::uint16_t* units_;
  LabelId* tokens_;
  const LabelId* input_of_;
  const LabelId* upper_of_;
  const FstAnalyser* analyser_;
  const LabelId wildcard_;
  const bool repetition_;
  const bool all_paths_;
  const bool skip_dead_ends_;
  const std::uint32_t reads_;
  Frame* const bottom_;
  Frame* top_;
};


}  // namespace

void INITIALIZE_FOR_LOOKUP(Network* net, Network* lower) {
  LookupState& s = lookup_state();
  // Always: a network prepared before another load interned new labels may
  // meet tokens with the new ids. It costs nothing when no label is new.
  MAKE_LOOKUP_TABLES();
  if (net != s.last_prepared) {
    s.last_prepared = net;
    if (net->flags & kNetCompacted) prepare_compact_decoding(net);
  }
  // Checked every time: the cascade search would read the missing map.
  if (lower != nullptr && lower->uprange_map == nullptr) {
    fatal_error(FatalKind::kFormat, "Transducer without uprange map.", kInitializeForLookup, 0);
  }
}

int apply_network(LabelId* tokens, const FstAnalyser* analyser, Network* lower, int side,
                  ResultCallback callback) {
  Network* net = analyser->main_net;
  INITIALIZE_FOR_LOOKUP(net, lower);
  LookupState& s = lookup_state();
  s.side = side;
  s.keep_searching = true;
  s.found = false;
  s.result_count = 0;
  s.steps = 0;
  if (callback == nullptr) return 0;
  s.callback = callback;
  s.upper_of = upper_of_table();
  s.input_of = side == kMatchLower ? lower_of_table() : upper_of_table();
  s.analyser = analyser;
  if (net->flags & kNetCompacted) {
    compact_search(tokens, net);
  } else if (lower != nullptr) {
    cascade_search(tokens, net, lower);
  } else if (analyser->index != nullptr) {
    StandardSearch(analyser->index, tokens).Run();
  }
  return s.result_count;
}

int apply_up(LabelId* tokens, const FstAnalyser* analyser, ResultCallback callback) {
  return apply_network(tokens, analyser, nullptr, kMatchLower, callback);
}

int apply_down(LabelId* tokens, const FstAnalyser* analyser, ResultCallback callback) {
  return apply_network(tokens, analyser, nullptr, kMatchUpper, callback);
}

int apply_cascade(LabelId* tokens, const FstAnalyser* analyser, ResultCallback callback) {
  const NetworkVector* cascade = analyser->cascade;
  if (cascade == nullptr) return 0;
  int count = 0;
  for (int i = 0; i < cascade->count && count == 0; ++i) {
    count = apply_network(tokens, analyser, cascade->nets[i], kMatchLower, callback);
  }
  return count;
}

int path_to_text(const LabelId* path, int n, char* buffer, int limit, int side) {
  const LabelId* symbol_of = side == 0 ? upper_of_table() : lower_of_table();
  const std::uint32_t* starts = symbol_text_starts();
  const char* bytes = symbol_text_bytes();
  int length = 0;
  for (int i = 0; i < n; ++i) {
    LabelId symbol = symbol_of[path[i]];
    if (symbol == kEpsilon) continue;
    int name_length = static_cast<int>(starts[symbol + 1] - starts[symbol]);
    if (length + name_length >= limit) {
      buffer[length] = '\0';
      return limit;
    }
    // Most names are one letter: a byte stored beats a call to copy it.
    if (name_length == 1) {
      buffer[length] = bytes[starts[symbol]];
    } else {
      std::memcpy(buffer + length, bytes + starts[symbol], static_cast<std::size_t>(name_length));
    }
    length += name_length;
  }
  buffer[length] = '\0';
  return length;
}

void free_lookup_buffers() {
  std::vector<Frame>().swap(g_frames);
  std::vector<std::uint8_t>().swap(g_visits);
  LookupState& s = lookup_state();
  s.last_prepared = nullptr;
  s.analyser = nullptr;
}

}  // namespace fst
