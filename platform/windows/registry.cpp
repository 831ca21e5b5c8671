// The system registry (advapi32) behind platform/registry.h, and the
// module's resources.
#include "platform/registry.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "platform/system.h"
#include "platform/windows/wide.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace platform {
namespace {

// The five roots Split accepts, matched by their full names.
struct Root {
  const char* name;
  HKEY key;
};

const Root kRoots[] = {{"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                       {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                       {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                       {"HKEY_USERS", HKEY_USERS},
                       {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}};

// Folds only ASCII a–z to upper case, so "hkey_current_user" matches and other bytes must match
// exactly.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
           return up(x) == up(y);
         });
}

// Splits "ROOT\sub\key" into the root's handle and the wide subkey path.
bool Split(const std::string& path, HKEY* root, std::wstring* sub) {
  // "HKEY_CURRENT_USER\Software\X" gives root HKEY_CURRENT_USER and subkey L"Software\X", while a
  // path with no backslash names the root itself with an empty subkey.
  std::string::size_type slash = path.find('\\');
  std::string_view name = std::string_view(path).substr(0, slash);
  for (const Root& r : kRoots) {
    if (!SameName(name, r.name)) continue;
    *root = r.key;
    *sub = slash == std::string::npos ? std::wstring() : ToWide(path.substr(slash + 1));
    return true;
  }
  return false;
}

// An open key, closed when the holder dies.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  // Returns a Win32 error code. Call it at most once per Key, because a second open overwrites
  // key_ without closing the first handle.
  long Open(const std::string& path, REGSAM access) {
    HKEY root;
    std::wstring sub;
    if (!Split(path, &root, &sub)) return ERROR_INVALID_PARAMETER;
    return RegOpenKeyExW(root, sub.c_str(), 0, access, &key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

bool HasSystemRegistry() { return true; }

long RegistryCreateKey(const std::string& path) {
  HKEY root, key;
  std::wstring sub;
  if (!Split(path, &root, &sub)) return ERROR_INVALID_PARAMETER;
  // An existing key is opened rather than failing, so this also succeeds when the key is already
  // there. Only the result matters, so the handle is closed at once.
  long rc = RegCreateKeyExW(root, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                            nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) RegCloseKey(key);
  return rc;
}

bool RegistryKeyExists(const std::string& path) {
  Key key;
  return key.Open(path, KEY_READ) == ERROR_SUCCESS;
}

std::vector<std::string> RegistrySubkeyNames(const std::string& path) {
  std::vector<std::string> names;
  Key key;
  if (key.Open(path, KEY_READ) != ERROR_SUCCESS) return names;
  wchar_t name[256];  // the system's longest key name plus its terminator
  for (DWORD i = 0;; ++i) {
    // Reset on each pass, because RegEnumKeyExW overwrites it with the name's length without its
    // terminator.
    DWORD length = sizeof name / sizeof name[0];
    long rc = RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
    // Any failure ends the list, ERROR_NO_MORE_ITEMS normally, but another error also ends it
    // quietly with the names gathered so far.
    if (rc != ERROR_SUCCESS) break;
    names.push_back(FromWide(std::wstring_view(name, length)));
  }
  return names;
}

long RegistrySetString(const std::string& path, const std::string& name, const std::string& data) {
  Key key;
  long rc = key.Open(path, KEY_SET_VALUE);
  if (rc != ERROR_SUCCESS) return rc;
  std::wstring wide = ToWide(data);
  return RegSetValueExW(key.get(), ToWide(name).c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(wide.c_str()),
                        static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

bool RegistryGetString(const std::string& path, const std::string& name, std::string* data) {
  Key key;
  if (key.Open(path, KEY_QUERY_VALUE) != ERROR_SUCCESS) return false;
  std::wstring wide_name = ToWide(name);
  DWORD type = 0, bytes = 0;
  // The first query asks only for the type and size, and any type other than REG_SZ, REG_EXPAND_SZ
  // included, fails.
  if (RegQueryValueExW(key.get(), wide_name.c_str(), nullptr, &type, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  // One character more than reported, so an unterminated value still fits: 6 bytes give 4
  // characters, 8 bytes offered. A value that grew between the two queries fails the second one.
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key.get(), wide_name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(value.data()), &bytes) != ERROR_SUCCESS) {
    return false;
  }
  // The stored string may or may not carry its terminator.
  value.resize(std::min<std::size_t>(bytes / sizeof(wchar_t), value.size()));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  *data = FromWide(value);
  return true;
}

long RegistryDeleteValue(const std::string& path, const std::string& name) {
  Key key;
  long rc = key.Open(path, KEY_SET_VALUE);
  if (rc != ERROR_SUCCESS) return rc;
  return RegDeleteValueW(key.get(), ToWide(name).c_str());
}

long RegistryDeleteTree(const std::string& path) {
  HKEY root;
  std::wstring sub;
  if (!Split(path, &root, &sub)) return ERROR_INVALID_PARAMETER;
  if (sub.empty()) return ERROR_ACCESS_DENIED;  // a root cannot go
  // Removes the key with all its subkeys and values.
  return RegDeleteTreeW(root, sub.c_str());
}

bool ModuleResource(const char* type, int id, std::string* bytes) {
  // This module's handle, so resources come from this image and not from the executable.
  HMODULE module = reinterpret_cast<HMODULE>(&__ImageBase);
  std::wstring wide_type = ToWide(type);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), wide_type.c_str());
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return false;
  // Copied because the resource data belongs to the loaded module and needs no freeing.
  bytes->assign(static_cast<const char*>(data), SizeofResource(module, found));
  return true;
}

}  // namespace platform
