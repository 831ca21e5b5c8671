// The COM calls of platform/com.h on Windows: oleaut32's strings and
// VARIANTs, kernel32's interlocked counts. Tests: tests/platform/com_test.cpp
// (cross-built and run under Wine).
#include "platform/com.h"

#include "platform/windows/native.h"

BSTR SysAllocStringLen(const OLECHAR* psz, unsigned int len) {
  return platform::native::AllocStringLen(psz, len);
}

BSTR SysAllocString(const OLECHAR* psz) { return platform::native::AllocString(psz); }

unsigned int SysStringByteLen(BSTR bstr) { return platform::native::StringByteLen(bstr); }

unsigned int SysStringLen(BSTR bstr) { return platform::native::StringLen(bstr); }

void SysFreeString(BSTR bstr) { platform::native::FreeString(bstr); }

// The system's VariantInit sets only the tag; the whole VARIANT is cleared
// here, as on POSIX, so both builds leave the same bytes behind.
void VariantInit(VARIANT* pvarg) { std::memset(pvarg, 0, sizeof *pvarg); }

HRESULT VariantClear(VARIANT* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  HRESULT hr = platform::native::ClearVariant(pvarg);
  if (SUCCEEDED(hr)) VariantInit(pvarg);
  return hr;
}

LONG InterlockedIncrement(volatile LONG* addend) { return platform::native::Increment(addend); }

LONG InterlockedDecrement(volatile LONG* addend) { return platform::native::Decrement(addend); }
