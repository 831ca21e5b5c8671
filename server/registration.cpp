// Tests: tests/server/registration_test.cpp
#include "server/registration.h"

#include <cstdlib>

#include "platform/com_system.h"
#include "platform/system.h"
#include "server/registrar_script.h"
#include "server/registration_script.h"
#include "server/registry_file.h"
#include "server/system_registry.h"
#include "server/type_library.h"

namespace server {
namespace {

// The module's "REGISTRY" resource 101 where the system builds resources
// into modules; the built-in text otherwise (the two are the same file).
constexpr int kRegistrationScriptResource = 101;

// Prefers the script stored in the module as a resource and falls back to the compiled-in text
// when that lookup fails. Either way, MODULE is the only replacement name, so any other %NAME%
// fails the parse.
Status ParseRegistrationScript(const std::string& module_path, Script* script) {
  std::string text;
  if (!platform::ModuleResource("REGISTRY", kRegistrationScriptResource, &text)) {
    text = kRegistrationScript;
  }
  return ParseScript(text, {{"MODULE", module_path}}, script);
}

}  // namespace

// A set, non-empty variable wins. The folder is joined with no separator added, so "/opt/vz/"
// gives "/opt/vz/vorureze.reg"; the caller must pass the trailing separator.
std::string RegistryFilePath(const std::string& module_folder) {
  const char* chosen = std::getenv(kRegistryVariable);
  if (chosen != nullptr && chosen[0] != '\0') return chosen;
  if (module_folder.empty()) return std::string();
  return module_folder + kDefaultRegistryFile;
}

Status RegisterServer(const std::string& module_path, Registry* registry) {
  Script script;
  Status s = ParseRegistrationScript(module_path, &script);
  if (s.ok()) s = RegisterScript(script, registry);
  if (s.ok()) s = RegisterTypeLibrary(VorurezeTypeLibrary(), module_path, registry);
  return s;
}

void UnregisterServer(const std::string& module_path, Registry* registry) {
  Script script;
  // A script that fails to parse is skipped, but the type library is still unregistered, so
  // removal goes as far as it can.
  if (ParseRegistrationScript(module_path, &script).ok()) UnregisterScript(script, registry);
  UnregisterTypeLibrary(VorurezeTypeLibrary(), registry);
}

Status RegisterServerInSystem(const std::string& module_path) {
  Script script;
  SystemRegistry registry;
  Status s = ParseRegistrationScript(module_path, &script);
  if (s.ok()) s = RegisterScript(script, &registry);
  if (!s.ok()) return s;
  // Here the type library is registered from the module file by the platform call, not through the
  // Registry interface.
  HRESULT hr = platform::RegisterModuleTypeLibrary(module_path);
  // On success the status still carries hr, so a success code other than S_OK reaches the caller.
  return FAILED(hr) ? Status(hr, "cannot register the type library of '" + module_path + "'")
                    : Status(hr, std::string());
}

void UnregisterServerInSystem(const std::string& module_path) {
  Script script;
  SystemRegistry registry;
  if (ParseRegistrationScript(module_path, &script).ok()) UnregisterScript(script, &registry);
  platform::UnregisterModuleTypeLibrary(module_path);
}

Status RegisterServerInFile(const std::string& registry_path, const std::string& module_path) {
  RegistryFileSession session;
  Status s = session.Open(registry_path);
  if (s.ok()) s = RegisterServer(module_path, &session.registry());
  // A failed registration leaves the file as it was: the session is simply
  // not committed.
  if (s.ok()) s = session.Commit();
  return s;
}

Status UnregisterServerInFile(const std::string& registry_path, const std::string& module_path) {
  RegistryFileSession session;
  Status s = session.Open(registry_path);
  if (!s.ok()) return s;
  // UnregisterServer reports no errors, so once the file is open the only remaining failure is the
  // commit.
  UnregisterServer(module_path, &session.registry());
  return session.Commit();
}

}  // namespace server
