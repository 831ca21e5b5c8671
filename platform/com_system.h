// What only a system with COM of its own offers to registration and hosts:
// type-library registration and creation of registered classes. On POSIX
// there is no such system and the calls fail (E_NOTIMPL,
// REGDB_E_CLASSNOTREG) without doing anything.
//
// Thread safety: any thread; COM does its own locking.
#ifndef VORUREZE_PLATFORM_COM_SYSTEM_H_
#define VORUREZE_PLATFORM_COM_SYSTEM_H_

#include <string>

#include "platform/com.h"

namespace platform {

// Loads the type library built into the module at `module_path` (or, when
// that fails, the ".tlb" file of the same name) and registers it with the
// module's folder as help folder.
HRESULT RegisterModuleTypeLibrary(const std::string& module_path);
// Loads it the same way and unregisters it. The system's unregistration
// call is looked up by name at the time of the call; when the system lacks
// it nothing is done.
HRESULT UnregisterModuleTypeLibrary(const std::string& module_path);

// COM on the calling thread for the holder's lifetime: a single-threaded
// apartment, or the multithreaded one.
class ComApartment {
 public:
  explicit ComApartment(bool multithreaded);
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment();
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

// An in-process object of the registered class `clsid`, queried for `iid`;
// REGDB_E_CLASSNOTREG when the class is not registered (always on POSIX).
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
HRESULT CreateRegisteredInstance(REFCLSID clsid, REFIID iid, void** out);

}  // namespace platform

#endif  // VORUREZE_PLATFORM_COM_SYSTEM_H_
