// A dictionary file as bytes, for tests that damage one on purpose: read it,
// find its page size, change bytes, write it back or change it in place.
#ifndef VORUREZE_TESTS_DICTIONARY_PAGE_BYTES_H_
#define VORUREZE_TESTS_DICTIONARY_PAGE_BYTES_H_

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The page size the library chose for the file (it follows the file
// system: 4096 here, 8192 on other systems), from the metadata page's
// little-endian word at byte 20.
inline std::size_t PageSizeOf(const std::string& bytes) {
  if (bytes.size() < 24) return 0;
  std::size_t size = 0;
  for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(bytes[20 + i]);
  return size;
}

// Where a page's checksum lies (a page's first 64 bytes are its plain
// header; the rest is encrypted).
constexpr std::size_t kChecksumOffset = 28;
constexpr std::size_t kEncryptedFrom = 64;

// `bytes` with byte `at` inverted.
inline std::string Flipped(std::string bytes, std::size_t at) {
  bytes.at(at) = static_cast<char>(~bytes[at]);
  return bytes;
}

// Inverts byte `at` of the file at `path` where it lies: damage done after
// the reader's open, which checks every page, and before the library reads
// that page itself (a file changed under an open handle).
inline void FlipInFile(const std::string& path, std::size_t at) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(static_cast<std::streamoff>(at));
  char byte = 0;
  f.get(byte);
  f.seekp(static_cast<std::streamoff>(at));
  f.put(static_cast<char>(~byte));
}

}  // namespace testing_support

#endif  // VORUREZE_TESTS_DICTIONARY_PAGE_BYTES_H_
