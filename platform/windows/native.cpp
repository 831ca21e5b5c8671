/*
 * Forwards plain-typed calls to the COM, BSTR, VARIANT and interlocked functions of the system,
 * casting char16_t pointers to OLECHAR or BSTR and void pointers to CLSID, IID or VARIANT. The
 * type-library pair first loads the library through LoadLibraryOf, which tries the module itself
 * and then a ".tlb" file beside it. Registration names the module's folder as the help directory.
 * Unregistration looks up UnRegisterTypeLib in oleaut32 at run time and removes the entry that
 * matches the loaded library's own attributes.
 */
#include "platform/windows/native.h"

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <string>

namespace platform::native {

// The reinterpret casts below are sound only while these sizes match, and a mismatch stops the
// build.
static_assert(sizeof(OLECHAR) == sizeof(char16_t));
static_assert(sizeof(LONG) == sizeof(std::int32_t));
static_assert(sizeof(VARIANT) == 16);

namespace {
OLECHAR* Wide(char16_t* s) { return reinterpret_cast<OLECHAR*>(s); }
const OLECHAR* Wide(const char16_t* s) { return reinterpret_cast<const OLECHAR*>(s); }
char16_t* Narrowed(BSTR s) { return reinterpret_cast<char16_t*>(s); }
}  // namespace

char16_t* AllocString(const char16_t* text) { return Narrowed(::SysAllocString(Wide(text))); }

// len counts UTF-16 units, not bytes.
char16_t* AllocStringLen(const char16_t* text, unsigned int len) {
  return Narrowed(::SysAllocStringLen(Wide(text), len));
}

// Both length calls read the prefix stored in front of a BSTR, so text must come from AllocString
// or AllocStringLen, never from an ordinary char16_t buffer.
unsigned int StringLen(char16_t* text) { return ::SysStringLen(Wide(text)); }

unsigned int StringByteLen(char16_t* text) { return ::SysStringByteLen(Wide(text)); }

void FreeString(char16_t* text) { ::SysFreeString(Wide(text)); }

std::int32_t ClearVariant(void* variant) { return ::VariantClear(static_cast<VARIANT*>(variant)); }

// Returns the new value, so a caller can tell when a count reaches a given number.
std::int32_t Increment(volatile std::int32_t* addend) {
  return ::InterlockedIncrement(reinterpret_cast<volatile LONG*>(addend));
}

std::int32_t Decrement(volatile std::int32_t* addend) {
  return ::InterlockedDecrement(reinterpret_cast<volatile LONG*>(addend));
}

// Every successful call, S_FALSE for a thread already initialised included, needs its own
// UninitializeCom.
std::int32_t InitializeCom(bool multithreaded) {
  return ::CoInitializeEx(nullptr, multithreaded ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
}

void UninitializeCom() { ::CoUninitialize(); }

// Only in-process servers are asked for, and no outer object is passed, so the new object is never
// aggregated.
std::int32_t CreateInstance(const void* clsid, const void* iid, void** out) {
  return ::CoCreateInstance(*static_cast<const CLSID*>(clsid), nullptr, CLSCTX_INPROC_SERVER,
                            *static_cast<const IID*>(iid), out);
}

namespace {

// The library built into the module; failing that, the ".tlb" file of the
// same name.
HRESULT LoadLibraryOf(const std::wstring& path, ITypeLib** library) {
  // REGKIND_NONE only loads the library, leaving registration to RegisterTypeLib.
  HRESULT hr = ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, library);
  if (SUCCEEDED(hr)) return hr;
  std::wstring::size_type dot = path.find_last_of(L'.');
  std::wstring::size_type slash = path.find_last_of(L"\\/:");
  // "C:\d\vz.dll" gives "C:\d\vz.tlb", while "C:\d.v\vz" has its dot before the last separator and
  // gives "C:\d.v\vz.tlb".
  std::wstring tlb = (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
                         ? path.substr(0, dot)
                         : path;
  tlb += L".tlb";
  return ::LoadTypeLibEx(tlb.c_str(), REGKIND_NONE, library);
}

}  // namespace

std::int32_t RegisterTypeLibrary(const char16_t* module_path) {
  std::wstring path(Wide(module_path));
  ITypeLib* library = nullptr;
  HRESULT hr = LoadLibraryOf(path, &library);
  if (FAILED(hr)) return hr;
  // With no separator, find_last_of gives npos, npos + 1 wraps to 0, the help string is empty and
  // nullptr is passed.
  std::wstring help = path.substr(0, path.find_last_of(L"\\/:") + 1);
  hr = ::RegisterTypeLib(library, path.data(), help.empty() ? nullptr : help.data());
  // Released whether or not registration succeeded.
  library->Release();
  return hr;
}

std::int32_t UnregisterTypeLibrary(const char16_t* module_path) {
  using UnregisterFn = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
  HMODULE oleaut = ::LoadLibraryW(L"oleaut32.dll");
  if (oleaut == nullptr) return S_OK;
  auto unregister = reinterpret_cast<UnregisterFn>(
      reinterpret_cast<void*>(::GetProcAddress(oleaut, "UnRegisterTypeLib")));
  HRESULT hr = S_OK;
  ITypeLib* library = nullptr;
  // A missing UnRegisterTypeLib or a library that will not load leaves hr at S_OK, so there being
  // nothing to unregister counts as success.
  if (unregister != nullptr && SUCCEEDED(LoadLibraryOf(std::wstring(Wide(module_path)), &library))) {
    TLIBATTR* attr = nullptr;
    hr = library->GetLibAttr(&attr);
    if (SUCCEEDED(hr)) {
      hr = unregister(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid,
                      attr->syskind);
      library->ReleaseTLibAttr(attr);
    }
    library->Release();
  }
  ::FreeLibrary(oleaut);
  return hr;
}

}  // namespace platform::native
