// Objects: the values network files carry as property values (integers,
// characters, wide strings, symbols, sequences and byte blocks), and the
// sequences that hold them.
//
// A property value is an Object. A sequence holds `length` elements of one
// element type; which array of the Sequence is used depends on that type
// (see the table on Sequence). Sequences of type 4 are tuples when used as a
// label, sequences of type 5 alphabets when used as a property value.
//
// Ownership: every object, sequence, byte block, array and string reachable
// from an object is allocated with std::malloc and owned by it; free_object
// releases the lot (strings that are permanent, see is_permanent_string, are
// skipped). Property lists take objects with free_object_value as their
// release function.
//
// Thread-safety: none needed; objects are plain data.
#ifndef VORUREZE_FST_MODEL_NET_OBJECT_H_
#define VORUREZE_FST_MODEL_NET_OBJECT_H_

#include <cstdint>
#include <string>

#include "fst/base/fat_string.h"

namespace fst {

enum ObjectType : std::int32_t {
  kObjectInteger = 0,
  kObjectCharacter = 1,
  kObjectString = 2,
  kObjectSymbol = 3,
  kObjectTuple = 4,     // a sequence, a tuple when used as a label
  kObjectSequence = 5,  // a sequence, an alphabet when used as a property value
  kObjectByteBlock = 6,
};

// Element types of a sequence: the object types 0 to 6, plus these two.
constexpr std::int32_t kElementObjects = -1;         // objects, each with its own type
constexpr std::int32_t kElementPackageSymbols = -3;  // symbols sharing one package

struct ByteBlock {
  std::int32_t length;
  unsigned char* bytes;  // null when length is 0
};

struct SymbolName {
  FatChar* package;
  FatChar* name;
};

struct Object;

// Element type -> the array that holds the `length` elements:
//    0 integers    1 characters   2 strings      3 symbols
//   -3 package + strings (print names)            4, 5 sequences
//    6 blocks     -1 objects
struct Sequence {
  std::int32_t length;
  std::int32_t element_type;
  std::int32_t* integers;
  FatChar* characters;
  FatChar** strings;
  SymbolName* symbols;
  FatChar* package;
  Sequence** sequences;
  ByteBlock** blocks;
  Object** objects;
};

struct Object {
  std::int32_t type;  // an ObjectType
  std::int32_t integer;
  FatChar character;
  FatChar* string;
  SymbolName symbol;
  Sequence* sequence;  // types 4 and 5
  ByteBlock* bytes;
};

// A zero-filled object of `type`, or sequence ("Out of memory" in `routine`).
Object* make_object(std::int32_t type, const char* routine);
Sequence* make_sequence(std::int32_t element_type, const char* routine);

// Releases everything the object or sequence holds, and the record. Null
// does nothing.
void free_object(Object* object);
void free_sequence(Sequence* sequence);
void free_byte_block(ByteBlock* block);
// free_object with the signature of a property's release function.
void free_object_value(void* object);

// A one-line text of the value: 12, #\a (a character), "text", PKG:NAME,
// (...) for sequences (#(...) for tuples), #<N bytes>. Characters whose high
// byte is not 0 print as <HIGH,LOW>; other bytes are passed through as they
// are (Windows-1252).
std::string object_text(const Object* object);
std::string fat_string_text(const FatChar* s);

}  // namespace fst

#endif  // VORUREZE_FST_MODEL_NET_OBJECT_H_
