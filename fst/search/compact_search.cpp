// Tests: tests/fst/compact_search_test.cpp
//
// The search over compacted networks: the states and arcs are decoded from
// the network's arc block as the search goes (fst/format/arc_block.h), so that a
// network takes a few bytes an arc instead of state and arc cells.
//
// The rules are those of the standard search (fst/search/lookup.h) with these
// differences, which are part of the lookup's contract:
// - When a matching arc is met while a symbol repeats ("a*"), the search
//   first tries one more occurrence and then moves past the repetition; the
//   standard search does the two the other way round, so results can come
//   in another order.
// - An epsilon-input arc is skipped only when the tokens are used up, the
//   symbol repeats and its upper symbol is blocking; a repeating symbol is
//   always a token, so in practice the compact search follows every
//   epsilon-input arc.
// - No visit counter and no all-paths mode.
// - As in the standard search, with input left an epsilon-input arc into a
//   state that cannot read any more input is not followed (such states are
//   worked out and marked the first time the search asks about them,
//   fst/format/arc_block.h); this changes no result and no order.
// - Type 99 blocks (fixed 6-byte arc records) are searched without the
//   wildcard, repetition and blocking rules; type 100 blocks and networks
//   that carry a compact table are refused with a message and no results.
//
// Like the standard search it runs on an explicit stack of small frames, so
// that 10,000 nested states cost no thread stack, and it allocates nothing
// unless an input is longer than every one before it.
#include <cstdint>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/format/arc_block.h"
#include "fst/model/compact_table.h"
#include "fst/search/analyser.h"
#include "fst/search/searches.h"

namespace fst {
namespace {

enum class Step : std::uint8_t {
  kEnter,          // not entered yet
  kRepeatMore,     // zero occurrences searched; next: one or more
  kRepeatRestore,  // "*" overwritten by the repeated token; put it back
  kArcs,           // read the arc at `cursor` and those after it
  kAdvance,        // one more occurrence searched; next: past the repetition
};

struct Frame {
  std::uint32_t loc;     // the state's offset in the block
  std::uint32_t cursor;  // the next arc header
  std::uint32_t dest;    // kAdvance: the destination to search next
  std::int32_t tpos;     // token position
  std::int32_t ppos;     // path position
  Step step;
  bool repeating;
  bool final;       // this state is final
  bool dest_final;  // kAdvance: `dest` is final
  bool first;       // the next header is the state's first
  bool last;        // the arc just searched was the state's last
};

// The frames (reserve_frames).
std::vector<Frame> g_frames;
// For each label index of the network prepared last, the upper and lower
// symbol of its label, so that matching an arc is one table read.
std::vector<LabelId> g_upper_by_index;
std::vector<LabelId> g_lower_by_index;

inline Frame* push(Frame* top, std::uint32_t loc, std::int32_t tpos, std::int32_t ppos,
                   bool repeating, bool final) {
  *++top = Frame{loc, 0, 0, tpos, ppos, Step::kEnter, repeating, final, false, true, false};
  return top;
}

// What returning from the call on top does last.
inline Frame* leave(Frame* top, LabelId* tokens) {
  if (top->step == Step::kRepeatRestore) tokens[top->tpos + 1] = kRepetitionSymbol;
  return top - 1;
}

// compact_search's name (below), in which its decoders report.
constexpr char kCompactSearch[] = "compact_search";

[[noreturn]] void damaged(std::uint32_t offset) {
  fatal_error(FatalKind::kFormat, "Damaged arc block", kCompactSearch, static_cast<int>(offset));
}

// The arc block's decoders (fst/format/arc_block.h), with a damaged block
// the fatal error. Symbols by label index, the raw frame stack, arcs that
// cannot match stepped over first, the decoders' fast paths for short
// headers and destinations, and the dead-end skip took looking up the
// realdata es-words list twice on the es-small lexicon from 566 to 508
// million instructions (callgrind) on a type-0 block and from 513 to 459
// million on a type-3 block; the standard search takes 341 million.
template <int kType>
inline void read_header(const unsigned char* base, std::uint32_t end, std::uint32_t* pos,
                        ArcHeader* arc) {
  BlockCursor c = {base, *pos, end};
  if (!read_arc_header<kType>(&c, arc)) damaged(*pos);
  *pos = c.pos;
}

// Steps over the destination at *pos.
template <int kType>
inline void skip_dest(const unsigned char* base, std::uint32_t end, std::uint32_t* pos) {
  BlockCursor c = {base, *pos, end};
  if (!skip_destination<kType>(&c)) damaged(*pos);
  *pos = c.pos;
}

// The steps are forced inline (VZ_SEARCH_STEP): the loop then runs as fast
// as one written as a single function.

// One lookup over a block of compaction type kType: the calls of the
// recursive search, one frame each, on an explicit stack. A call enters its
// state (the limits, a result when the tokens are used up and the state is
// final, the start of a repetition), then reads the state's arcs one at a
// time: each that reads nothing or reads the token is followed, and the
// call goes on after it when the callee returns.
template <int kType>
class BlockSearch {
 public:
  static constexpr bool kFixed = kType >= kCompactFixed;

