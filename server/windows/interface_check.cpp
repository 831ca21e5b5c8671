// Compile-time check of the component's own declarations of the host's
// contract (platform/com.h, service/interfaces.h) against the header the IDL
// compiler makes from server/vorureze.idl: identifiers, record and VARIANT
// layouts, and every method's parameter types. The slot order is checked
// where it matters, at run time: the Windows tests call the module through
// the generated header's interfaces. This unit defines nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <objbase.h>
#include <oaidl.h>
#include <ocidl.h>

// The generated header's identifiers as constants this unit can compare.
#undef DEFINE_GUID
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  namespace idl {                                                   \
  constexpr ::GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}; \
  }
#include "vorureze_idl.h"

// The component's declarations use the names the system headers use; in a
// namespace of their own the two meet only here. The system's macros of
// the same names go first.
#undef STDMETHODCALLTYPE
#undef TRUE
#undef FALSE
#undef S_OK
#undef S_FALSE
#undef E_NOTIMPL
#undef E_NOINTERFACE
#undef E_POINTER
#undef E_FAIL
#undef E_UNEXPECTED
#undef E_OUTOFMEMORY
#undef E_INVALIDARG
#undef CLASS_E_NOAGGREGATION
#undef CLASS_E_CLASSNOTAVAILABLE
#undef SELFREG_E_CLASS
#undef TYPE_E_CANTLOADLIBRARY
#undef SUCCEEDED
#undef FAILED
#undef REFIID
#undef REFCLSID
#undef InterlockedIncrement
#undef InterlockedDecrement
namespace own {
#include "platform/com.h"
#include "service/interfaces.h"
}  // namespace own

namespace {

constexpr bool Same(const own::GUID& a, const ::GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

static_assert(Same(own::IID_IUnknown, __uuidof(::IUnknown)));
static_assert(Same(own::IID_IClassFactory, __uuidof(::IClassFactory)));
static_assert(Same(own::IID_IRizIreService, idl::IID_IRizIreService));
static_assert(Same(own::IID_IEnumDataExchangeType, idl::IID_IEnumDataExchangeType));
static_assert(Same(own::CLSID_RizIreVorurezeObject, idl::CLSID_RizIreVorurezeObject));
static_assert(Same(own::LIBID_VORUREZELib, idl::LIBID_VORUREZELib));

static_assert(sizeof(own::GUID) == sizeof(::GUID));
static_assert(sizeof(own::VARIANT) == sizeof(::VARIANT));
static_assert(alignof(own::VARIANT) == alignof(::VARIANT));
static_assert(offsetof(own::VARIANT, vt) == offsetof(::VARIANT, vt));
static_assert(offsetof(own::VARIANT, bstrVal) == offsetof(::VARIANT, bstrVal));
static_assert(offsetof(own::VARIANT, punkVal) == offsetof(::VARIANT, punkVal));
static_assert(offsetof(own::VARIANT, lVal) == offsetof(::VARIANT, lVal));
static_assert(sizeof(own::DATAEXCHANGETYPE) == sizeof(::DATAEXCHANGETYPE));
static_assert(offsetof(own::DATAEXCHANGETYPE, pvarInputType) ==
              offsetof(::DATAEXCHANGETYPE, pvarInputType));
static_assert(offsetof(own::DATAEXCHANGETYPE, pvarOutputType) ==
              offsetof(::DATAEXCHANGETYPE, pvarOutputType));
static_assert(sizeof(own::OLECHAR) == sizeof(::OLECHAR));
static_assert(sizeof(own::HRESULT) == sizeof(::HRESULT) && sizeof(own::LONG) == sizeof(::LONG) &&
              sizeof(own::ULONG) == sizeof(::ULONG));
constexpr bool SameTag(int own_tag, int system_tag) { return own_tag == system_tag; }
static_assert(SameTag(own::VT_EMPTY, ::VT_EMPTY) && SameTag(own::VT_I4, ::VT_I4) &&
              SameTag(own::VT_BSTR, ::VT_BSTR) && SameTag(own::VT_DISPATCH, ::VT_DISPATCH) &&
              SameTag(own::VT_UNKNOWN, ::VT_UNKNOWN) && SameTag(own::VT_UI4, ::VT_UI4));

// The system type each of the component's types stands for.
template <typename T>
struct Sys {
  using type = T;
};
template <typename T>
using SysT = typename Sys<T>::type;
template <typename T>
struct Sys<T*> {
  using type = SysT<T>*;
};
template <>
struct Sys<std::int32_t> {
  using type = ::LONG;  // also HRESULT
};
template <>
struct Sys<std::uint32_t> {
  using type = ::ULONG;
};
template <>
struct Sys<own::VARIANT> {
  using type = ::VARIANT;
};
template <>
struct Sys<own::DATAEXCHANGETYPE> {
  using type = ::DATAEXCHANGETYPE;
};
template <>
struct Sys<own::IEnumDataExchangeType> {
  using type = ::IEnumDataExchangeType;
};

// A method's result and parameters, mapped to the system's types.
template <typename M>
struct Signature;
template <typename R, typename C, typename... A>
struct Signature<R (__attribute__((__stdcall__)) C::*)(A...)> {
  using type = void (*)(SysT<R>, SysT<A>...);
};
template <typename M>
using SignatureOf = typename Signature<M>::type;

#define VZ_SAME_METHOD(I, M)                                                             \
  static_assert(std::is_same_v<SignatureOf<decltype(&own::I::M)>, SignatureOf<decltype(&::I::M)>>, \
                #I "::" #M " differs from the IDL")

VZ_SAME_METHOD(IRizIreService, Init);
VZ_SAME_METHOD(IRizIreService, EnumDataExchangeType);
VZ_SAME_METHOD(IRizIreService, GetDataExchangeTypeCount);
VZ_SAME_METHOD(IRizIreService, GetDataExchangeType);
VZ_SAME_METHOD(IRizIreService, FreeDataExchangeType);
VZ_SAME_METHOD(IRizIreService, Exchange);
VZ_SAME_METHOD(IRizIreService, GetAttribute);
VZ_SAME_METHOD(IRizIreService, SetAttribute);
VZ_SAME_METHOD(IEnumDataExchangeType, Clone);
VZ_SAME_METHOD(IEnumDataExchangeType, Next);
VZ_SAME_METHOD(IEnumDataExchangeType, Reset);
VZ_SAME_METHOD(IEnumDataExchangeType, Skip);

}  // namespace
