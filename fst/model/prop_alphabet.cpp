// Tests: tests/fst/net_roundtrip_test.cpp
#include "fst/model/prop_alphabet.h"

#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/base/label_vector.h"
#include "fst/model/keywords.h"

namespace fst {
namespace {

// Builds a one-character name ended by 0, so that integer codes and characters both become
// single-character symbols, differing only in the kind passed.
LabelId character_symbol(FatChar c, int kind) {
  const FatChar name[2] = {c, 0};
  return intern_symbol(name, nullptr, kind);
}

// A null text or an unknown keyword compares unequal rather than failing.
bool text_is(const FatChar* s, const char* keyword_name) {
  const FatChar* k = keyword(keyword_name);
  return s != nullptr && k != nullptr && fat_strcmp(s, k) == 0;
}

LabelId named_symbol(const FatChar* package, const FatChar* name) {
  // OTHER from INTERLISP or KEYWORD is the special label kOther; OTHER from any other package is
  // interned as an ordinary named symbol.
  if (text_is(name, "OTHER") && (text_is(package, "INTERLISP") || text_is(package, "KEYWORD"))) {
    return kOther;
  }
  return intern_symbol(name, package, kSymbolNamed);
}

bool is_lisp_nil(const Object* value) {
  return value != nullptr && value->type == kObjectSymbol && text_is(value->symbol.name, "NIL") &&
         text_is(value->symbol.package, "LISP");
}

}  // namespace

constexpr char kObjToSymbolId[] = "OBJ_TO_SYMBOL_ID";

LabelId OBJ_TO_SYMBOL_ID(const Object* object) {
  switch (object->type) {
    case kObjectInteger:
      // Only the low 16 bits of the integer are kept: 0x10041 gives the same symbol as 0x41.
      return character_symbol(static_cast<FatChar>(object->integer & 0xFFFF), kSymbolCharCode);
    case kObjectCharacter:
      return character_symbol(object->character, kSymbolFatChar);
    case kObjectString:
      return intern_symbol(object->string, nullptr, kSymbolFatString);
    case kObjectSymbol:
      return named_symbol(object->symbol.package, object->symbol.name);
    default:
      fatal_error(FatalKind::kFormat, "Illegal object type", kObjToSymbolId, object->type);
  }
}

constexpr char kObjToTupleId[] = "OBJ_TO_TUPLE_ID";

LabelId OBJ_TO_TUPLE_ID(const Object* object) {
  const Sequence* seq = object->sequence;
  // Only arrays of objects are accepted; a missing sequence reports code 0.
  if (seq == nullptr || seq->element_type != kElementObjects) {
    fatal_error(FatalKind::kFormat, "Wrong type of array", kObjToTupleId,
                seq == nullptr ? 0 : seq->element_type);
  }
  std::vector<LabelId> ids;
  for (std::int32_t i = 0; i < seq->length; ++i) ids.push_back(OBJ_TO_SYMBOL_ID(seq->objects[i]));
  // In standard mode only a message is printed; the tuple is still interned below.
  if (!pair_sigma_mode())
    stream_print(stderr, "\nFSTPAIR in SIGMA is not legal in standard mode.\n");
  // A one-element tuple is its single symbol rather than a tuple label.
  if (ids.size() == 1) return ids[0];
  return INTERN_TUPLE_LABLE(ids.data(), static_cast<int>(ids.size()));
}

Alphabet* PROP_VAL_TO_ALPH(const Object* object, int kind) {
  const char* routine = "PROP_VAL_TO_ALPH";
  if (object == nullptr || object->type != kObjectSequence) {
    fatal_error(FatalKind::kFormat, "Unexpected type of alphabet property", routine,
                object == nullptr ? -1 : object->type);
  }
  const Sequence* seq = object->sequence;
  INIT_LAB_VECTOR();
  // A null sequence reads no elements and so yields an empty alphabet.
  for (std::int32_t i = 0; seq != nullptr && i < seq->length; ++i) {
    LabelId id;
    switch (seq->element_type) {
      case kObjectInteger:
        id = character_symbol(static_cast<FatChar>(seq->integers[i] & 0xFFFF), kSymbolCharCode);
        break;
      case kObjectCharacter:
        id = character_symbol(seq->characters[i], kSymbolFatChar);
        break;
      case kObjectString:
        id = intern_symbol(seq->strings[i], nullptr, kSymbolFatString);
        break;
      case kObjectSymbol:
        id = named_symbol(seq->symbols[i].package, seq->symbols[i].name);
        break;
      // Every name here shares the sequence's one package.
      case kElementPackageSymbols:
        id = named_symbol(seq->package, seq->strings[i]);
        break;
      case kElementObjects: {
        const Object* element = seq->objects[i];
        id = element->type == kObjectTuple ? OBJ_TO_TUPLE_ID(element) : OBJ_TO_SYMBOL_ID(element);
        break;
      }
      default:
        fatal_error(FatalKind::kFormat, "Illegal symbol type", routine, seq->element_type);
    }
    ADD_LABEL_VECTOR(id);
  }
  // The kind is checked only after every element is read, so the symbols are interned even when
  // the kind is bad.
  if (kind != kBinaryAlph && kind != kLabelAlph)
    fatal_error(FatalKind::kFormat, "Bad alphabet type", routine, kind);
  int n = lab_vector_count();
  if (n == 0) return MAKE_ALPH(0, kind);
  return LABELS_TO_ALPH(lab_vector_ids(), n, kind);
}

constexpr char kRecoverSigma[] = "RECOVER_SIGMA";

void RECOVER_SIGMA(Network* net) {
  const FatChar* name = keyword("SAVED-SIGMA");
  const auto* value = static_cast<const Object*>(get_prop(net, name));
  // A null value covers both an absent property and one present with no value.
  if (value == nullptr) {
    // A property present with no value cannot come from a file; treat it as
    // absent.
    Property* empty = remove_prop(net, name);
    free_prop(empty);
    SIGMA(net);
    return;
  }
  // A sequence replaces the current sigma; LISP NIL keeps it, and in both cases the property is
  // then removed and freed so it does not stay on the network.
  if (value->type == kObjectSequence) {
    Alphabet* sigma = PROP_VAL_TO_ALPH(value, kBinaryAlph);
    free_alph(net->sigma);
    net->sigma = sigma;
  } else if (!is_lisp_nil(value)) {
    fatal_error(FatalKind::kFormat, "Unexpected type of SAVED-SIGMA", kRecoverSigma, value->type);
  }
  free_prop(remove_prop(net, name));
}

}  // namespace fst
