// The module's four exports, the only symbols it makes visible.
//
// DllCanUnloadNow: S_OK when no service object lives, no LockServer lock is
// outstanding and nobody but the module holds the class factory.
// DllGetClassObject: the cached class factory of RizIreVorurezeObject.
// DllRegisterServer / DllUnregisterServer: write or remove the registry
// entries (registration.h says where they go); the reason of a failure is
// also printed on standard error.
//
// Thread safety: all four may be called from any thread.
#ifndef VORUREZE_SERVER_EXPORTS_H_
#define VORUREZE_SERVER_EXPORTS_H_

#include "platform/com.h"

VZ_EXPORT HRESULT STDMETHODCALLTYPE DllCanUnloadNow();
VZ_EXPORT HRESULT STDMETHODCALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
VZ_EXPORT HRESULT STDMETHODCALLTYPE DllRegisterServer();
VZ_EXPORT HRESULT STDMETHODCALLTYPE DllUnregisterServer();

#endif  // VORUREZE_SERVER_EXPORTS_H_
