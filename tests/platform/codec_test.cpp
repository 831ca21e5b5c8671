#include "platform/codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Cp1252Test, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(platform::Utf16ToCp1252(platform::Cp1252ToUtf16(all)), all);
  EXPECT_EQ(platform::Utf8ToCp1252Lenient(platform::Cp1252ToUtf8(all)), all);
  std::string checked;
  EXPECT_TRUE(platform::Utf8ToCp1252(platform::Cp1252ToUtf8(all), &checked));
  EXPECT_EQ(checked, all);
}

TEST(Cp1252Test, HighBlock) {
  static const struct {
    unsigned char byte;
    char32_t cp;
  } kCases[] = {
      {0x80, 0x20AC},  // €
      {0x8A, 0x0160},  // Š
      {0x8C, 0x0152},  // Œ
      {0x9C, 0x0153},  // œ
      {0x9F, 0x0178},  // Ÿ
      {0x81, 0x0081},  // undefined: the C1 control of the same value
      {0x9D, 0x009D},
      {0xF1, 0x00F1},  // ñ
      {0xD1, 0x00D1},  // Ñ
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(platform::Cp1252ToCodePoint(c.byte), c.cp) << int(c.byte);
    unsigned char back = 0;
    EXPECT_TRUE(platform::CodePointToCp1252(c.cp, &back)) << int(c.byte);
    EXPECT_EQ(back, c.byte);
  }
}

// Every code point, against the byte-to-code-point table: a code point is
// in the code page exactly when some byte reads as it, and goes back to
// that byte.
TEST(Cp1252Test, EveryCodePointAgainstTheTable) {
  std::vector<int> byte_of(0x110000, -1);
  for (int b = 1; b < 256; ++b) byte_of[platform::Cp1252ToCodePoint(static_cast<unsigned char>(b))] = b;
  for (char32_t cp = 1; cp < 0x110000; ++cp) {
    unsigned char b = 0;
    bool mapped = platform::CodePointToCp1252(cp, &b);
    ASSERT_EQ(mapped, byte_of[cp] >= 0) << std::hex << static_cast<unsigned>(cp);
    if (mapped) {
      ASSERT_EQ(b, byte_of[cp]) << std::hex << static_cast<unsigned>(cp);
    }
  }
}

TEST(Cp1252Test, UnmappableCharactersBecomeQuestionMarks) {
  static const struct {
    std::u16string in;
    std::string want;
  } kCases[] = {
      {u"c\u0153ur", "c\x9cur"},
      {u"\u20ac5", "\x80" "5"},
      {u"\u4e2d", "?"},                  // CJK
      {u"a\U0001F600b", "a?b"},          // one surrogate pair is one character
      {std::u16string(1, 0xD800), "?"},  // lone surrogate
      {u"\u0080", "?"},                  // the C1 control 0x80 is not in the code page
  };
  for (const auto& c : kCases) EXPECT_EQ(platform::Utf16ToCp1252(c.in), c.want);
}

TEST(Cp1252Test, CheckedUtf8ReportsTheOffendingOffset) {
  static const struct {
    std::string in;
    std::size_t offset;
  } kCases[] = {
      {"ab\xe4\xb8\xad", 2},  // 中: not in the code page
      {"a\xc3", 1},           // truncated sequence
      {"\xc0\xaf", 0},        // overlong
      {"xy\xed\xa0\x80", 2},  // encoded surrogate
  };
  for (const auto& c : kCases) {
    std::string out;
    std::size_t offset = 99;
    EXPECT_FALSE(platform::Utf8ToCp1252(c.in, &out, &offset)) << c.in;
    EXPECT_EQ(offset, c.offset) << c.in;
  }
}

TEST(Utf8Test, Utf16RoundTrip) {
  std::string text = "ni\xc3\xb1o \xe2\x82\xac \xf0\x9f\x98\x80";
  EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16(text)), text);
  std::u16string checked;
  EXPECT_TRUE(platform::Utf8ToUtf16(text, &checked));
  EXPECT_EQ(checked, platform::Utf8ToUtf16(text));
}

// Valid UTF-8 outside the code page passes; only broken sequences fail.
TEST(Utf8Test, CheckedUtf16ReportsTheOffendingOffset) {
  static const struct {
    std::string in;
    std::size_t offset;
  } kCases[] = {
      {"a\xc3", 1},           // truncated sequence
      {"\xc0\xaf", 0},        // overlong
      {"xy\xed\xa0\x80", 2},  // encoded surrogate
      {"\xe4\xb8\xad\xff", 3},  // 中 is fine; 0xFF never starts a sequence
  };
  for (const auto& c : kCases) {
    std::u16string out;
    std::size_t offset = 99;
    EXPECT_FALSE(platform::Utf8ToUtf16(c.in, &out, &offset)) << c.in;
    EXPECT_EQ(offset, c.offset) << c.in;
  }
}

}  // namespace
