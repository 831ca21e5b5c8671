// The pair-lexicon compiler's core: lines SURFACE<TAB>ANALYSIS turned into
// label sequences, and the incremental construction of the minimal acyclic
// transducer over those sequences.
//
// Alignment. The transducer reads SURFACE on its lower side and writes
// ANALYSIS on its upper side. Both are split into symbols (the surface one
// per byte; the analysis one per byte, except that '+' and the bytes up to
// the next '+', '/' or the end make one tag symbol) and paired position by
// position from the start; the shorter side is padded with epsilon at the
// end. Lexicons whose analyses begin with the surface (SURFACE/LEMMA+TAGS)
// thus get identity labels for the surface and epsilon-input labels for the
// rest, and words that share a beginning share states. The lookup matches
// the lower side symbol by symbol and follows input-epsilon arcs, so any
// alignment analyses alike; this one keeps the network small.
//
// Construction. Sequences are added in an order where all sequences that
// share a beginning come together (any sorted order does). Only the states
// of the last sequence are open; when a sequence branches off, the states of
// the previous one past the branch are closed: each is replaced by an
// existing state with the same finality and the same arcs (the register) or
// registered itself. No two states of the result have the same right
// language. Arcs of a closed state are sorted by label id, so that the order
// in which they arrived does not matter.
//
// Memory: 8 bytes per arc and 5 per state for the result, plus the register
// (4 bytes a slot, at most half full), plus the open states of one sequence.
#ifndef VORUREZE_TOOLS_FST_LEXICON_H_
#define VORUREZE_TOOLS_FST_LEXICON_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fst_network.h"
#include "tools/fst_symbols.h"

namespace tools {

// Splits one line (Windows-1252, without its line end) into its labels as
// described above. False, with the reason, for a line without exactly one
// tab or with an empty side. `invert` makes ANALYSIS the lower side.
bool PairLineToLabels(std::string_view line, bool invert, SymbolTable* symbols,
                      std::vector<fst::LabelId>* labels, std::string* reason);

class LexiconBuilder {
 public:
  LexiconBuilder();
  LexiconBuilder(const LexiconBuilder&) = delete;
  LexiconBuilder& operator=(const LexiconBuilder&) = delete;

  // Adds one sequence (not empty). False, with nothing changed, when it
  // continues a state that an earlier sequence has already closed: the input
  // is not in an order the construction can take (sort it and start again).
  // A repeated sequence is accepted and changes nothing.
  bool Add(const std::vector<fst::LabelId>& word);

  // Closes every open state and moves the result into `*net`. The builder
  // is then empty.
  void Finish(CompiledNetwork* net);

 private:
  struct OpenState {
    bool final = false;
    std::vector<CompiledArc> arcs;  // the last arc's dest is open until closed
  };

  // Closes the open states deeper than `depth`.
  void CloseFrom(std::size_t depth);
  // The closed state equal to `s`, registered now if new.
  std::int32_t Register(OpenState* s);
  std::uint64_t HashOf(bool final, const CompiledArc* arcs, std::size_t n) const;
  bool SameState(std::int32_t id, bool final, const CompiledArc* arcs, std::size_t n) const;
  void GrowRegister();

  std::vector<OpenState> open_;
  std::vector<fst::LabelId> previous_;
  // Closed states: first_arc_ (one more entry than states), arcs_, final_.
  std::vector<std::uint32_t> first_arc_;
  std::vector<CompiledArc> arcs_;
  std::vector<std::uint8_t> final_;
  std::vector<std::int32_t> register_;  // open addressing; -1 empty
  std::size_t registered_ = 0;
};

}  // namespace tools

#endif  // VORUREZE_TOOLS_FST_LEXICON_H_
