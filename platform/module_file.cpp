// Tests: tests/server/registration_test.cpp (through the module's exports)
#include "platform/module_file.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

namespace platform {
namespace {

// A symbol that lives in whatever file this unit is linked into.
void Anchor() {}

}  // namespace

std::string ModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Anchor), &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] == '\0') {
    return std::string();
  }
  char buffer[PATH_MAX];
  if (realpath(info.dli_fname, buffer) == nullptr) return std::string();
  return std::string(buffer);
}

bool SetEnvironment(const std::string& name, const std::string& value) {
  return setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool UnsetEnvironment(const std::string& name) { return unsetenv(name.c_str()) == 0; }

}  // namespace platform
