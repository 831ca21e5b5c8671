// POSIX has no system COM and no system registry: registration keeps its
// own registry file (server/registry_file.h) and hosts load the module by
// its path.
#include "platform/com_system.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace platform {

bool HasSystemRegistry() { return false; }
long RegistryCreateKey(const std::string&) { return kNotSupported; }
bool RegistryKeyExists(const std::string&) { return false; }
std::vector<std::string> RegistrySubkeyNames(const std::string&) { return {}; }
long RegistrySetString(const std::string&, const std::string&, const std::string&) {
  return kNotSupported;
}
bool RegistryGetString(const std::string&, const std::string&, std::string*) { return false; }
long RegistryDeleteValue(const std::string&, const std::string&) { return kNotSupported; }
long RegistryDeleteTree(const std::string&) { return kNotSupported; }

bool ModuleResource(const char*, int, std::string*) { return false; }

HRESULT RegisterModuleTypeLibrary(const std::string&) { return E_NOTIMPL; }
HRESULT UnregisterModuleTypeLibrary(const std::string&) { return E_NOTIMPL; }

ComApartment::ComApartment(bool) : result_(S_FALSE) {}
ComApartment::~ComApartment() = default;

HRESULT CreateRegisteredInstance(REFCLSID, REFIID, void** out) {
  if (out != nullptr) *out = nullptr;
  return REGDB_E_CLASSNOTREG;
}

}  // namespace platform
