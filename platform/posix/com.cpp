// The POSIX stand-ins. Tests: tests/platform/com_test.cpp
#include "platform/com.h"

#include <cstdlib>
#include <limits>

namespace {

// Bytes of the length prefix stored just before the text; each BSTR made here points kPrefix bytes
// into its malloc block, and SysStringByteLen and SysFreeString step back by that much to reach
// it.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// Counts characters up to the terminating zero; `s` must not be null.
std::size_t Length(const OLECHAR* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

}  // namespace

// Puts prefix, text and a zero terminator in one block. With two-byte characters, len 3 gives
// bytes 6, a 12-byte block, prefix 6 and text[3] set to zero; a null psz yields len zero
// characters.
BSTR SysAllocStringLen(const OLECHAR* psz, unsigned int len) {
  // The byte length must fit the 32-bit prefix, as on Windows.
  if (len > (std::numeric_limits<std::uint32_t>::max() - kPrefix - 2) / 2) return nullptr;
  std::size_t bytes = static_cast<std::size_t>(len) * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  std::uint32_t prefix = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &prefix, kPrefix);
  auto* text = reinterpret_cast<OLECHAR*>(block + kPrefix);
  if (psz != nullptr) {
    std::memcpy(text, psz, bytes);
  } else {
    std::memset(text, 0, bytes);
  }
  text[len] = 0;
  return text;
}

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  std::size_t n = Length(psz);
  if (n > std::numeric_limits<unsigned int>::max()) return nullptr;
  return SysAllocStringLen(psz, static_cast<unsigned int>(n));
}

// Reads the prefix through memcpy, so its alignment does not matter; null counts as empty.
unsigned int SysStringByteLen(BSTR bstr) {
  if (bstr == nullptr) return 0;
  std::uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<unsigned char*>(bstr) - kPrefix, kPrefix);
  return prefix;
}

unsigned int SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

void SysFreeString(BSTR bstr) {
  if (bstr == nullptr) return;
  std::free(reinterpret_cast<unsigned char*>(bstr) - kPrefix);
}

void VariantInit(VARIANT* pvarg) { std::memset(pvarg, 0, sizeof *pvarg); }

// Releases only what the tag owns (a BSTR or an interface), then zeroes the whole VARIANT, so a
// second clear finds nothing to free.
HRESULT VariantClear(VARIANT* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  switch (pvarg->vt) {
    case VT_BSTR:
      SysFreeString(pvarg->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (pvarg->punkVal != nullptr) pvarg->punkVal->Release();
      break;
    default:
      break;
  }
  VariantInit(pvarg);
  return S_OK;
}

LONG InterlockedIncrement(volatile LONG* addend) {
  return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedDecrement(volatile LONG* addend) {
  return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
