// Alphabets: sets of label ids in one of two forms that convert into each
// other. A binary alphabet is a bit vector with one 16-bit entry per id (1 for
// a member), `len` slots long (largest member + 1). A label-list alphabet
// lists `len` ids (ascending when made by conversion, file order when read).
//
// Ownership: alphabet records are cells of the process-wide "Alphabets" heap;
// their items are cells of the "Label vectors" heaps, one heap per capacity
// class (4, 8, ... 32768 entries, made on first use). The holder of an
// alphabet frees it with free_alph. Items are always zero-filled when made.
// Both heap families live until release_runtime.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_MODEL_ALPHABET_H_
#define VORUREZE_FST_MODEL_ALPHABET_H_

#include <cstdint>

#include "fst/base/heap.h"
#include "fst/model/labels.h"

namespace fst {

enum AlphabetType : std::int16_t {
  kBinaryAlph = 0,
  kLabelAlph = 1,
};

// An alphabet refuses MAX_LABEL entries or more when made by MAKE_ALPH.
constexpr int kMaxLabel = 32768;
// The largest capacity class (MAX_LV): 2^15 = 32768 entries.
constexpr int kMaxLabelVectorClass = 15;

struct Alphabet {
  std::int16_t type;  // an AlphabetType
  std::int32_t len;   // binary: largest member + 1; label list: ids listed
  std::int32_t max;   // capacity of `items`; 0 when there are none
  LabelId* items;
};

// Makes the "Alphabets" heap (part of init_runtime); the "Label vectors"
// heaps come on first use. free_alphabet_heaps releases them all.
void init_alphabet_heaps();
void free_alphabet_heaps();
Heap* alphabets_heap();

// The pair-sigma mode: process-wide, off unless a caller sets it. In it a
// network's sigma holds its labels as they are rather than their symbols.
bool pair_sigma_mode();
void set_pair_sigma_mode(bool on);

// Zero-filled items for `len` entries and their capacity in `*max` (the
// smallest power of two >= len and >= 4); null and 0 for len <= 0.
LabelId* MAKE_ALPH_ITEMS(int len, std::int32_t* max);

// A new alphabet of `len` zero entries. Fatal in MAKE_ALPH: a type other than
// 0 or 1 ("Bad type"), a negative length, len >= 32768 ("Cannot allocate
// alphabet larger than MAX_LABEL").
Alphabet* MAKE_ALPH(int len, int type);

// A new alphabet with the same type, length and entries; null for null.
Alphabet* copy_alph(const Alphabet* a);

// An alphabet of the `n` ids: type 1 lists them as given, any other type
// sets them in a binary alphabet of (largest + 1) slots. An id that is not a
// label is the fatal error "Bad label id" in LABELS_TO_ALPH.
Alphabet* LABELS_TO_ALPH(const LabelId* ids, int n, int type);

// Makes `len` at least n (growing the items when needed; new slots zero).
// Null is the fatal error "can't adjust null alph".
void adjust_alph_size(Alphabet* a, int n);

// Converts in place and returns `a`; an alphabet already in the wanted form,
// or null, is returned unchanged.
Alphabet* BINARY_TO_LABEL(Alphabet* a);
Alphabet* LABEL_TO_BINARY(Alphabet* a);

// Makes `id` a member, turning a label list binary first. Epsilon is never
// added.
void sigma_add(Alphabet* a, LabelId id);
// sigma_add of the label itself in pair-sigma mode or for a symbol, else of
// each member of the tuple.
void sigma_add_label(Alphabet* a, LabelId id);

// Returns the items to their heap (the alphabet then has none). Items whose
// capacity is not a capacity class are the fatal error "Illegal ALPH max".
void FREE_ALPH_ITEMS(Alphabet* a);
// Frees the items and the record; null does nothing.
void free_alph(Alphabet* a);

}  // namespace fst

#endif  // VORUREZE_FST_MODEL_ALPHABET_H_
