// Tests: tests/platform/codec_test.cpp
#include "platform/codec.h"

#include <cstdint>

namespace platform {
namespace {

// Code points of bytes 0x80 to 0x9F. Undefined bytes map to themselves.
constexpr char16_t kHighBlock[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Decodes one UTF-8 sequence at text[*i]; returns false (and skips one
// byte) on an invalid, overlong or surrogate sequence.
bool DecodeUtf8(std::string_view text, std::size_t* i, char32_t* cp) {
  // Reads the lead byte's class to learn how many continuation bytes follow and the smallest code
  // point that length may encode; "é" as C3 A9 gives 0x03 here, then (0x03 << 6) | 0x29 = 0xE9.
  auto b0 = static_cast<unsigned char>(text[*i]);
  int extra;
  char32_t min;
  if (b0 < 0x80) {
    *cp = b0;
    ++*i;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, min = 0x80, *cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, min = 0x800, *cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, min = 0x10000, *cp = b0 & 0x07;
  } else {
    ++*i;
    return false;
  }
  // Fewer than `extra` bytes left after the lead byte: with 2 bytes left and a 3-byte lead, 2 <= 2
  // rejects it before any continuation byte is read past the end.
  if (text.size() - *i <= static_cast<std::size_t>(extra)) {
    ++*i;
    return false;
  }
  for (int k = 1; k <= extra; ++k) {
    auto b = static_cast<unsigned char>(text[*i + k]);
    if ((b & 0xC0) != 0x80) {
      ++*i;
      return false;
    }
    *cp = (*cp << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: C1 81 decodes to 0x41, below 0x80, so it fails and only
  // one byte is skipped.
  if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) {
    ++*i;
    return false;
  }
  *i += extra + 1;
  return true;
}

// Emits 1 to 4 bytes by the code point's range; U+20AC, below 0x10000, becomes E2 82 AC.
void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(char32_t cp, std::u16string* out) {
  if (cp < 0x10000) {
    out->push_back(static_cast<char16_t>(cp));
  } else {
    // U+1F600 less 0x10000 is 0xF600: high unit 0xD800 + 0x3D = 0xD83D, low unit 0xDC00 + 0x200 =
    // 0xDE00.
    cp -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Decodes one UTF-16 character at text[*i]; a lone surrogate yields 0xFFFD.
char32_t DecodeUtf16(std::u16string_view text, std::size_t* i) {
  char16_t u = text[(*i)++];
  // A high surrogate joins the next unit only when that is a low surrogate; otherwise the low unit
  // is left for the next call.
  if (u >= 0xD800 && u <= 0xDBFF && *i < text.size() && text[*i] >= 0xDC00 &&
      text[*i] <= 0xDFFF) {
    char16_t low = text[(*i)++];
    return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00);
  }
  if (u >= 0xD800 && u <= 0xDFFF) return 0xFFFD;
  return u;
}

}  // namespace

char32_t Cp1252ToCodePoint(unsigned char byte) {
  // 0x80 gives U+20AC from the table; 0x81 gives U+0081, the undefined byte kept as itself.
  if (byte >= 0x80 && byte <= 0x9F) return kHighBlock[byte - 0x80];
  return byte;
}

bool CodePointToCp1252(char32_t cp, unsigned char* byte) {
  // ASCII and the Latin-1 range 0xA0 to 0xFF share their byte values with Windows-1252.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    *byte = static_cast<unsigned char>(cp);
    return true;
  }
  // The block's code points lie between U+0081 and U+2122. Characters
  // beyond it (every script but Latin) skip the scan: a host word of 100,000
  // of them would otherwise cost 32 comparisons a character.
  if (cp < 0x81 || cp > 0x2122) return false;
  // Linear scan of the 32 entries: U+20AC is found at k = 0 and becomes byte 0x80.
  for (int k = 0; k < 32; ++k) {
    if (kHighBlock[k] == cp) {
      *byte = static_cast<unsigned char>(0x80 + k);
      return true;
    }
  }
  return false;
}

std::string Utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned char b;
    // A surrogate pair decodes to one code point and so yields at most one '?'; a lone surrogate
    // becomes U+FFFD, above 0x2122, and also gives '?'.
    out.push_back(CodePointToCp1252(DecodeUtf16(text, &i), &b) ? static_cast<char>(b) : '?');
  }
  return out;
}

void AppendCp1252AsUtf16(std::string_view text, std::u16string* out) {
  for (char c : text) out->push_back(static_cast<char16_t>(Cp1252ToCodePoint(static_cast<unsigned char>(c))));
}

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  AppendCp1252AsUtf16(text, &out);
  return out;
}

void AppendCp1252AsUtf8(std::string_view text, std::string* out) {
  // ASCII, most of any text here, is itself: it goes over in runs.
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
    out->append(text.data() + i, end - i);
    if (end == text.size()) break;
    AppendUtf8(Cp1252ToCodePoint(static_cast<unsigned char>(text[end])), out);
    i = end + 1;
  }
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  // Each non-ASCII byte grows to 2 or 3 UTF-8 bytes, so a quarter extra covers text that is mostly
  // ASCII.
  out.reserve(text.size() + text.size() / 4);
  AppendCp1252AsUtf8(text, &out);
  return out;
}

bool Utf8ToCp1252(std::string_view text, std::string* out, std::size_t* bad_offset) {
  out->clear();
  out->reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    char32_t cp;
    unsigned char b;
    // Both an invalid sequence and a code point outside the code page stop the conversion; `*out`
    // keeps the bytes converted before `start`.
    if (!DecodeUtf8(text, &i, &cp) || !CodePointToCp1252(cp, &b)) {
      if (bad_offset != nullptr) *bad_offset = start;
      return false;
    }
    out->push_back(static_cast<char>(b));
  }
  return true;
}

std::string Utf8ToCp1252Lenient(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // ASCII bytes are copied without decoding.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out.push_back(text[i++]);
      continue;
    }
    char32_t cp;
    unsigned char b;
    // An invalid sequence costs one skipped byte and so one '?' per bad byte, while a valid
    // character outside the code page gives one '?' for its whole sequence.
    bool ok = DecodeUtf8(text, &i, &cp) && CodePointToCp1252(cp, &b);
    out.push_back(ok ? static_cast<char>(b) : '?');
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // Lone surrogates arrive as U+FFFD and are written as its 3-byte form.
  for (std::size_t i = 0; i < text.size();) AppendUtf8(DecodeUtf16(text, &i), &out);
  return out;
}

bool Utf8ToUtf16(std::string_view text, std::u16string* out, std::size_t* bad_offset) {
  out->clear();
  out->reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    char32_t cp;
    if (!DecodeUtf8(text, &i, &cp)) {
      if (bad_offset != nullptr) *bad_offset = start;
      return false;
    }
    // Characters above U+FFFF become two units, so `out` can hold more units than characters.
    AppendUtf16(cp, out);
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    // Each invalid byte becomes its own U+FFFD, since DecodeUtf8 skips one byte on failure.
    AppendUtf16(DecodeUtf8(text, &i, &cp) ? cp : 0xFFFD, &out);
  }
  return out;
}

}  // namespace platform
