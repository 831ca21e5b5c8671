// The module's four exports. Tests: tests/server/class_factory_test.cpp,
// tests/server/registration_test.cpp
#include "server/exports.h"

#include <cstdio>
#include <string>

#include "platform/com_guard.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "server/module.h"
#include "server/registration.h"
#include "service/interfaces.h"

namespace {

// Registration has no other channel for the reason of a failure than the
// process's standard error, like the component's other diagnostics.
HRESULT Report(const char* what, const server::Status& status) {
  if (!status.ok()) std::fprintf(stderr, "%s: %s\n", what, status.message().c_str());
  return status.code();
}

// Fills the module path and registry file, or explains why it cannot.
server::Status Locate(std::string* module_path, std::string* registry_path) {
  *module_path = platform::ModulePath();
  if (module_path->empty()) return server::Status(E_FAIL, "cannot determine the module's path");
  *registry_path = server::RegistryFilePath(platform::ModuleFolder());
  if (registry_path->empty()) return server::Status(E_FAIL, "cannot determine the registry file");
  return server::Status();
}

}  // namespace

// Every export answers through platform::Guarded: no C++ exception may reach
// a host, which knows nothing of them.
VZ_EXPORT HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
  return platform::Guarded(
      []() -> HRESULT { return server::ModuleLockCount() == 0 ? S_OK : S_FALSE; });
}

VZ_EXPORT HRESULT STDMETHODCALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!(rclsid == CLSID_RizIreVorurezeObject)) return CLASS_E_CLASSNOTAVAILABLE;
  return platform::Guarded([&]() -> HRESULT { return server::QueryClassFactory(riid, ppv); });
}

VZ_EXPORT HRESULT STDMETHODCALLTYPE DllRegisterServer() {
  return platform::Guarded([]() -> HRESULT {
    if (platform::HasSystemRegistry()) {
      std::string module_path = platform::ModulePath();
      server::Status s = module_path.empty()
                             ? server::Status(E_FAIL, "cannot determine the module's path")
                             : server::RegisterServerInSystem(module_path);
      return Report("DllRegisterServer", s);
    }
    std::string module_path, registry_path;
    server::Status s = Locate(&module_path, &registry_path);
    if (s.ok()) s = server::RegisterServerInFile(registry_path, module_path);
    return Report("DllRegisterServer", s);
  });
}

VZ_EXPORT HRESULT STDMETHODCALLTYPE DllUnregisterServer() {
  return platform::Guarded([]() -> HRESULT {
    if (platform::HasSystemRegistry()) {
      std::string module_path = platform::ModulePath();
      if (!module_path.empty()) server::UnregisterServerInSystem(module_path);
      return S_OK;
    }
    std::string module_path, registry_path;
    server::Status s = Locate(&module_path, &registry_path);
    if (s.ok()) s = server::UnregisterServerInFile(registry_path, module_path);
    return Report("DllUnregisterServer", s);
  });
}
