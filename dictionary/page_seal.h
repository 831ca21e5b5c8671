// The seal on a dictionary file's pages: each page is AES-128-CBC encrypted
// past its 64-byte plain header and carries an HMAC-SHA1 checksum, under
// keys derived from the one password every dictionary shares. The open-time
// check (page_check.h) unseals a copy of each page to read what the library
// would parse; tests and the fuzz target seal pages they have changed.
//
// The routines are the database library's own (exported by the very
// library we link, static in the Windows build): the seal must match what
// the library checks bit for bit, and the library's SHA-1 is not the
// standard one (a missing pair of parentheses in its round macro), so no
// other implementation would do.
//
// Where the seal lies in a page of `size` bytes:
//   metadata page (types 8, 9, 10, 15): encrypted bytes 64..511, IV at 476,
//     checksum at 492 over bytes 0..511; bytes past 512 are not sealed;
//   a hole (type 0, log number 0, page number 0): not sealed at all;
//   any other page: encrypted bytes 64..size, IV at 48, checksum at 28 over
//     the whole page.
// The checksum is computed with its own 20 bytes zeroed.
//
// Thread safety: every function is reentrant.
#ifndef VORUREZE_DICTIONARY_PAGE_SEAL_H_
#define VORUREZE_DICTIONARY_PAGE_SEAL_H_

#include <cstddef>

namespace dictionary {

// The plain header every page starts with; encryption starts after it.
inline constexpr std::size_t kPlainHeaderBytes = 64;
// A metadata page's sealed part.
inline constexpr std::size_t kMetaSealedBytes = 512;
inline constexpr std::size_t kMinPageBytes = 512;

enum class SealKind { kNone, kMeta, kPage };

// How the library seals `page` (its first 26 bytes must be there).
SealKind SealKindOf(const unsigned char* page);

// True when the checksum stored in `page` (`size` bytes) matches its sealed
// bytes under the dictionary password; true for a hole. The page is the
// same afterwards (its checksum bytes are used as scratch meanwhile).
// REQUIRES: size >= kMinPageBytes and a multiple of 16.
bool ChecksumMatches(unsigned char* page, std::size_t size);

// Decrypts `page` in place. A metadata page's bytes from 464 on (trash, IV,
// checksum) are left as stored, so that Seal of the result stores the same
// IV. REQUIRES: as for ChecksumMatches.
void Unseal(unsigned char* page, std::size_t size);

// Decrypts into `plain` (`size` bytes) the blocks of the sealed ordinary
// page `page` that cover its bytes [from, to), at the same offsets, leaving
// the rest of `plain` as it was: CBC lets a block be decrypted from its own
// ciphertext and the previous block's, so a reader that needs a few bytes
// of a page decrypts a few blocks. REQUIRES: SealKindOf(page) is kPage,
// kPlainHeaderBytes <= from <= to <= size, size as for ChecksumMatches.
void UnsealRange(const unsigned char* page, std::size_t size, std::size_t from, std::size_t to,
                 unsigned char* plain);

// Encrypts `page` in place under the IV it carries and stores its checksum:
// what the library wrote, for a page that Unseal opened and someone changed.
// REQUIRES: as for ChecksumMatches.
void Seal(unsigned char* page, std::size_t size);

// The page size a file's metadata page gives (bytes 20..23, little-endian),
// or 0 when `size` bytes hold none the library takes (a power of two from
// 512 to 65536).
std::size_t PageSizeOfFile(const unsigned char* file, std::size_t size);

// Unseal or Seal each whole page of a file image of `size` bytes; false,
// with nothing changed, when PageSizeOfFile gives none.
bool UnsealFile(unsigned char* file, std::size_t size);
bool SealFile(unsigned char* file, std::size_t size);

}  // namespace dictionary

#endif  // VORUREZE_DICTIONARY_PAGE_SEAL_H_
