// Symbols and pair labels of the network compilers: Windows-1252 names
// interned in the runtime's label table (as fat strings, kind 2), with a
// cache so that each name is converted once.
//
// REQUIRES: fst::init_runtime() has run. The label table holds at most 32767
// labels; interning one more is the runtime's fatal error (FatalError).
#ifndef VORUREZE_TOOLS_FST_SYMBOLS_H_
#define VORUREZE_TOOLS_FST_SYMBOLS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "fst/model/labels.h"

namespace tools {

class SymbolTable {
 public:
  // The symbol named by the bytes of `name` (not empty).
  fst::LabelId Symbol(std::string_view name);
  // The label reading `lower` and writing `upper`: the symbol itself when
  // both are the same, else the pair (member 0 upper, member 1 lower).
  fst::LabelId Pair(fst::LabelId upper, fst::LabelId lower);

 private:
  std::unordered_map<std::string, fst::LabelId> symbols_;
  std::unordered_map<std::uint32_t, fst::LabelId> pairs_;
};

}  // namespace tools

#endif  // VORUREZE_TOOLS_FST_SYMBOLS_H_
