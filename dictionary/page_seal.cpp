// Tests: tests/dictionary/page_seal_test.cpp
#include "dictionary/page_seal.h"

#include <db.h>

#include <cstdint>
#include <cstring>

#include "dictionary/db_handles.h"

// Every offset and routine below follows this library version's page layout, so a build against
// any other version stops here instead of producing seals the linked library would reject.
static_assert(DB_VERSION_MAJOR == 5 && DB_VERSION_MINOR == 3,
              "the page seal follows Berkeley DB 5.3's page layout and routines");

// The library's own routines, exported by libdb 5.3 but declared in none of
// its installed headers (their prototypes are those of its source,
// dbinc_auto/hmac_ext.h and crypto_ext.h).
extern "C" {
// The library's SHA-1 routines write into this context through a pointer, so its size and field
// order must match the library's own context exactly.
struct VzLibrarySha1Context {  // the library's SHA1_CTX, field for field
  std::uint32_t state[5];
  std::uint32_t count[2];
  unsigned char buffer[64];
};
void __db_SHA1Init(VzLibrarySha1Context* context);
void __db_SHA1Update(VzLibrarySha1Context* context, unsigned char* data, std::size_t len);
void __db_SHA1Final(unsigned char* digest, VzLibrarySha1Context* context);
void __db_derive_mac(std::uint8_t* password, std::size_t length, std::uint8_t* mac_key);
void __db_chksum(void* log_header, std::uint8_t* data, std::size_t length, std::uint8_t* mac_key,
                 std::uint8_t* store);
int __db_rijndaelKeySetupEnc(std::uint32_t* round_keys, const std::uint8_t* key, int bits);
int __db_rijndaelKeySetupDec(std::uint32_t* round_keys, const std::uint8_t* key, int bits);
void __db_rijndaelEncrypt(std::uint32_t* round_keys, int rounds, const std::uint8_t* in,
                          std::uint8_t* out);
void __db_rijndaelDecrypt(std::uint32_t* round_keys, int rounds, const std::uint8_t* in,
                          std::uint8_t* out);
}

namespace dictionary {
namespace {

// The AES block: CBC chaining, the loops and the block alignment in UnsealRange all step by it.
constexpr std::size_t kBlock = 16;
// A SHA-1 digest's length, which is both the MAC key's size and the size of each stored checksum.
constexpr std::size_t kMacBytes = 20;
// An ordinary page's IV at 48 lies inside the 64-byte plain header, so decryption never overwrites
// it.
constexpr std::size_t kPageChecksumAt = 28, kPageIvAt = 48;
constexpr std::size_t kMetaChecksumAt = 492, kMetaIvAt = 476;
// A metadata page's whole blocks before the one the IV overwrites.
constexpr std::size_t kMetaPlainEnd = 464;

// The keys, derived once from the password as the library derives them (its
// length counts the terminating zero byte).
struct Keys {
  std::uint8_t mac[kMacBytes];
  // Room for the largest AES key schedule (4 words for each of up to 15 round keys); a 128-bit key
  // uses fewer.
  std::uint32_t encrypt[60];
  std::uint32_t decrypt[60];
  // The round count that key setup returns; every encrypt and decrypt call needs it.
  int rounds = 0;

