// The system registry, where the system has one (Windows). Registration asks
// HasSystemRegistry() and writes here when it is true; elsewhere it keeps its
// own registry file (server/registry_file.h), and these calls fail with
// kNotSupported without doing anything.
//
// Paths are backslash-separated UTF-8 and start with a root's full name
// ("HKEY_CLASSES_ROOT\CLSID"); values are strings. Results are Win32 error
// codes: 0 success, 2 (file not found) for a missing key or value.
//
// Thread safety: any thread; the system does its own locking.
#ifndef VORUREZE_PLATFORM_REGISTRY_H_
#define VORUREZE_PLATFORM_REGISTRY_H_

#include <string>
#include <vector>

namespace platform {

inline constexpr long kRegistryOk = 0;
inline constexpr long kRegistryNotFound = 2;
inline constexpr long kNotSupported = 50;

bool HasSystemRegistry();

// Creates the key and its missing ancestors.
long RegistryCreateKey(const std::string& path);
bool RegistryKeyExists(const std::string& path);
// Direct subkeys of the key, in the system's order; empty when it is missing.
std::vector<std::string> RegistrySubkeyNames(const std::string& path);
// Sets a string value ("" names the default value) of an existing key.
long RegistrySetString(const std::string& path, const std::string& name, const std::string& data);
bool RegistryGetString(const std::string& path, const std::string& name, std::string* data);
long RegistryDeleteValue(const std::string& path, const std::string& name);
// Deletes the key with every subkey and value.
long RegistryDeleteTree(const std::string& path);

}  // namespace platform

#endif  // VORUREZE_PLATFORM_REGISTRY_H_
