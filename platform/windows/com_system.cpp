// Type-library registration and COM creation on Windows (ole32, oleaut32).
#include "platform/com_system.h"

#include "platform/codec.h"
#include "platform/windows/native.h"

namespace platform {

HRESULT RegisterModuleTypeLibrary(const std::string& module_path) {
  return native::RegisterTypeLibrary(Utf8ToUtf16(module_path).c_str());
}

HRESULT UnregisterModuleTypeLibrary(const std::string& module_path) {
  return native::UnregisterTypeLibrary(Utf8ToUtf16(module_path).c_str());
}

ComApartment::ComApartment(bool multithreaded)
    : result_(native::InitializeCom(multithreaded)) {}

ComApartment::~ComApartment() {
  // Every successful initialisation, S_FALSE included, is matched by one
  // uninitialisation.
  if (SUCCEEDED(result_)) native::UninitializeCom();
}

HRESULT CreateRegisteredInstance(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return native::CreateInstance(&clsid, &iid, out);
}

}  // namespace platform
