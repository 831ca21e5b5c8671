// Alphabets stored as property values: the conversion of an object into an
// alphabet (PROP_VAL_TO_ALPH) and the recovery of a network's sigma from its
// "SAVED-SIGMA" property when the network is read.
//
// Ownership: the alphabets returned belong to the caller (free_alph).
//
// Thread-safety: none; the conversion uses the process-wide label vector
// and label table. Callers hold the runtime lock.
#ifndef VORUREZE_FST_MODEL_PROP_ALPHABET_H_
#define VORUREZE_FST_MODEL_PROP_ALPHABET_H_

#include "fst/model/alphabet.h"
#include "fst/model/labels.h"
#include "fst/model/net_object.h"
#include "fst/model/network.h"

namespace fst {

// The alphabet of `kind` (kBinaryAlph or kLabelAlph) listed by a sequence
// object (type 5). Fatal errors in PROP_VAL_TO_ALPH: another object type
// ("Unexpected type of alphabet property"), an unknown element type
// ("Illegal symbol type"), another kind ("Bad alphabet type"). The symbol
// OTHER of package INTERLISP or KEYWORD stands for the label **OTHER**.
Alphabet* PROP_VAL_TO_ALPH(const Object* object, int kind);

// The symbol an object of type 0 to 3 names ("Illegal object type" in
// OBJ_TO_SYMBOL_ID for other types).
LabelId OBJ_TO_SYMBOL_ID(const Object* object);

// The tuple a sequence of objects names ("Wrong type of array" in
// OBJ_TO_TUPLE_ID for other element types). Outside pair-sigma mode a
// notice that pairs do not belong in a sigma is printed first.
LabelId OBJ_TO_TUPLE_ID(const Object* object);

// Gives the network its sigma: from the property SAVED-SIGMA when it has one
// (a sequence becomes the sigma; the symbol LISP:NIL leaves it unset; other
// values are the fatal error "Unexpected type of SAVED-SIGMA" in
// RECOVER_SIGMA), which is then removed; otherwise derived from the labels.
void RECOVER_SIGMA(Network* net);

}  // namespace fst

#endif  // VORUREZE_FST_MODEL_PROP_ALPHABET_H_
