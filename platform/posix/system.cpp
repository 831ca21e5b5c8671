// Tests: tests/platform/system_test.cpp
#include "platform/system.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <clocale>

namespace platform {
namespace {

// A symbol that lives in whatever file this unit is linked into.
void Anchor() {}

}  // namespace

const char kModuleFileName[] = "libvorureze.so";

// Keeps the trailing slash: "/usr/lib/libvorureze.so" gives "/usr/lib/", "/x" gives "/", and
// "name" gives "".
std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// dladdr on a function of this unit names the file it was loaded from (the shared library when
// linked into one); realpath makes that absolute and resolves links.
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

std::string ModuleFolder() { return FolderOf(ModulePath()); }

bool SetEnvironment(const std::string& name, const std::string& value) {
  return setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool UnsetEnvironment(const std::string& name) { return unsetenv(name.c_str()) == 0; }

// readlink does not terminate the text, so the length comes from n, with one byte held back from
// the buffer. The result is empty where /proc/self/exe cannot be read.
std::string ExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<std::size_t>(n));
}

bool SetProcessLocale(const char* name) { return std::setlocale(LC_ALL, name) != nullptr; }

bool StderrIsTerminal() { return isatty(2) == 1; }

// Releases any earlier library first. RTLD_NOW resolves every symbol at load, so a missing one
// fails here rather than at its first call; RTLD_LOCAL keeps the library's symbols out of the
// resolution of libraries loaded later.
bool DynamicLibrary::Open(const std::string& path, std::string* error) {
  Close();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    *error = why != nullptr ? why : "cannot load library";
    return false;
  }
  return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace platform