  explicit BlockSearch(LabelId* tokens)
      : d_(compact_decoding()),
        s_(lookup_state()),
        tokens_(tokens),
        input_of_(s_.side == kMatchLower ? g_lower_by_index.data() : g_upper_by_index.data()),
        upper_of_(g_upper_by_index.data()),
        path_(path_buffer()),
        analyser_(s_.analyser),
        wildcard_(s_.wildcard),
        repetition_(s_.repetition && !kFixed),
        base_(d_.base),
        end_(d_.length),
        label_count_(static_cast<std::uint32_t>(d_.label_count)),
        // Which states can still read input, when the load gave the block
        // marks: known for the lower side only, and of no use when a "*"
        // may make tokens vanish.
        live_(s_.side == kMatchLower && !may_repeat(tokens, repetition_) ? d_.reads : nullptr),
        left_(live_ != nullptr ? live_ + d_.length / 8 + 1 : nullptr),
        bottom_(reserve_frames(&g_frames, tokens)),
        top_(bottom_) {}

  void Run(std::uint32_t start, bool start_final) {
    Call(start, 0, 0, false, start_final);
    try {
      while (top_ != bottom_) StepOnTop(*top_);
    } catch (...) {
      // A damaged block or a callback that throws ends the lookup; the
      // tokens must still be as they were before it.
      while (top_ != bottom_) Return();
      throw;
    }
  }

 private:
  // What an arc does for the call reading it.
  enum class Take : std::uint8_t {
    kNone,  // nothing: stepped over
    kSame,  // reads nothing: the callee reads the same token
    kNext,  // reads the token: the callee reads the next one
  };

  VZ_SEARCH_STEP void StepOnTop(Frame& f) {
    if (f.step == Step::kEnter) {
      Enter(f);
      return;
    }
    // Once the lookup is ended, every call still open only returns.
    if (!s_.keep_searching) {
      Return();
      return;
    }
    switch (f.step) {
      case Step::kRepeatMore:
        RepeatOnceMore(f);
        break;
      case Step::kAdvance:
        // One more occurrence searched: now past the repetition.
        f.step = Step::kArcs;
        Call(f.dest, f.tpos + 1, f.ppos + 1, false, f.dest_final);
        break;
      case Step::kArcs:
        NextArc(f);
        break;
      default:  // Step::kRepeatRestore
        Return();
        break;
    }
  }

  // The entry checks of a call: the limits, a result when the tokens are
  // used up in a final state, and "a*" searched with zero occurrences
  // first.
  VZ_SEARCH_STEP void Enter(Frame& f) {
    if (!search_may_enter(s_, f.ppos)) {
      --top_;
      return;
    }
    std::uint32_t pos = f.loc;
    if (d_.state_headers) {
      BlockCursor c = {base_, pos, end_};
      if (!skip_state_header<kType>(&c)) damaged(pos);
      pos = c.pos;
    }
    const LabelId t = tokens_[f.tpos];
    if (t == kNoLabel && f.final) {
      s_.found = true;
      s_.callback(path_ + f.ppos);
    }
    f.cursor = pos;
    if (repetition_ && t != kNoLabel && tokens_[f.tpos + 1] == kRepetitionSymbol) {
      f.step = Step::kRepeatMore;
      Call(f.loc, f.tpos + 2, f.ppos, false, f.final);  // zero occurrences
    } else {
      f.step = Step::kArcs;
    }
  }

