// Tests: tests/server/registration_test.cpp
#include "server/type_library.h"

#include <cstdio>

#include "service/interfaces.h"

namespace server {
namespace {

// The proxy/stub class of interfaces marshalled from their type library.
constexpr char kTypeLibraryMarshaler[] = "{00020424-0000-0000-C000-000000000046}";
// The name of the platform subkey under each locale key.
constexpr char kPlatform[] = "win32";

// Lower-case hexadecimal with no prefix. 0x0409 gives "409", and a minor version of 10 gives "a".
std::string Hex(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", value);
  return buffer;
}

// With major 1 and minor 0, this gives kClassesRoot\TypeLib\{LIBID}\1.0.
std::string VersionKey(const TypeLibraryInfo& library) {
  return std::string(kClassesRoot) + "\\TypeLib\\" + GuidToString(library.libid) + "\\" +
         Hex(library.major) + "." + Hex(library.minor);
}

std::string InterfaceKey(const TypeLibraryInterface& itf) {
  return std::string(kClassesRoot) + "\\Interface\\" + GuidToString(itf.iid);
}

}  // namespace

const TypeLibraryInfo& VorurezeTypeLibrary() {
  // A function-local static is built once on first call and is shared by every caller. Both
  // interfaces have automation false, so registration writes no Interface keys for them.
  static const TypeLibraryInfo kLibrary{
      "VORUREZELib",
      "Vorureze 1.0 Type Library",
      LIBID_VORUREZELib,
      1,
      0,
      0x0409,
      {{"IEnumDataExchangeType", IID_IEnumDataExchangeType, false},
       {"IRizIreService", IID_IRizIreService, false}}};
  return kLibrary;
}

std::string GuidToString(const GUID& g) {
  char buffer[40];
  // 38 characters plus the terminator fit in 40. Data4 is printed as 2 bytes, a dash, then 6
  // bytes.
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buffer;
}

std::string HelpFolderOf(const std::string& path) {
  // "C:\dir\m.dll" gives "C:\dir\", while a bare "m.dll" has no separator and gives an empty
  // folder.
  std::string::size_type end = path.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

Status RegisterTypeLibrary(const TypeLibraryInfo& library, const std::string& module_path,
                           Registry* registry) {
  const std::string version = VersionKey(library);
  // For example ...\1.0\409\win32, which holds the module path.
  const std::string platform = version + "\\" + Hex(library.lcid) + "\\" + kPlatform;
  const std::string version_text = Hex(library.major) + "." + Hex(library.minor);
  struct Entry {
    std::string key, name, data;
  };
  // All entries are collected first and then written in this order, with the version key before
  // its subkeys.
  std::vector<Entry> entries = {
      {version, "", library.help_string},
      {platform, "", module_path},
      {version + "\\FLAGS", "", "0"},
      {version + "\\HELPDIR", "", HelpFolderOf(module_path)},
  };
  for (const TypeLibraryInterface& itf : library.interfaces) {
    // Only automation interfaces get Interface keys, so a library with none writes just the four
    // version entries.
    if (!itf.automation) continue;
    const std::string key = InterfaceKey(itf);
    entries.push_back({key, "", itf.name});
    entries.push_back({key + "\\ProxyStubClsid", "", kTypeLibraryMarshaler});
    entries.push_back({key + "\\ProxyStubClsid32", "", kTypeLibraryMarshaler});
    entries.push_back({key + "\\TypeLib", "", GuidToString(library.libid)});
    // A named value "Version" on the same TypeLib key that holds the library id as its default
    // value.
    entries.push_back({key + "\\TypeLib", "Version", version_text});
  }
  for (const Entry& e : entries) {
    Status s = registry->CreateKey(e.key);
    // SetValue runs only after CreateKey succeeded.
    if (s.ok()) s = registry->SetValue(e.key, e.name, e.data);
    // Stops at the first failure, and entries already written stay in the registry.
    if (!s.ok()) return s;
  }
  return Status();
}

void UnregisterTypeLibrary(const TypeLibraryInfo& library, Registry* registry) {
  const std::string libid = GuidToString(library.libid);
  for (const TypeLibraryInterface& itf : library.interfaces) {
    const std::string key = InterfaceKey(itf);
    std::string owner;
    // The key is deleted only when its TypeLib default value matches this library's id by
    // NamesEqual. A missing value leaves the key alone.
    if (registry->GetValue(key + "\\TypeLib", "", &owner) && NamesEqual(owner, libid)) {
      registry->DeleteKeyTree(key);
    }
  }
  const std::string version = VersionKey(library);
  const std::string locale = version + "\\" + Hex(library.lcid);
  // The deletion's Status is ignored, so an entry that is already gone is not an error.
  registry->DeleteKeyTree(locale + "\\" + kPlatform);
  // The locale key goes only when no other platform is left under it.
  if (registry->SubkeyNames(locale).empty()) registry->DeleteKeyTree(locale);
  // FLAGS and HELPDIR belong to the version as a whole: they stay, with the
  // version key, while another locale or platform is registered under it.
  for (const std::string& name : registry->SubkeyNames(version)) {
    // Any subkey besides FLAGS and HELPDIR means another locale still uses this version, so the
    // version and library keys stay.
    if (!NamesEqual(name, "FLAGS") && !NamesEqual(name, "HELPDIR")) return;
  }
  registry->DeleteKeyTree(version);
  const std::string library_key = std::string(kClassesRoot) + "\\TypeLib\\" + libid;
  // The library key goes only when no version remains under it.
  if (registry->SubkeyNames(library_key).empty()) registry->DeleteKeyTree(library_key);
}

}  // namespace server
