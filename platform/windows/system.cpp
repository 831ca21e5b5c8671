// The operating-system services of platform/system.h on Windows.
#include "platform/system.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>
#include <shellapi.h>

#include <clocale>
#include <cstdio>
#include <cwchar>

#include "platform/windows/wide.h"

// The image this unit is linked into: its base address is its module handle.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace platform {
namespace {

// GetModuleFileNameW truncates silently; grow until the name fits.
std::wstring ModuleFileName(HMODULE module) {
  // Truncation shows as n equal to the buffer size. Sizes go 260, 520 and so on up to 33280, after
  // which an empty string is returned.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::wstring();
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    if (buffer.size() >= 32768) return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
}

std::string LastErrorText(DWORD code) {
  wchar_t* text = nullptr;
  // FormatMessageW allocates text itself with LocalAlloc, hence the LocalFree below.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n != 0 && text != nullptr) {
    out = FromWide(std::wstring_view(text, n));
    // System messages end in a line break, trimmed here.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
      out.pop_back();
    }
  }
  if (text != nullptr) LocalFree(text);
  if (out.empty()) out = "system error " + std::to_string(code);
  return out;
}

}  // namespace

const char kModuleFileName[] = "vorureze.dll";

std::string FolderOf(const std::string& path) {
  // Keeps the separator: "C:\a\b.dll" gives "C:\a\", "C:x" gives "C:", and "x.dll" gives "".
  std::string::size_type end = path.find_last_of("\\/:");
  if (end == std::string::npos) return std::string();
  return path.substr(0, end + 1);
}

std::string ModulePath() {
  return FromWide(ModuleFileName(reinterpret_cast<HMODULE>(&__ImageBase)));
}

std::string ModuleFolder() {
  std::wstring path = ModuleFileName(reinterpret_cast<HMODULE>(&__ImageBase));
  if (path.empty()) return std::string();
  // Drive and folder, sized for the whole path so no long name is cut.
  std::wstring drive(path.size() + 1, L'\0'), dir(path.size() + 1, L'\0');
  if (_wsplitpath_s(path.c_str(), drive.data(), drive.size(), dir.data(), dir.size(), nullptr, 0,
                    nullptr, 0) != 0) {
    return std::string();
  }
  std::wstring folder = drive.c_str();
  folder += dir.c_str();
  return FromWide(folder);
}

// A null module means the process's executable.
std::string ExecutablePath() { return FromWide(ModuleFileName(nullptr)); }

bool SetProcessLocale(const char* name) { return std::setlocale(LC_ALL, name) != nullptr; }

bool SetEnvironment(const std::string& name, const std::string& value) {
  return _wputenv_s(ToWide(name).c_str(), ToWide(value).c_str()) == 0;
}

bool UnsetEnvironment(const std::string& name) {
  // An empty value removes the variable.
  return _wputenv_s(ToWide(name).c_str(), L"") == 0;
}

bool StderrIsTerminal() { return _isatty(2) != 0; }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // Stops CR-LF translation on the three standard streams, a side effect every caller gets.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // argv is used only as a fallback, since the wide command line keeps every character as UTF-8.
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

bool DynamicLibrary::Open(const std::string& path, std::string* error) {
  Close();
  // A full path, so the loader takes this file and looks for its own
  // dependencies beside it, never somewhere along the search path.
  std::wstring wide = ToWide(path);
  std::wstring full(32768, L'\0');
  DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // n at or above the buffer size means the buffer is too small for the full path.
  if (n == 0 || n >= full.size()) {
    *error = "invalid path";
    return false;
  }
  full.resize(n);
  HMODULE module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    *error = LastErrorText(GetLastError());
    return false;
  }
  // Set only on success; Close at the start means a failed Open leaves nothing open.
  handle_ = module;
  return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  // Null when nothing is loaded or the name is not exported.
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void DynamicLibrary::Close() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

}  // namespace platform
