// COM and OLE Automation types and calls, for POSIX and Windows alike.
//
// The types, tags and HRESULT values carry their Windows numeric values and
// layouts, so that code above this layer reads as it would against the real
// headers. On POSIX the functions are stand-ins (posix/com.cpp); on Windows
// they call oleaut32 and kernel32 (windows/com.cpp), and these declarations
// are binary-compatible with the system's: OLECHAR is a 16-bit unit there
// too, the interfaces use the standard calling convention, and the server's
// build checks them against the IDL compiler's header.
// Interfaces are abstract classes whose pure virtual methods are declared in
// slot order and that have no virtual destructor, so the vtable matches the
// slot table of the interface.
//
// BSTR is a length-prefixed 16-bit string exactly as on Windows: the 4 bytes
// in front of the pointer hold the byte length, a zero unit follows the text.
// Strings made here are freed with SysFreeString; a null BSTR is the empty
// string everywhere.
//
// Thread safety: every function here is safe to call from any thread on
// distinct objects.
#ifndef VORUREZE_PLATFORM_COM_H_
#define VORUREZE_PLATFORM_COM_H_

#include <cstdint>
#include <cstring>

#if defined(_WIN32)
// Callee-cleans, as every COM method and export is on 32-bit Windows. The
// exports' names come from the module's .def file.
#define STDMETHODCALLTYPE __attribute__((__stdcall__))
#define VZ_EXPORT extern "C"
#else
#define STDMETHODCALLTYPE
#define VZ_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using VARTYPE = std::uint16_t;
using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = static_cast<HRESULT>(0x80029C4Au);

inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}
inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                   void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};

// VARIANT type tags used by the component.
enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
  VT_UI4 = 19,
};

// 16 bytes on both 32- and 64-bit targets: the union holds 8-byte members.
struct VARIANT {
  VARTYPE vt;
  std::uint16_t wReserved1;
  std::uint16_t wReserved2;
  std::uint16_t wReserved3;
  union {
    std::int64_t llVal;
    double dblVal;
    LONG lVal;
    ULONG ulVal;
    std::int16_t iVal;
    std::int16_t boolVal;
    HRESULT scode;
    BSTR bstrVal;
    IUnknown* punkVal;
  };
};

static_assert(sizeof(VARIANT) == 16, "VARIANT must match the system's layout");
static_assert(sizeof(GUID) == 16, "GUID must match the system's layout");

// Allocates a BSTR holding a copy of the zero-terminated `psz`; null for a
// null argument or when memory runs out. Caller frees with SysFreeString.
BSTR SysAllocString(const OLECHAR* psz);
// Allocates a BSTR of `len` units copied from `psz` (which may hold zeros),
// or left zero-filled when `psz` is null. Caller frees with SysFreeString.
BSTR SysAllocStringLen(const OLECHAR* psz, unsigned int len);
// Number of 16-bit units, from the length prefix; 0 for a null BSTR.
unsigned int SysStringLen(BSTR bstr);
unsigned int SysStringByteLen(BSTR bstr);
void SysFreeString(BSTR bstr);

void VariantInit(VARIANT* pvarg);
// Releases what the tag says the VARIANT holds (the string of VT_BSTR, one
// reference of VT_UNKNOWN or VT_DISPATCH) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* pvarg);

LONG InterlockedIncrement(volatile LONG* addend);
LONG InterlockedDecrement(volatile LONG* addend);

#endif  // VORUREZE_PLATFORM_COM_H_
