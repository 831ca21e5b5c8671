// Tests: tests/windows (registration under Wine).
#include "server/system_registry.h"

#include <algorithm>

#include "platform/registry.h"

namespace server {
namespace {

// HRESULT_FROM_WIN32, with the key or value the system refused.
Status FromSystem(long code, std::string_view what, std::string_view path) {
  if (code == platform::kRegistryOk) return Status();
  // The low 16 bits of the system code go under 0x80070000. For example, code 5 gives 0x80070005.
  // kRegistryOk is the one code that means success.
  auto hr = static_cast<HRESULT>(0x80070000u | (static_cast<unsigned long>(code) & 0xFFFFu));
  return Status(hr, std::string(what) + " '" + std::string(path) + "': system error " +
                        std::to_string(code));
}

}  // namespace

Status SystemRegistry::CreateKey(std::string_view path) {
  // The platform calls take std::string, so each view is copied into a string for the call.
  return FromSystem(platform::RegistryCreateKey(std::string(path)), "cannot create key", path);
}

bool SystemRegistry::KeyExists(std::string_view path) const {
  return platform::RegistryKeyExists(std::string(path));
}

std::vector<std::string> SystemRegistry::SubkeyNames(std::string_view path) const {
  std::vector<std::string> names = platform::RegistrySubkeyNames(std::string(path));
  // Sorting with NameLess gives callers one order regardless of how the system enumerates subkeys.
  std::sort(names.begin(), names.end(), NameLess());
  return names;
}

Status SystemRegistry::SetValue(std::string_view path, std::string_view name,
                                std::string_view data) {
  return FromSystem(
      platform::RegistrySetString(std::string(path), std::string(name), std::string(data)),
      "cannot set a value of key", path);
}

bool SystemRegistry::GetValue(std::string_view path, std::string_view name,
                              std::string* data) const {
  // Reports only found or not found; a system failure is not turned into a Status here.
  return platform::RegistryGetString(std::string(path), std::string(name), data);
}

Status SystemRegistry::DeleteValue(std::string_view path, std::string_view name) {
  return FromSystem(platform::RegistryDeleteValue(std::string(path), std::string(name)),
                    "cannot delete a value of key", path);
}

Status SystemRegistry::DeleteKeyTree(std::string_view path) {
  // Errors map through FromSystem like every other write.
  return FromSystem(platform::RegistryDeleteTree(std::string(path)), "cannot delete key", path);
}

}  // namespace server
