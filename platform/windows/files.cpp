// The C runtime's narrow file calls take the ANSI code page; every narrow
// path in this code is UTF-8. The Windows link routes fopen, remove and
// rename here (-Wl,--wrap, platform/CMakeLists.txt), so callers keep the
// standard calls and non-ASCII names still reach the right file.
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/windows/wide.h"

extern "C" {

std::FILE* __wrap_fopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  return _wfopen(platform::ToWide(path).c_str(), platform::ToWide(mode).c_str());
}

int __wrap_remove(const char* path) {
  if (path == nullptr) return -1;
  return _wremove(platform::ToWide(path).c_str());
}

int __wrap_rename(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return -1;
  return _wrename(platform::ToWide(from).c_str(), platform::ToWide(to).c_str());
}

}  // extern "C"
