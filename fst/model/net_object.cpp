// Tests: tests/fst/net_roundtrip_test.cpp
#include "fst/model/net_object.h"

#include <cstdlib>

#include "fst/base/diagnostics.h"
#include "fst/model/keywords.h"

namespace fst {
namespace {

void free_string(FatChar* s) {
  // Permanent strings belong to the keyword and label tables, so objects may hold them without
  // owning them.
  if (s != nullptr && !is_permanent_string(s)) std::free(s);
}

void append_fat(std::string* out, const FatChar* s) {
  if (s == nullptr) return;
  for (; *s != 0; ++s) {
    // A character of charset 0 is written as the single byte of its code; any other is written as
    // "<charset,code>", so charset 1, code 65 gives "<1,65>".
    if (fat_char_charset(*s) == 0) {
      out->push_back(static_cast<char>(fat_char_code(*s)));
    } else {
      *out += "<" + std::to_string(fat_char_charset(*s)) + "," + std::to_string(fat_char_code(*s)) +
              ">";
    }
  }
}

void append_symbol(std::string* out, const FatChar* package, const FatChar* name) {
  // A null package writes nothing, which leaves ":NAME".
  append_fat(out, package);
  out->push_back(':');
  append_fat(out, name);
}

void append_character(std::string* out, FatChar c) {
  *out += "#\\";
  // The character is wrapped in a terminated two-element string so that append_fat handles both
  // forms alike.
  FatChar s[2] = {c, 0};
  append_fat(out, s);
}

// Declared ahead because sequences of objects and objects holding sequences call each other.
void append_object(std::string* out, const Object* object);

void append_block(std::string* out, const ByteBlock* block) {
  *out += "#<" + std::to_string(block == nullptr ? 0 : block->length) + " bytes>";
}

void append_sequence(std::string* out, const Sequence* seq, bool tuple) {
  *out += tuple ? "#(" : "(";
  // A null sequence prints as "()" or "#()".
  for (std::int32_t i = 0; seq != nullptr && i < seq->length; ++i) {
    if (i > 0) out->push_back(' ');
    switch (seq->element_type) {
      case kObjectInteger:
        *out += std::to_string(seq->integers[i]);
        break;
      case kObjectCharacter:
        append_character(out, seq->characters[i]);
        break;
      case kObjectString:
        out->push_back('"');
        append_fat(out, seq->strings[i]);
        out->push_back('"');
        break;
      case kObjectSymbol:
        append_symbol(out, seq->symbols[i].package, seq->symbols[i].name);
        break;
      case kElementPackageSymbols:
        // Elements of this type share the one package stored on the sequence, so each prints as
        // that package, a colon and its own string.
        append_symbol(out, seq->package, seq->strings[i]);
        break;
      case kObjectTuple:
      case kObjectSequence:
        append_sequence(out, seq->sequences[i], seq->element_type == kObjectTuple);
        break;
      case kObjectByteBlock:
        append_block(out, seq->blocks[i]);
        break;
      case kElementObjects:
        append_object(out, seq->objects[i]);
        break;
      // Unknown element types print nothing, leaving only the separating spaces.
      default:
        break;
    }
  }
  out->push_back(')');
}

void append_object(std::string* out, const Object* object) {
  // A null object prints as NIL.
  if (object == nullptr) {
    *out += "NIL";
    return;
  }
  switch (object->type) {
    case kObjectInteger:
      *out += std::to_string(object->integer);
      break;
    case kObjectCharacter:
      append_character(out, object->character);
      break;
    case kObjectString:
      out->push_back('"');
      append_fat(out, object->string);
      out->push_back('"');
      break;
    case kObjectSymbol:
      append_symbol(out, object->symbol.package, object->symbol.name);
      break;
    case kObjectTuple:
    case kObjectSequence:
      append_sequence(out, object->sequence, object->type == kObjectTuple);
      break;
    case kObjectByteBlock:
      append_block(out, object->bytes);
      break;
    default:
      *out += "#<type " + std::to_string(object->type) + ">";
      break;
  }
}

}  // namespace

Object* make_object(std::int32_t type, const char* routine) {
  // The zero fill matters: free_object releases every pointer field whatever the type, so unused
  // fields must be null.
  auto* object = static_cast<Object*>(std::calloc(1, sizeof(Object)));
  if (object == nullptr) out_of_memory(routine);
  object->type = type;
  return object;
}

Sequence* make_sequence(std::int32_t element_type, const char* routine) {
  auto* seq = static_cast<Sequence*>(std::calloc(1, sizeof(Sequence)));
  if (seq == nullptr) out_of_memory(routine);
  seq->element_type = element_type;
  return seq;
}

void free_byte_block(ByteBlock* block) {
  if (block == nullptr) return;
  std::free(block->bytes);
  std::free(block);
}

void free_sequence(Sequence* seq) {
  if (seq == nullptr) return;
  // Arrays are filled front to back, so a sequence whose reading failed part
  // way has null entries at its end only; every free routine accepts null.
  for (std::int32_t i = 0; i < seq->length; ++i) {
    // Each array is tested because only the one for element_type is set; the others stay null from
    // make_sequence.
    if (seq->strings != nullptr) free_string(seq->strings[i]);
    if (seq->symbols != nullptr) {
      free_string(seq->symbols[i].package);
      free_string(seq->symbols[i].name);
    }
    if (seq->sequences != nullptr) free_sequence(seq->sequences[i]);
    if (seq->blocks != nullptr) free_byte_block(seq->blocks[i]);
    if (seq->objects != nullptr) free_object(seq->objects[i]);
  }
  std::free(seq->integers);
  std::free(seq->characters);
  std::free(seq->strings);
  std::free(seq->symbols);
  // Set only for sequences of type -3; null otherwise.
  free_string(seq->package);
  std::free(seq->sequences);
  std::free(seq->blocks);
  std::free(seq->objects);
  std::free(seq);
}

void free_object(Object* object) {
  if (object == nullptr) return;
  // Every field is released regardless of type, which relies on make_object's zero fill.
  free_string(object->string);
  free_string(object->symbol.package);
  free_string(object->symbol.name);
  free_sequence(object->sequence);
  free_byte_block(object->bytes);
  std::free(object);
}

// Adapts free_object to the void* signature that property lists store as a release function.
void free_object_value(void* object) { free_object(static_cast<Object*>(object)); }

std::string object_text(const Object* object) {
  std::string out;
  append_object(&out, object);
  return out;
}

std::string fat_string_text(const FatChar* s) {
  std::string out;
  append_fat(&out, s);
  return out;
}

}  // namespace fst