  // The cipher key is the SHA-1 of password, magic text and password again; a 128-bit setup reads
  // only the first 16 of the 20 digest bytes.
  Keys() {
    // The library routines take non-const pointers, so the password is copied into a local buffer.
    std::uint8_t password[sizeof kPassword];
    std::memcpy(password, kPassword, sizeof password);
    __db_derive_mac(password, sizeof password, mac);
    static const char kMagic[] = "encryption and decryption key value magic";
    unsigned char digest[kMacBytes];
    VzLibrarySha1Context context;
    __db_SHA1Init(&context);
    __db_SHA1Update(&context, password, sizeof password);
    __db_SHA1Update(&context, reinterpret_cast<unsigned char*>(const_cast<char*>(kMagic)),
                    sizeof kMagic - 1);
    __db_SHA1Update(&context, password, sizeof password);
    __db_SHA1Final(digest, &context);
    // The decryption schedule comes from the same digest, so it shares the round count returned
    // here.
    rounds = __db_rijndaelKeySetupEnc(encrypt, digest, 128);
    __db_rijndaelKeySetupDec(decrypt, digest, 128);
  }
};

// A function-local static is built once, on first use, and the language guarantees that even
// concurrent first calls build it only once.
const Keys& TheKeys() {
  static const Keys keys;
  return keys;
}

// Reads little-endian whatever the host's byte order: the bytes 00 10 00 00 give 4096.
std::uint32_t Word(const unsigned char* b) {
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
         std::uint32_t{b[3]} << 24;
}

struct Region {
  std::size_t checksum_at, iv_at, end;
};

// A metadata page's sealed part is fixed at 512 bytes whatever the page size; for any other page
// it is the whole page.
Region RegionOf(SealKind kind, std::size_t size) {
  return kind == SealKind::kMeta ? Region{kMetaChecksumAt, kMetaIvAt, kMetaSealedBytes}
                                 : Region{kPageChecksumAt, kPageIvAt, size};
}

// CBC over [from, to) of `page`, chained from `iv`.
void DecryptRange(unsigned char* page, std::size_t from, std::size_t to, const unsigned char* iv) {
  const Keys& keys = TheKeys();
  unsigned char previous[kBlock], cipher[kBlock];
  std::memcpy(previous, iv, kBlock);
  for (std::size_t at = from; at + kBlock <= to; at += kBlock) {
    // The block is decrypted in place, so its ciphertext is saved first; it is the chain value for
    // the next block.
    std::memcpy(cipher, page + at, kBlock);
    __db_rijndaelDecrypt(const_cast<std::uint32_t*>(keys.decrypt), keys.rounds, cipher, page + at);
    for (std::size_t i = 0; i < kBlock; ++i) page[at + i] ^= previous[i];
    std::memcpy(previous, cipher, kBlock);
  }
}

}  // namespace

// Byte 25 holds the page type. A type-0 page is a hole only when its first twelve bytes are also
// zero; otherwise it is sealed like an ordinary page.
SealKind SealKindOf(const unsigned char* page) {
  switch (page[25]) {
    case 8:
    case 9:
    case 10:
    case 15:  // hash, B-tree, queue, heap metadata
      return SealKind::kMeta;
    case 0:
      if (Word(page) == 0 && Word(page + 4) == 0 && Word(page + 8) == 0) return SealKind::kNone;
      return SealKind::kPage;
    default:
      return SealKind::kPage;
  }
}

// Only the sealed region is summed, so on a metadata page bytes past 512 can change without
// changing the result.
bool ChecksumMatches(unsigned char* page, std::size_t size) {
  SealKind kind = SealKindOf(page);
  if (kind == SealKind::kNone) return true;
  Region r = RegionOf(kind, size);
  // The sum is computed with its own bytes zeroed; the library routine
  // zeroes them itself and writes the new sum there, so the stored one is
  // put back afterwards.
  unsigned char stored[kMacBytes];
  std::memcpy(stored, page + r.checksum_at, kMacBytes);
  __db_chksum(nullptr, page, r.end, const_cast<std::uint8_t*>(TheKeys().mac), page + r.checksum_at);
  bool same = std::memcmp(stored, page + r.checksum_at, kMacBytes) == 0;
  std::memcpy(page + r.checksum_at, stored, kMacBytes);
  return same;
}

void Unseal(unsigned char* page, std::size_t size) {
  SealKind kind = SealKindOf(page);
  if (kind == SealKind::kNone) return;
  Region r = RegionOf(kind, size);
  unsigned char iv[kBlock];
  std::memcpy(iv, page + r.iv_at, kBlock);
  // A metadata page stops at 464, so the blocks holding its IV and checksum stay as stored; an
  // ordinary page is decrypted from 64 to its end.
  DecryptRange(page, kPlainHeaderBytes, kind == SealKind::kMeta ? kMetaPlainEnd : r.end, iv);
}

void UnsealRange(const unsigned char* page, std::size_t size, std::size_t from, std::size_t to,
                 unsigned char* plain) {
  const Keys& keys = TheKeys();
  // Rounds `from` down to a block boundary counted from 64: for from = 100, (100 - 64) % 16 = 4,
  // so decryption starts at 96.
  from -= (from - kPlainHeaderBytes) % kBlock;
  for (std::size_t at = from; at < to && at + kBlock <= size; at += kBlock) {
    // The first encrypted block chains from the stored IV; each later block chains from the
    // ciphertext block before it, which `page` still holds because output goes to `plain`.
    const unsigned char* previous = at == kPlainHeaderBytes ? page + kPageIvAt : page + at - kBlock;
    __db_rijndaelDecrypt(const_cast<std::uint32_t*>(keys.decrypt), keys.rounds, page + at,
                         plain + at);
    for (std::size_t i = 0; i < kBlock; ++i) plain[at + i] ^= previous[i];
  }
}

void Seal(unsigned char* page, std::size_t size) {
  SealKind kind = SealKindOf(page);
  if (kind == SealKind::kNone) return;
  Region r = RegionOf(kind, size);
  const Keys& keys = TheKeys();
  unsigned char iv[kBlock];
  std::memcpy(iv, page + r.iv_at, kBlock);
  const unsigned char* previous = iv;
  unsigned char plain[kBlock];
  // Each ciphertext block becomes the chain value for the next. On a metadata page this loop runs
  // to 512, so it also encrypts over the IV's bytes.
  for (std::size_t at = kPlainHeaderBytes; at + kBlock <= r.end; at += kBlock) {
    for (std::size_t i = 0; i < kBlock; ++i) plain[i] = page[at + i] ^ previous[i];
    __db_rijndaelEncrypt(const_cast<std::uint32_t*>(keys.encrypt), keys.rounds, plain, page + at);
    previous = page + at;
  }
  // The library stores the IV after encrypting, over what the metadata
  // page's last blocks encrypted to.
  std::memcpy(page + r.iv_at, iv, kBlock);
  // The checksum is taken last, over the finished ciphertext and the restored IV.
  __db_chksum(nullptr, page, r.end, const_cast<std::uint8_t*>(keys.mac), page + r.checksum_at);
}

std::size_t PageSizeOfFile(const unsigned char* file, std::size_t size) {
  // Fewer than 24 bytes cannot hold the page-size field at 20..23.
  if (size < 24) return 0;
  std::size_t page = Word(file + 20);
  // 4096 passes; 3000 fails because 3000 & 2999 is not zero.
  return page >= kMinPageBytes && page <= 65536 && (page & (page - 1)) == 0 ? page : 0;
}

bool UnsealFile(unsigned char* file, std::size_t size) {
  std::size_t page = PageSizeOfFile(file, size);
  // Only whole pages are processed; a trailing partial page is left as it is, and a file shorter
  // than one page processes no page but still returns true.
  for (std::size_t at = 0; page != 0 && at + page <= size; at += page) Unseal(file + at, page);
  return page != 0;
}

bool SealFile(unsigned char* file, std::size_t size) {
  std::size_t page = PageSizeOfFile(file, size);
  for (std::size_t at = 0; page != 0 && at + page <= size; at += page) Seal(file + at, page);
  return page != 0;
}

}  // namespace dictionary
