// Tests: tests/tools/fst_tools_test.cpp
#include "tools/fst_symbols.h"

#include <vector>

#include "fst/base/fat_string.h"

namespace tools {

fst::LabelId SymbolTable::Symbol(std::string_view name) {
  auto it = symbols_.find(std::string(name));
  if (it != symbols_.end()) return it->second;
  std::vector<fst::FatChar> fat(name.size() + 1, 0);
  // Each byte is widened through unsigned char, so Windows-1252 bytes 0x80–0xFF become 128–255
  // rather than negative values; the extra zero element from the constructor terminates the fat
  // string.
  for (std::size_t i = 0; i < name.size(); ++i) fat[i] = static_cast<unsigned char>(name[i]);
  fst::LabelId id = fst::intern_symbol(fat.data(), nullptr, fst::kSymbolFatString);
  symbols_.emplace(std::string(name), id);
  return id;
}

fst::LabelId SymbolTable::Pair(fst::LabelId upper, fst::LabelId lower) {
  // Identical sides need no pair label, and this keeps identity arcs on the plain symbol.
  if (upper == lower) return upper;
  // Upper goes in the high 16 bits and lower in the low 16; for example, upper 5 and lower 7 give
  // key 0x00050007. This is unique because the label table holds at most 32767 labels.
  std::uint32_t key = (static_cast<std::uint32_t>(static_cast<std::uint16_t>(upper)) << 16) |
                      static_cast<std::uint16_t>(lower);
  auto it = pairs_.find(key);
  if (it != pairs_.end()) return it->second;
  fst::LabelId id = fst::intern_pair(upper, lower);
  pairs_.emplace(key, id);
  return id;
}

}  // namespace tools
