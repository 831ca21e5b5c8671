// Tests: tests/dictionary/damaged_file_test.cpp
#include "dictionary/page_check.h"

#include <cstdio>
#include <memory>

namespace dictionary {
namespace {

// Metadata page (page 0): the magic number at byte 12, the page size at
// byte 20, the number of partitions at byte 36, all in the byte order of
// the machine that wrote the file, and the flags byte at 26. Every page:
// its own number at byte 8.
constexpr long kMagicAt = 12;
constexpr long kPageSizeAt = 20;
constexpr long kMetaFlagsAt = 26;
constexpr long kPartitionsAt = 36;
constexpr long kPageNumberAt = 8;
// The one metadata flag a dictionary carries: its pages have checksums.
constexpr unsigned kChecksumFlag = 0x01;
constexpr std::uint32_t kBtreeMagic = 0x00053162;
constexpr std::uint32_t kMinPageSize = 512;
constexpr std::uint32_t kMaxPageSize = 65536;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::uint32_t Word(const unsigned char* b, bool big_endian) {
  return big_endian ? (std::uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3]
                    : (std::uint32_t{b[3]} << 24) | (b[2] << 16) | (b[1] << 8) | b[0];
}

// Reads the 4-byte word at `offset`; false when it is not there.
bool ReadWord(std::FILE* f, long offset, bool big_endian, std::uint32_t* value) {
  unsigned char b[4];
  if (std::fseek(f, offset, SEEK_SET) != 0 || std::fread(b, 1, 4, f) != 4) return false;
  *value = Word(b, big_endian);
  return true;
}

}  // namespace

bool PagesAreSound(const std::string& path, std::uint32_t* page) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (f == nullptr) return true;
  std::uint32_t magic = 0, size = 0;
  if (!ReadWord(f.get(), kMagicAt, false, &magic)) return true;
  bool big_endian = magic != kBtreeMagic;
  if (big_endian && (!ReadWord(f.get(), kMagicAt, true, &magic) || magic != kBtreeMagic)) {
    return true;
  }
  if (!ReadWord(f.get(), kPageSizeAt, big_endian, &size) || size < kMinPageSize ||
      size > kMaxPageSize || (size & (size - 1)) != 0) {
    return true;
  }
  // A dictionary's metadata page carries the checksum flag and no other.
  // Without it the library checks no page, so a damaged one reaches its
  // B-tree code (a walk then copied past a page buffer); the partition
  // flags make it read partition keys from the file before any check.
  unsigned char flags = 0;
  std::uint32_t partitions = 0;
  if (std::fseek(f.get(), kMetaFlagsAt, SEEK_SET) != 0 || std::fread(&flags, 1, 1, f.get()) != 1 ||
      !ReadWord(f.get(), kPartitionsAt, big_endian, &partitions)) {
    return true;
  }
  if (flags != kChecksumFlag || partitions != 0) {
    *page = 0;
    return false;
  }
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return true;
  long length = std::ftell(f.get());
  if (length < 0) return true;
  auto pages = static_cast<std::uint32_t>(static_cast<unsigned long>(length) / size);
  // A last page cut short is left to the open, which names that damage.
  for (std::uint32_t p = 1; p < pages; ++p) {
    std::uint32_t number = 0;
    if (!ReadWord(f.get(), static_cast<long>(p) * size + kPageNumberAt, big_endian, &number) ||
        number != p) {
      *page = p;
      return false;
    }
  }
  return true;
}

}  // namespace dictionary
