// What DllRegisterServer and DllUnregisterServer do: the registration
// script's entries plus the type library's, written to a registry.
//
// Where the system has a registry (Windows), the script's entries go there
// and the type library is registered by the system (RegisterServerInSystem).
// Where there is none, the entries go to a registry file
// (registry_file.h). The exports take no arguments, so the file is named by
// the environment variable VORUREZE_REGISTRY, read only here; without it the
// file is "vorureze.reg" in the module's folder. Nothing on the lookup path
// reads the registry or this variable.
//
// Thread safety: the file functions lock the file for their whole run, so
// registrations in several threads or processes follow one another.
#ifndef VORUREZE_SERVER_REGISTRATION_H_
#define VORUREZE_SERVER_REGISTRATION_H_

#include <string>

#include "server/registry.h"
#include "server/status.h"

namespace server {

inline constexpr char kRegistryVariable[] = "VORUREZE_REGISTRY";
inline constexpr char kDefaultRegistryFile[] = "vorureze.reg";

// The registry file: $VORUREZE_REGISTRY when set and not empty, else
// `module_folder` + "vorureze.reg"; empty when neither is known.
std::string RegistryFilePath(const std::string& module_folder);

// Runs the registration script with %MODULE% = `module_path`, then registers
// the type library. Stops at the first failure.
Status RegisterServer(const std::string& module_path, Registry* registry);

// Runs the script in removal mode, then unregisters the type library.
// Entries that are already gone are skipped.
void UnregisterServer(const std::string& module_path, Registry* registry);

// The same on the system registry, the type library registered by the
// system: the result is that registration's HRESULT. Unregistration goes on
// past anything already gone.
Status RegisterServerInSystem(const std::string& module_path);
void UnregisterServerInSystem(const std::string& module_path);

// The same on the registry file at `registry_path`, as one locked session:
// the file changes only when registration succeeds as a whole. A missing
// file is created by registration and left missing by unregistration.
Status RegisterServerInFile(const std::string& registry_path, const std::string& module_path);
Status UnregisterServerInFile(const std::string& registry_path, const std::string& module_path);

}  // namespace server

#endif  // VORUREZE_SERVER_REGISTRATION_H_
