// The module's process-wide state: the lock count that decides whether the
// module may be unloaded, and the one cached class factory.
//
// The lock count is the number of live service objects, plus LockServer
// locks not yet undone, plus one while anybody but the module holds the
// class factory. The state is set up when the module is loaded (service
// objects then report their lifetimes here) and the factory is released
// when it is unloaded.
//
// Thread safety: every function may be called from any thread.
#ifndef VORUREZE_SERVER_MODULE_H_
#define VORUREZE_SERVER_MODULE_H_

#include "platform/com.h"

namespace server {

void LockModule();
void UnlockModule();
LONG ModuleLockCount();

// LockServer's share of the lock count. ReleaseServerLock refuses (returns
// false) when no lock is outstanding: an unmatched unlock would otherwise
// hide a live object from the count and let the module be unloaded under it.
void AddServerLock();
bool ReleaseServerLock();

// QueryInterface on the cached class factory, creating it on first use.
HRESULT QueryClassFactory(REFIID riid, void** ppv);

}  // namespace server

#endif  // VORUREZE_SERVER_MODULE_H_
