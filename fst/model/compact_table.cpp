// Tests: tests/fst/compact_table_test.cpp, tests/fst/network_test.cpp
#include "fst/model/compact_table.h"

#include <cstdlib>

namespace fst {

void free_compact_alphabet(CompactAlphabet* alphabet) {
  if (alphabet == nullptr) return;
  std::free(alphabet->items);
  std::free(alphabet);
}

// Frees the alphabet, the inverse and the first vector_count vectors, then the record; null parts
// go to std::free, which ignores them.
void free_compact_table(CompactTable* table) {
  if (table == nullptr) return;
  free_compact_alphabet(table->alphabet);
  std::free(table->inverse);
  for (int i = 0; i < table->vector_count; ++i) std::free(table->vectors[i]);
  std::free(table);
}

}  // namespace fst
