// The system registry (platform/registry.h) behind the Registry interface,
// so the registration script runs unchanged against it. Used only where
// platform::HasSystemRegistry() is true.
//
// Thread safety: the system locks the registry; the object holds no state.
#ifndef VORUREZE_SERVER_SYSTEM_REGISTRY_H_
#define VORUREZE_SERVER_SYSTEM_REGISTRY_H_

#include "server/registry.h"

namespace server {

class SystemRegistry final : public Registry {
 public:
  Status CreateKey(std::string_view path) override;
  bool KeyExists(std::string_view path) const override;
  std::vector<std::string> SubkeyNames(std::string_view path) const override;
  Status SetValue(std::string_view path, std::string_view name, std::string_view data) override;
  bool GetValue(std::string_view path, std::string_view name, std::string* data) const override;
  Status DeleteValue(std::string_view path, std::string_view name) override;
  Status DeleteKeyTree(std::string_view path) override;
};

}  // namespace server

#endif  // VORUREZE_SERVER_SYSTEM_REGISTRY_H_
