// The label table: every symbol (atomic label) and symbol tuple (a label of
// arity 2 or more, such as an upper:lower pair) the process has seen, each
// with a dense 16-bit id handed out in order of interning. Ids never change
// and are shared by every network read later, so ids are compared, never
// names.
//
// The start-up (init_runtime) interns seven fixed labels first; their ids are
// the constants below. The facade interns "&" next.
//
// Ownership: the table owns its label records, names, packages and member
// arrays; they live until release_runtime. Pointers from label_from_id stay
// valid that long.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_MODEL_LABELS_H_
#define VORUREZE_FST_MODEL_LABELS_H_

#include <cstdint>
#include <cstdio>
#include <vector>

#include "fst/base/fat_string.h"

namespace fst {

using LabelId = std::int16_t;

constexpr LabelId kNoLabel = -1;  // also ends label sequences
constexpr int kMaxLabelId = 32767;

// The fixed labels, in the order the start-up interns them.
constexpr LabelId kEpsilon = 0;           // "**EPSILON**", printed "0"
constexpr LabelId kOther = 1;             // "**OTHER**", printed "?"
constexpr LabelId kDummySymbol = 2;       // "**DUMMY_SYMBOL**"
constexpr LabelId kBoundarySymbol = 3;    // "**BOUNDARY_SYMBOL**"
constexpr LabelId kAltchain = 4;          // "*ALTCHAIN*"
constexpr LabelId kSpaceSymbol = 5;       // " "
constexpr LabelId kRepetitionSymbol = 6;  // "*"

// How a symbol was written in a network file.
enum SymbolKind : std::int32_t {
  kSymbolCharCode = 0,   // a character given by its 16-bit code
  kSymbolFatChar = 1,    // a fat character
  kSymbolFatString = 2,  // a fat string
  kSymbolNamed = 3,      // a named symbol with a package (and every name the runtime interns)
};

struct Label {
  LabelId id;
  std::int16_t arity;     // 1: a symbol; n >= 2: a tuple
  std::int32_t blocking;  // set for symbols a wildcard must not match
  // Symbols only.
  std::int32_t kind;       // a SymbolKind
  const FatChar* package;  // default_package() unless another was given
  FatChar* name;
  // Tuples only: `arity` member ids; for a pair, member 0 is the upper side.
  LabelId* members;
};

// Makes the table and interns the fixed labels (part of init_runtime); does
// nothing when the table exists.
void init_label_table();
// Releases every label (part of release_runtime).
void free_label_table();

// Labels interned so far (ids 0 .. label_count() - 1).
int label_count();
// A number no other label table of this process had (0 without a table):
// what is derived from the labels is keyed by it, not by an address.
std::uint64_t label_table_serial();
// Number of fixed labels the start-up interns (7).
int predefined_label_count();
// The record of `id`, or null when `id` is not a label.
Label* label_from_id(int id);
// The shared fat string "KEYWORD", the package of names without one.
const FatChar* default_package();

// The id of the symbol (kind, name), interned now if new. A null package or
// one equal to "KEYWORD" means default_package(); any other is copied, as is
// the name. Fatal errors: a kind outside 0..3, a 32769th label ("Cannot
// continue" in intern_atomic_label, after "** ERROR: Too many labels...").
LabelId intern_symbol(const FatChar* name, const FatChar* package, int kind);

// intern_symbol of the bytes of `name` with kind 3 and the default package.
LabelId intern_symbol_by_name(const char* name);

// The first symbol whose name equals `name`, whatever its kind, or kNoLabel.
LabelId find_symbol_label(const FatChar* name);

// Appends every symbol whose name equals `name`: one per kind and package
// that interned it (a file's character code and a named symbol "'" are two
// labels).
void find_symbol_labels(const FatChar* name, std::vector<LabelId>* out);

// The id of the tuple of the `n` (>= 2) symbol ids, interned now if new (the
// ids are copied). Fatal errors in INTERN_TUPLE_LABLE: an id that is not a
// label ("Bad label id") or not a symbol ("Tuple as a tuple constituent").
LabelId INTERN_TUPLE_LABLE(const LabelId* ids, int n);
LabelId intern_pair(LabelId upper, LabelId lower);

// The upper (member 0) or lower (member 1) symbol of a tuple; a symbol is its
// own upper and lower symbol. An id that is not a label is fatal.
LabelId upper_symbol(LabelId id);
LabelId lower_symbol(LabelId id);

// Prints epsilon as "0", OTHER as "?", a symbol as its name (see
// print_fat_string), a tuple as "<m0:m1:...>". Returns the characters written.
int print_label(LabelId id, std::FILE* stream);

// Whether `s` is the very name string of a symbol (identity, not text): such
// strings are shared and must never be freed by their other holders.
bool is_label_name(const FatChar* s);

}  // namespace fst

#endif  // VORUREZE_FST_MODEL_LABELS_H_
