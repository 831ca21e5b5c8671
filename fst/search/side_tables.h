// The side tables of the lookup: for every label id, its upper and its lower
// symbol (the label itself for a symbol, member 0 / member 1 for a tuple),
// and the text of every symbol (byte 0 of each character of its name). The
// searches read them instead of the label records, so that matching an arc
// costs two array reads and no pointer chasing, and a result's text is
// copied from one array.
//
// Ownership: the runtime owns the arrays; they grow with the label table and
// are never shrunk. Pointers from the accessors are valid until the next
// MAKE_LOOKUP_TABLES.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_SEARCH_SIDE_TABLES_H_
#define VORUREZE_FST_SEARCH_SIDE_TABLES_H_

#include <cstdint>

#include "fst/model/labels.h"

namespace fst {

// Brings both tables up to the current label count. "Out of memory" in
// MAKE_LOOKUP_TABLES when they cannot grow. After release_runtime (a new
// label table) the tables are rebuilt from scratch.
void MAKE_LOOKUP_TABLES();

// Labels the tables cover (ids 0 .. count - 1).
int lookup_tables_count();

// Entry i of each table; valid for i < lookup_tables_count().
const LabelId* upper_of_table();
const LabelId* lower_of_table();

// The text of symbol i is bytes[starts[i]] up to bytes[starts[i + 1]]
// (empty for a tuple); valid for i < lookup_tables_count().
const std::uint32_t* symbol_text_starts();
const char* symbol_text_bytes();

// Releases both tables (tests and tools that tear the runtime down).
void free_lookup_tables();

}  // namespace fst

#endif  // VORUREZE_FST_SEARCH_SIDE_TABLES_H_
