// Fat strings: the runtime's text for symbol names, property names and
// string values. A fat string is a sequence of 16-bit characters ended by a
// zero character. A character's value is its character-set byte (the high
// byte) times 256 plus its code byte (the low byte); plain 8-bit text widens
// with a zero high byte.
//
// Ownership: THIN_TO_FAT and copy_fat_string return strings allocated with
// std::malloc that the caller frees with std::free (or hands to an owner that
// does). THIN_TO_TEMP_FAT returns the runtime's scratch buffer, valid until
// the next THIN_TO_TEMP_FAT.
//
// Thread-safety: none for THIN_TO_TEMP_FAT (process-wide buffer); the rest
// are pure functions.
#ifndef VORUREZE_FST_BASE_FAT_STRING_H_
#define VORUREZE_FST_BASE_FAT_STRING_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace fst {

using FatChar = std::uint16_t;

inline unsigned fat_char_code(FatChar c) { return c & 0xFFu; }  // low byte
inline unsigned fat_char_charset(FatChar c) { return c >> 8; }  // high byte

// Characters before the terminating zero.
std::size_t fat_strlen(const FatChar* s);

// A new fat string of the bytes of `thin` (each byte its own character, high
// byte 0). "Out of memory" in THIN_TO_FAT.
FatChar* THIN_TO_FAT(const char* thin);

// The same into the process-wide scratch buffer, grown as needed and never
// shrunk. "Out of memory" in THIN_TO_TEMP_FAT.
FatChar* THIN_TO_TEMP_FAT(const char* thin);

// A new copy of `s` ("Out of memory" in `routine`).
FatChar* copy_fat_string(const FatChar* s, const char* routine);

// Orders by character value; a proper prefix sorts first. Negative, 0 or
// positive.
int fat_strcmp(const FatChar* a, const FatChar* b);

// The hash of the symbol and keyword tables: high byte (when not zero) then
// low byte of each character, folded into 32 bits.
std::uint32_t fat_hash(const FatChar* s);

// Writes each character with a zero high byte as itself and any other as
// "<HIGH,LOW>" in decimal; returns the characters meant to be written
// (whatever the output hooks do with them).
int print_fat_string(const FatChar* s, std::FILE* stream);

// Releases the scratch buffer (part of release_runtime).
void free_temp_fat_buffer();

}  // namespace fst

#endif  // VORUREZE_FST_BASE_FAT_STRING_H_
