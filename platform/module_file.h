// Process-level services that registration needs and nothing else does: the
// full path of the module file, and setting an environment variable (the way
// a registration host hands the registry location to an export that takes no
// arguments).
//
// Thread safety: ModulePath may be called from any thread. SetEnvironment
// changes process-wide state and must not overlap reads of the environment.
#ifndef VORUREZE_PLATFORM_MODULE_FILE_H_
#define VORUREZE_PLATFORM_MODULE_FILE_H_

#include <string>

namespace platform {

// The absolute path of the file this code was linked into (the module when
// called from inside it), in the file system's encoding; empty when it cannot
// be determined.
std::string ModulePath();

// Sets `name` to `value` in the process environment; false on failure.
bool SetEnvironment(const std::string& name, const std::string& value);

// Removes `name` from the process environment; false on failure.
bool UnsetEnvironment(const std::string& name);

}  // namespace platform

#endif  // VORUREZE_PLATFORM_MODULE_FILE_H_
