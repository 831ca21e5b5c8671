// Tests: tests/server/class_factory_test.cpp
#include "server/class_factory.h"

#include <mutex>

#include "platform/com_guard.h"
#include "server/module.h"
#include "service/service_object.h"

namespace server {

// Both interfaces answer with this same object, and each success adds a reference through AddRef,
// so it may lock the module.
HRESULT ClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() {
  std::lock_guard<platform::CriticalSection> lock(section_);
  if (++ref_ == 2) LockModule();
  return ref_;
}

ULONG ClassFactory::Release() {
  ULONG count;
  {
    std::lock_guard<platform::CriticalSection> lock(section_);
    count = --ref_;
    if (count == 1) UnlockModule();
  }
  // Deleted after the guard is gone, since the critical section is a member and dies with the
  // object.
  if (count == 0) delete this;
  return count;
}

HRESULT ClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  // An aggregated object can only hand its inner IUnknown to the outer one.
  if (pUnkOuter != nullptr && !(riid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return platform::Guarded(
      [&]() -> HRESULT { return service::CreateRizIreVorurezeObject(pUnkOuter, riid, ppvObject); });
}

HRESULT ClassFactory::LockServer(BOOL fLock) {
  return platform::Guarded([&]() -> HRESULT {
    if (fLock) {
      AddServerLock();
      return S_OK;
    }
    // ReleaseServerLock refuses when no lock is outstanding, so the count never goes below zero.
    return ReleaseServerLock() ? S_OK : E_UNEXPECTED;
  });
}

}  // namespace server
