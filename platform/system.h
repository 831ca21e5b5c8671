// Operating-system services the component needs, behind one small interface:
// the folder of the module file, the process locale switch, dynamic loading
// (for hosts such as the command line) and terminal detection.
//
// Thread safety: ModuleFolder and IsTerminal may be called from any thread;
// SetProcessLocale changes process-wide state and is unsynchronised, like the
// C library call it wraps.
#ifndef VORUREZE_PLATFORM_SYSTEM_H_
#define VORUREZE_PLATFORM_SYSTEM_H_

#include <string>

namespace platform {

// The absolute path of the file this code was linked into (the module when
// called from inside it), in the file system's encoding; empty when it cannot
// be determined.
std::string ModulePath();

// The folder of ModulePath(), ending with its separator; empty when unknown.
std::string ModuleFolder();

// The full path of the running executable, or empty.
std::string ExecutablePath();

// Sets the C library locale of the whole process, all categories; returns
// whether the system knew the name.
bool SetProcessLocale(const char* name);

// Sets `name` to `value` in the process environment; false on failure. This
// is how a registration host hands the registry location to an export that
// takes no arguments. Not synchronised with reads of the environment.
bool SetEnvironment(const std::string& name, const std::string& value);
bool UnsetEnvironment(const std::string& name);

// Whether standard error is a terminal.
bool StderrIsTerminal();

// A dynamically loaded library; closed when the holder dies.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary() { Close(); }

  // Loads `path`; on failure returns false and fills `*error`.
  bool Open(const std::string& path, std::string* error);
  // The address of the exported symbol `name`, or null.
  void* Symbol(const char* name) const;
  void Close();

 private:
  void* handle_ = nullptr;
};

}  // namespace platform

#endif  // VORUREZE_PLATFORM_SYSTEM_H_
