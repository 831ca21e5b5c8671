// The AT&T text compiler: one network from lines
//     SRC<TAB>DST<TAB>IN<TAB>OUT[<TAB>WEIGHT]   an arc
//     STATE[<TAB>WEIGHT]                        a final state
// State numbers are decimal; the first line's first state is the start
// state. IN is the side the analysis matches (lower), OUT the side it
// reports (upper). "@0@" and "@_EPSILON_SYMBOL_@" are epsilon,
// "@_UNKNOWN_SYMBOL_@" and "@_IDENTITY_SYMBOL_@" the unknown symbol; any
// other text (several characters included) is one symbol. Weights are
// checked for form and otherwise ignored.
#ifndef VORUREZE_TOOLS_FST_ATT_H_
#define VORUREZE_TOOLS_FST_ATT_H_

#include "tools/fst_input.h"
#include "tools/fst_network.h"
#include "tools/fst_symbols.h"

namespace tools {

struct AttResult {
  bool weights_seen = false;
};

// Reads every line of `input` into `*net`, reporting bad lines to `*bad`.
// `invert` swaps IN and OUT. The network is complete only when `bad` has
// counted nothing.
AttResult CompileAtt(LineInput* input, bool invert, SymbolTable* symbols, BadLines* bad,
                     CompiledNetwork* net);

}  // namespace tools

#endif  // VORUREZE_TOOLS_FST_ATT_H_
