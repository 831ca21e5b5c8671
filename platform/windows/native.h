// The oleaut32 and kernel32 calls behind platform/com.h, declared with
// plain types. native.cpp is the one unit that sees both these declarations
// and <windows.h>; platform/com.h's own declarations of the COM types cannot
// meet the system headers' in one unit.
#ifndef VORUREZE_PLATFORM_WINDOWS_NATIVE_H_
#define VORUREZE_PLATFORM_WINDOWS_NATIVE_H_

#include <cstdint>

namespace platform::native {

char16_t* AllocString(const char16_t* text);                        // SysAllocString
char16_t* AllocStringLen(const char16_t* text, unsigned int len);  // SysAllocStringLen
unsigned int StringLen(char16_t* text);                             // SysStringLen
unsigned int StringByteLen(char16_t* text);                         // SysStringByteLen
void FreeString(char16_t* text);                                    // SysFreeString
std::int32_t ClearVariant(void* variant);                           // VariantClear
std::int32_t Increment(volatile std::int32_t* addend);              // InterlockedIncrement
std::int32_t Decrement(volatile std::int32_t* addend);              // InterlockedDecrement

// COM on the calling thread (CoInitializeEx / CoUninitialize).
std::int32_t InitializeCom(bool multithreaded);
void UninitializeCom();
// CoCreateInstance of an in-process server; `clsid` and `iid` are GUIDs.
std::int32_t CreateInstance(const void* clsid, const void* iid, void** out);
// Type-library registration of the library in `module_path` (UTF-16).
std::int32_t RegisterTypeLibrary(const char16_t* module_path);
std::int32_t UnregisterTypeLibrary(const char16_t* module_path);

}  // namespace platform::native

#endif  // VORUREZE_PLATFORM_WINDOWS_NATIVE_H_
