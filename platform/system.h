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
#include <vector>

namespace platform {

// The module's file name on this system ("libvorureze.so", "vorureze.dll").
extern const char kModuleFileName[];

// The folder part of `path`, up to and including its last separator ('/',
// and on Windows also '\\' and ':'); empty when it has none.
std::string FolderOf(const std::string& path);

// The command line's arguments in UTF-8, the program name first. POSIX
// passes `argv` through; Windows reads the UTF-16 command line from the
// system, so any character survives whatever the console's code page. Also
// sets standard input and output to pass bytes unchanged (no CR LF
// translation), so a program writes the same bytes on every system.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The absolute path of the file this code was linked into (the module when
// called from inside it), in the file system's encoding (UTF-8 on Windows,
// where every narrow path in this code is UTF-8); empty when it cannot be
// determined.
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

// The bytes of the resource (`type`, `id`) built into the file this code is
// linked into (the module); false when it has none (always on POSIX).
bool ModuleResource(const char* type, int id, std::string* bytes);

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
