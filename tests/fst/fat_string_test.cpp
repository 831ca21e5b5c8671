#include "fst/base/fat_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/fst/test_support.h"

namespace {

using fst::FatChar;
using fst_test::OutputCapture;

// Bytes at or above 0x80 are codes 128..255, not negative numbers.
TEST(FatStringTest, ThinBytesWidenUnsigned) {
  FatChar* fat = fst::THIN_TO_FAT("a\xE9\xFF");
  EXPECT_EQ((std::vector<FatChar>{0x61, 0xE9, 0xFF, 0}), std::vector<FatChar>(fat, fat + 4));
  std::free(fat);
  FatChar* temp = fst::THIN_TO_TEMP_FAT("longer text");
  EXPECT_EQ(11u, fst::fat_strlen(temp));
  EXPECT_EQ(temp, fst::THIN_TO_TEMP_FAT("short")) << "the scratch buffer is never shrunk";
}

TEST(FatStringTest, Compare) {
  static const struct {
    std::vector<FatChar> a, b;
    int sign;
  } kCases[] = {
      {{'a', 0}, {'a', 0}, 0},
      {{'a', 0}, {'a', 'b', 0}, -1},  // a proper prefix first
      {{'b', 0}, {'a', 'b', 0}, 1},
      {{0x0141, 0}, {0x00FF, 0}, 1},  // by the 16-bit value
      {{0}, {0}, 0},
  };
  for (const auto& c : kCases) {
    int got = fst::fat_strcmp(c.a.data(), c.b.data());
    EXPECT_EQ(c.sign, (got > 0) - (got < 0)) << c.a[0] << " vs " << c.b[0];
    int back = fst::fat_strcmp(c.b.data(), c.a.data());
    EXPECT_EQ(-c.sign, (back > 0) - (back < 0)) << c.a[0] << " vs " << c.b[0];
  }
}

// Values worked out by hand from the folding rule; the long names reach the
// top four bits, the 0x0141 character folds its high byte first.
TEST(FatStringTest, Hash) {
  static const struct {
    std::vector<FatChar> s;
    std::uint32_t want;
  } kCases[] = {
      {{0}, 0},
      {{'a', 0}, 97},
      {{'a', 'b', 0}, 1650},
      {{'*', '*', 'E', 'P', 'S', 'I', 'L', 'O', 'N', '*', '*', 0}, 135129754},
      {{'V', 'E', 'C', 'T', 'O', 'R', 'I', 'Z', 'E', '-', 'N', 0}, 70549646},
      {{0x0141, 'a', 0}, 1393},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.want, fst::fat_hash(c.s.data())) << c.s.size();
}

TEST(FatStringTest, Print) {
  const FatChar s[] = {'A', 0x0141, 'b', 0};
  OutputCapture capture;
  EXPECT_EQ(8, fst::print_fat_string(s, stdout));
  EXPECT_EQ("A<1,65>b", capture.out());
}

}  // namespace
