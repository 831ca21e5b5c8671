// Text conversions between the host's UTF-16, the component's Windows-1252
// byte strings and the command line's UTF-8.
//
// The Windows-1252 table is fixed and does not depend on the process locale.
// The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 control characters of the same value, as Windows does,
// so every byte survives a round trip. A character Windows-1252 cannot hold
// becomes '?' in the lenient conversions; the checked ones report it.
//
// Thread safety: pure functions.
#ifndef VORUREZE_PLATFORM_CODEC_H_
#define VORUREZE_PLATFORM_CODEC_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point of a Windows-1252 byte.
char32_t Cp1252ToCodePoint(unsigned char byte);
// The Windows-1252 byte of a code point; false when the code page lacks it.
bool CodePointToCp1252(char32_t cp, unsigned char* byte);

// UTF-16 (surrogate pairs count as one character) to Windows-1252; each
// unmappable character or lone surrogate becomes one '?'.
std::string Utf16ToCp1252(std::u16string_view text);
std::u16string Cp1252ToUtf16(std::string_view text);
// Appends the UTF-16 form of `text` to `out`; no allocation when `out` has room.
void AppendCp1252AsUtf16(std::string_view text, std::u16string* out);

std::string Cp1252ToUtf8(std::string_view text);
// Appends the UTF-8 form of `text` to `out`; no allocation when `out` has room.
void AppendCp1252AsUtf8(std::string_view text, std::string* out);
// Checked: false when `text` is not valid UTF-8 or holds a character the code
// page lacks; `*bad_offset` (if given) receives the byte offset of the first
// offending character.
bool Utf8ToCp1252(std::string_view text, std::string* out, std::size_t* bad_offset = nullptr);
// Lenient: invalid sequences and unmappable characters become '?'.
std::string Utf8ToCp1252Lenient(std::string_view text);

// Paths: the file system's encoding on POSIX is UTF-8.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
// Checked: false when `text` is not valid UTF-8 (`*bad_offset`, if given,
// receives the byte offset of the first invalid sequence); `*out` then holds
// the characters before it.
bool Utf8ToUtf16(std::string_view text, std::u16string* out, std::size_t* bad_offset = nullptr);

}  // namespace platform

#endif  // VORUREZE_PLATFORM_CODEC_H_
