// Tests: tests/fst/fat_string_test.cpp
#include "fst/base/fat_string.h"

#include <cstdlib>
#include <cstring>

#include "fst/base/diagnostics.h"

namespace fst {
namespace {

FatChar* g_temp = nullptr;
std::size_t g_temp_capacity = 0;  // characters, terminator included

// Each byte goes through unsigned char, so bytes 128 to 255 widen to 128 to 255 with a zero high
// byte instead of sign-extending into a 0xFF high byte; `out` needs room for length + 1
// characters.
void widen(const char* thin, std::size_t length, FatChar* out) {
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(thin[i]);
  out[length] = 0;
}

// Shifts a byte in; when bits 28 to 31 become set, they are xored back into bits 4 to 7 and
// cleared, so h stays below 2^28. Example: fold(0, 65) is 65, and fold(65, 66) is 65*16 + 66 =
// 1106.
std::uint32_t fold(std::uint32_t h, unsigned c) {
  h = (h << 4) + c;
  std::uint32_t top = h & 0xF0000000u;
  if (top != 0) h = h ^ (top >> 24) ^ top;
  return h;
}

}  // namespace

std::size_t fat_strlen(const FatChar* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

constexpr char kThinToFat[] = "THIN_TO_FAT";

FatChar* THIN_TO_FAT(const char* thin) {
  std::size_t length = std::strlen(thin);
  auto* fat = static_cast<FatChar*>(std::malloc((length + 1) * sizeof(FatChar)));
  if (fat == nullptr) out_of_memory(kThinToFat);
  widen(thin, length, fat);
  return fat;
}

constexpr char kThinToTempFat[] = "THIN_TO_TEMP_FAT";

// Example: with capacity 6 (after a 5-character string), an 8-character string needs 9 slots, so a
// 9-slot buffer replaces the old one. A shorter string reuses the buffer as it is.
FatChar* THIN_TO_TEMP_FAT(const char* thin) {
  std::size_t length = std::strlen(thin);
  if (length + 1 > g_temp_capacity) {
    // The new buffer is had before the old one is freed, so g_temp is untouched until the
    // allocation has succeeded.
    auto* grown = static_cast<FatChar*>(std::malloc((length + 1) * sizeof(FatChar)));
    if (grown == nullptr) out_of_memory(kThinToTempFat);
    std::free(g_temp);
    g_temp = grown;
    g_temp_capacity = length + 1;
  }
  widen(thin, length, g_temp);
  return g_temp;
}

FatChar* copy_fat_string(const FatChar* s, const char* routine) {
  // The byte count includes the terminator, so memcpy copies it along with the characters.
  std::size_t bytes = (fat_strlen(s) + 1) * sizeof(FatChar);
  auto* copy = static_cast<FatChar*>(std::malloc(bytes));
  if (copy == nullptr) out_of_memory(routine);
  std::memcpy(copy, s, bytes);
  return copy;
}

int fat_strcmp(const FatChar* a, const FatChar* b) {
  // The same pointer is equal without a walk.
  if (a == b) return 0;
  for (;; ++a, ++b) {
    // Characters compare as unsigned 16-bit values, and the terminator 0 is the smallest. Example:
    // "ab" against "abc" differs at the third step (0 against 'c') and gives -1.
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

std::uint32_t fat_hash(const FatChar* s) {
  std::uint32_t h = 0;
  for (; *s != 0; ++s) {
    // Example: the character 0x0141 folds charset 1 and then code 65, giving fold(fold(0, 1), 65)
    // = 16 + 65 = 81.
    if (fat_char_charset(*s) != 0) h = fold(h, fat_char_charset(*s));
    h = fold(h, fat_char_code(*s));
  }
  return h;
}

int print_fat_string(const FatChar* s, std::FILE* stream) {
  int written = 0;
  for (; *s != 0; ++s) {
    if (fat_char_charset(*s) == 0) {
      stream_put_char(static_cast<int>(fat_char_code(*s)), stream);
      ++written;
    } else {
      char text[16];
      // The widest form, "<255,255>", is 9 characters, so 16 bytes always hold it. Example: 0x0141
      // prints "<1,65>" and adds 6 to the count.
      int n = std::snprintf(text, sizeof text, "<%u,%u>", fat_char_charset(*s), fat_char_code(*s));
      stream_print(stream, "%s", text);
      written += n;
    }
  }
  return written;
}

void free_temp_fat_buffer() {
  // The capacity goes back to 0, so the next THIN_TO_TEMP_FAT allocates afresh.
  std::free(g_temp);
  g_temp = nullptr;
  g_temp_capacity = 0;
}

}  // namespace fst
