// UTF-8 (every narrow path and argument in this code) to and from the wide
// strings of the Windows API.
#ifndef VORUREZE_PLATFORM_WINDOWS_WIDE_H_
#define VORUREZE_PLATFORM_WINDOWS_WIDE_H_

#include <string>
#include <string_view>

#include "platform/codec.h"

namespace platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are 16 bits");

inline std::wstring ToWide(std::string_view utf8) {
  std::u16string u = Utf8ToUtf16(utf8);
  return std::wstring(reinterpret_cast<const wchar_t*>(u.data()), u.size());
}

inline std::string FromWide(std::wstring_view wide) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

}  // namespace platform

#endif  // VORUREZE_PLATFORM_WINDOWS_WIDE_H_
