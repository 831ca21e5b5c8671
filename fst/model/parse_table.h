// The records of the symbol tries: 256-way tables, one level per byte of a
// symbol's name (fst/search/symbol_trie.h builds and walks them). A node
// holds the id of the symbol whose name ends at it (-1 when none) and the
// table of the next byte (null when none).
//
// Ownership: tables are cells of the process-wide "Parse table vectors" heap
// and nodes of "Parse table nodes"; a trie belongs to the network that holds
// it (upper_trie, lower_trie) and is freed with it. Both heaps live until
// release_runtime.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_MODEL_PARSE_TABLE_H_
#define VORUREZE_FST_MODEL_PARSE_TABLE_H_

#include <cstdint>

#include "fst/base/heap.h"

namespace fst {

struct ParseTable;

struct ParseTableNode {
  std::int32_t id;    // -1: no symbol ends here
  ParseTable* child;  // null: no longer symbol continues here
};

struct ParseTable {
  ParseTableNode* nodes[256];
};

// Makes and releases the two heaps (parts of init_runtime and
// release_runtime).
void init_parse_table_heaps();
void free_parse_table_heaps();
Heap* parse_table_vectors_heap();
Heap* parse_table_nodes_heap();

// Returns every table and node of the trie to its heap; null does nothing.
void free_parse_table(ParseTable* root);

}  // namespace fst

#endif  // VORUREZE_FST_MODEL_PARSE_TABLE_H_
