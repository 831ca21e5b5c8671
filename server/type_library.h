// Registration of the component's type library: the registry entries that
// type-library registration makes on Windows, written through a Registry.
//
// Under HKEY_CLASSES_ROOT:
//   TypeLib\{LIBID}\MAJOR.MINOR          = help string of the library
//   TypeLib\{LIBID}\MAJOR.MINOR\LCID\win32 = full path of the module
//   TypeLib\{LIBID}\MAJOR.MINOR\FLAGS    = "0"
//   TypeLib\{LIBID}\MAJOR.MINOR\HELPDIR  = help folder
// with LCID the locale in lower-case hexadecimal ("409"). An interface gets
// an Interface\{IID} key only when it is marked for automation or is dual:
// only those are marshalled from the type library. The component's two
// interfaces are plain custom interfaces that belong to the host, so none
// is written; writing them would also claim, and at unregistration delete,
// keys that are the host's.
//
// Thread safety: reentrant; the Registry is not shared.
#ifndef VORUREZE_SERVER_TYPE_LIBRARY_H_
#define VORUREZE_SERVER_TYPE_LIBRARY_H_

#include <string>
#include <vector>

#include "platform/com.h"
#include "server/registry.h"
#include "server/status.h"

namespace server {

struct TypeLibraryInterface {
  const char* name;
  IID iid;
  bool automation;  // [oleautomation] or [dual]
};

struct TypeLibraryInfo {
  const char* name;
  const char* help_string;
  GUID libid;
  unsigned major;
  unsigned minor;
  unsigned lcid;
  std::vector<TypeLibraryInterface> interfaces;
};

// VORUREZELib as server/vorureze.idl declares it.
const TypeLibraryInfo& VorurezeTypeLibrary();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string GuidToString(const GUID& guid);

// The folder part of `path`: up to and including its last '\', '/' or ':'.
std::string HelpFolderOf(const std::string& path);

Status RegisterTypeLibrary(const TypeLibraryInfo& library, const std::string& module_path,
                           Registry* registry);

// Removes this library version's entries, then the library's key when no
// other version remains. Interface keys go only when their TypeLib points at
// this library. Missing entries are not an error.
void UnregisterTypeLibrary(const TypeLibraryInfo& library, Registry* registry);

}  // namespace server

#endif  // VORUREZE_SERVER_TYPE_LIBRARY_H_