  // Repetition, one or more occurrences: the "*" stands for the token while
  // it repeats, and is put back when the call returns.
  VZ_SEARCH_STEP void RepeatOnceMore(Frame& f) {
    tokens_[f.tpos + 1] = tokens_[f.tpos];
    f.step = Step::kRepeatRestore;
    Call(f.loc, f.tpos + 1, f.ppos, true, f.final);
  }

  // The arc loop: reads arcs from the cursor until one is followed, or
  // returns when the state has no arc left.
  VZ_SEARCH_STEP void NextArc(Frame& f) {
    if (f.last) {
      Return();
      return;
    }
    const LabelId t = tokens_[f.tpos];
    std::uint32_t pos = f.cursor;
    bool first = f.first;
    for (;;) {
      const std::uint32_t at = pos;
      ArcHeader arc;
      read_header<kType>(base_, end_, &pos, &arc);
      if (arc.index >= label_count_) {
        if (first) {  // a state without arcs
          Return();
          return;
        }
        damaged(at);
      }
      first = false;
      const Take take = Match(arc.index, t, f.repeating);
      if (take == Take::kNone) {
        skip_dest<kType>(base_, end_, &pos);
      } else {
        BlockCursor c = {base_, pos, end_};
        std::uint32_t dest;
        if (!read_destination<kType>(&c, &dest) || dest >= end_) damaged(pos);
        if (take == Take::kNext || !DeadEnd(dest, t)) {
          Follow(f, arc, dest, c.pos, take);
          return;
        }
        pos = c.pos;
      }
      if (arc.last) {
        Return();
        return;
      }
    }
  }

  // Whether the arc with label index `index` is followed with token `t`
  // next: an epsilon-input arc always (but for a blocking upper symbol
  // while a symbol repeats at the end of the tokens), an arc reading the
  // token or, but for a blocking upper symbol, the wildcard.
  VZ_SEARCH_STEP Take Match(std::uint32_t index, LabelId t, bool repeating) const {
    const LabelId in = input_of_[index];
    // Most arcs are neither epsilon nor the token: stepped over at once.
    if (in != t && in != kEpsilon && (kFixed || t != wildcard_)) return Take::kNone;
    if (in == kEpsilon) {
      return kFixed || !(t == kNoLabel && repeating && Blocks(upper_of_[index])) ? Take::kSame
                                                                                 : Take::kNone;
    }
    if (t != kNoLabel && (in == t || (!kFixed && t == wildcard_ && !Blocks(upper_of_[index])))) {
      return Take::kNext;
    }
    return Take::kNone;
  }

  // Input is left and nothing below `dest` reads it: no result there.
  VZ_SEARCH_STEP bool DeadEnd(std::uint32_t dest, LabelId t) const {
    if (live_ == nullptr || t == kNoLabel) return false;
    if ((left_[dest >> 3] >> (dest & 7)) & 1) return !((live_[dest >> 3] >> (dest & 7)) & 1);
    // Not worked out yet: the states below it are walked once, now.
    return !arc_block_state_reads(d_.net, g_lower_by_index.data(), label_count_, dest);
  }

  VZ_SEARCH_STEP bool Blocks(LabelId id) const {
    return analyser_ != nullptr && analyser_blocks(analyser_, id);
  }

  // Writes the arc's label on the path and calls its destination; the call
  // on top goes on after the arc when the callee returns. While a symbol
  // repeats, an arc reading it first tries one more occurrence (kAdvance
  // then moves past the repetition).
  VZ_SEARCH_STEP void Follow(Frame& f, const ArcHeader& arc, std::uint32_t dest,
                             std::uint32_t next, Take take) {
    path_[f.ppos] = d_.labels[arc.index];
    f.cursor = next;
    f.first = false;
    f.last = arc.last;
    const std::int32_t tpos = f.tpos, ppos = f.ppos;
    if (take == Take::kSame) {
      Call(dest, tpos, ppos + 1, f.repeating, arc.final);
    } else if (f.repeating) {
      f.step = Step::kAdvance;
      f.dest = dest;
      f.dest_final = arc.final;
      Call(dest, tpos, ppos + 1, true, arc.final);
    } else {
      Call(dest, tpos + 1, ppos + 1, false, arc.final);
    }
  }

  VZ_SEARCH_STEP void Call(std::uint32_t loc, std::int32_t tpos, std::int32_t ppos,
                           bool repeating, bool final) {
    top_ = push(top_, loc, tpos, ppos, repeating, final);
  }

