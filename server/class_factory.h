// The class factory of RizIreVorurezeObject.
//
// The module caches one factory and holds its first reference; the factory
// counts as a module lock while anybody else holds it too (its count going
// from 1 to 2 locks the module, from 2 back to 1 unlocks it), so a host that
// keeps the factory keeps the module loaded.
//
// Thread safety: all methods may be called from any thread; the reference
// count changes under the factory's own critical section.
#ifndef VORUREZE_SERVER_CLASS_FACTORY_H_
#define VORUREZE_SERVER_CLASS_FACTORY_H_

#include "platform/com.h"
#include "platform/critical_section.h"

namespace server {

class ClassFactory final : public IClassFactory {
 public:
  // Starts with one reference: the module's.
  ClassFactory() = default;
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // Without an outer object, a plain object; with one (only for
  // IID_IUnknown), an aggregated object whose inner IUnknown is returned.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                           void** ppvObject) override;
  // TRUE locks the module, FALSE undoes one earlier TRUE; E_UNEXPECTED for
  // a FALSE without one.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

 private:
  ~ClassFactory() = default;

  platform::CriticalSection section_;
  ULONG ref_ = 1;
};

}  // namespace server

#endif  // VORUREZE_SERVER_CLASS_FACTORY_H_
