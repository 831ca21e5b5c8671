// The keyword table "Names": the permanent fat strings the runtime knows as
// property names and symbol packages ("VECTORIZE-N", "SIGMA", "KEYWORD",
// "NIL", ...). Readers use these very strings as shared names, and a string
// that is a keyword (or a label's name) is never freed by anyone who merely
// holds it; the test is by identity, not by text.
//
// Ownership: the runtime owns the strings; they live until release_runtime.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_MODEL_KEYWORDS_H_
#define VORUREZE_FST_MODEL_KEYWORDS_H_

#include "fst/base/fat_string.h"

namespace fst {

// Makes the table and enters every keyword (part of init_runtime; the label
// table must exist, as "KEYWORD" is its default package). Does nothing when
// the table exists.
void init_keyword_table();
void free_keyword_table();

// The permanent string equal to `name`, or null when it is no keyword.
const FatChar* find_keyword(const FatChar* name);
const FatChar* keyword(const char* name);

// Whether `s` is the very string of a keyword (identity).
bool is_keyword_string(const FatChar* s);

// Whether `s` is a keyword string or a label's name string: shared strings
// that must not be freed by their other holders.
bool is_permanent_string(const FatChar* s);

}  // namespace fst

#endif  // VORUREZE_FST_MODEL_KEYWORDS_H_