  VZ_SEARCH_STEP void Return() { top_ = leave(top_, tokens_); }

  const CompactDecoding& d_;
  LookupState& s_;
  LabelId* const tokens_;
  const LabelId* const input_of_;
  const LabelId* const upper_of_;
  LabelId* const path_;
  const FstAnalyser* const analyser_;
  const LabelId wildcard_;
  const bool repetition_;
  const unsigned char* const base_;
  const std::uint32_t end_;
  const std::uint32_t label_count_;
  const std::uint8_t* const live_;
  const std::uint8_t* const left_;  // which states' bits in live_ are known
  Frame* const bottom_;
  Frame* top_;
};


// Whether the decoding set up last is this network's: a network freed and
// another made at the same address has no serial yet.
bool prepared_for(const Network* net) {
  const CompactDecoding& d = compact_decoding();
  return d.serial != 0 && d.net == net && d.serial == net->compact_serial;
}

}  // namespace

void prepare_compact_decoding(Network* net) {
  const char* routine = kInitializeForLookup;
  static std::uint64_t last_serial = 0;
  CompactDecoding& d = compact_decoding();
  d.net = nullptr;
  d.serial = 0;
  if (net->table != nullptr) {
    INIT_COMPACT_NET_GLOBALS(table_type(net->table));
    d.base = nullptr;
    d.length = 0;
    d.labels = nullptr;
    d.label_count = 0;
    d.state_headers = (net->flags & kNetStateHeaders) != 0;
    d.reads = nullptr;
    d.net = net;
    d.serial = net->compact_serial = ++last_serial;
    return;
  }
  if (net->arc_block == nullptr || net->arc_block_length <= 0) {
    fatal_error(FatalKind::kFormat, "Empty arc block", routine, 0);
  }
  INIT_COMPACT_NET_GLOBALS(net->arc_block[0]);
  const Alphabet* labels = net->compact_labels;
  const int known = label_count();
  if (labels != nullptr) {
    for (std::int32_t i = 0; i < labels->len; ++i) {
      if (labels->items[i] < 0 || labels->items[i] >= known) {
        fatal_error(FatalKind::kFormat, "Bad label id", routine, labels->items[i]);
      }
    }
  }
  g_upper_by_index.clear();
  g_lower_by_index.clear();
  for (std::int32_t i = 0; labels != nullptr && i < labels->len; ++i) {
    g_upper_by_index.push_back(upper_symbol(labels->items[i]));
    g_lower_by_index.push_back(lower_symbol(labels->items[i]));
  }
  d.base = net->arc_block;
  d.length = static_cast<std::uint32_t>(net->arc_block_length);
  d.labels = labels != nullptr ? labels->items : nullptr;
  d.label_count = labels != nullptr ? labels->len : 0;
  d.state_headers = (net->flags & kNetStateHeaders) != 0;
  d.reads = net->arc_block_reads;
  d.net = net;
  d.serial = net->compact_serial = ++last_serial;
}

void compact_search(LabelId* tokens, Network* net) {
  if (!prepared_for(net)) prepare_compact_decoding(net);
  const CompactDecoding& d = compact_decoding();
  if (net->table != nullptr) {
    // An attached table leaves the network without a start location.
    warning("A network with a compact table cannot be searched", kCompactSearch, 0);
    return;
  }
  if (d.type == kCompactRefused) {
    console_print("Sorry.  That kind of compression isn't supported by VEDU.\n");
    return;
  }
  if (net->start_offset < 0 || static_cast<std::uint32_t>(net->start_offset) >= d.length) {
    damaged(static_cast<std::uint32_t>(net->start_offset));
  }
  const auto start = static_cast<std::uint32_t>(net->start_offset);
  const bool final = (net->flags & kNetStartFinal) != 0;
  switch (d.type) {
    case 0: BlockSearch<0>(tokens).Run(start, final); break;
    case 1: BlockSearch<1>(tokens).Run(start, final); break;
    case 2: BlockSearch<2>(tokens).Run(start, final); break;
    case 3: BlockSearch<3>(tokens).Run(start, final); break;
    case 4: BlockSearch<4>(tokens).Run(start, final); break;
    default: BlockSearch<kCompactFixed>(tokens).Run(start, final); break;
  }
}

}  // namespace fst
