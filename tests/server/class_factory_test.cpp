#include "server/class_factory.h"

#include <gtest/gtest.h>

#include "platform/system.h"
#include "server/exports.h"
#include "service/interfaces.h"

namespace server {
namespace {

// {12345678-0000-0000-0000-000000000001}: neither the class nor an interface.
constexpr GUID kOtherGuid = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};

void* const kGarbage = reinterpret_cast<void*>(0x1);

IClassFactory* GetFactory() {
  void* p = nullptr;
  EXPECT_EQ(S_OK, DllGetClassObject(CLSID_RizIreVorurezeObject, IID_IClassFactory, &p));
  return static_cast<IClassFactory*>(p);
}

// An outer object that counts the calls its aggregated object delegates.
class CountingOuter final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    ++queries;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++add_refs; }
  ULONG STDMETHODCALLTYPE Release() override { return ++releases; }

  ULONG queries = 0, add_refs = 0, releases = 0;
};

TEST(DllGetClassObjectTest, ArgumentsAndIdentity) {
  EXPECT_EQ(E_POINTER, DllGetClassObject(CLSID_RizIreVorurezeObject, IID_IClassFactory, nullptr));

  void* p = kGarbage;
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, DllGetClassObject(kOtherGuid, IID_IClassFactory, &p));
  EXPECT_EQ(nullptr, p);
  p = kGarbage;
  EXPECT_EQ(E_NOINTERFACE, DllGetClassObject(CLSID_RizIreVorurezeObject, kOtherGuid, &p));
  EXPECT_EQ(nullptr, p);

  IClassFactory* first = GetFactory();
  void* second = nullptr;
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_RizIreVorurezeObject, IID_IUnknown, &second));
  EXPECT_EQ(static_cast<IUnknown*>(first), second);
  static_cast<IUnknown*>(second)->Release();
  first->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST(DllCanUnloadNowTest, CountsHeldFactoryLocksAndLiveObjects) {
  ASSERT_EQ(S_OK, DllCanUnloadNow());
  IClassFactory* factory = GetFactory();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());  // the host holds the factory
  factory->AddRef();
  factory->Release();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());

  ASSERT_EQ(S_OK, factory->LockServer(TRUE));
  ASSERT_EQ(S_OK, factory->LockServer(TRUE));
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IRizIreService, &a));
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, &b));
  factory->Release();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());  // two locks, two objects

  static_cast<IUnknown*>(a)->Release();
  static_cast<IUnknown*>(b)->Release();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());  // two locks

  factory = GetFactory();
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  // An unmatched unlock must not push the count below the live objects.
  EXPECT_EQ(E_UNEXPECTED, factory->LockServer(FALSE));
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());  // the factory is still held
  factory->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST(ClassFactoryTest, CreateInstanceArguments) {
  IClassFactory* factory = GetFactory();
  CountingOuter outer;
  EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IRizIreService, nullptr));

  void* p = kGarbage;
  EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_IRizIreService, &p));
  EXPECT_EQ(nullptr, p);
  p = kGarbage;
  EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, kOtherGuid, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(0u, outer.add_refs + outer.queries);

  void* q = kGarbage;
  EXPECT_EQ(E_NOINTERFACE, factory->QueryInterface(kOtherGuid, &q));
  EXPECT_EQ(nullptr, q);
  factory->Release();
  // The object the failed query made is gone again.
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST(ClassFactoryTest, AggregatedObjectDelegatesToTheOuterObject) {
  IClassFactory* factory = GetFactory();
  CountingOuter outer;
  void* p = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown, &p));
  factory->Release();
  auto* inner = static_cast<IUnknown*>(p);
  EXPECT_EQ(0u, outer.add_refs);  // the inner IUnknown counts for itself

  void* s = nullptr;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IRizIreService, &s));
  auto* service = static_cast<IRizIreService*>(s);
  EXPECT_EQ(1u, outer.add_refs);  // a handed-out interface holds the outer object
  service->AddRef();
  void* other = nullptr;
  service->QueryInterface(IID_IRizIreService, &other);
  EXPECT_EQ(1u, outer.queries);
  service->Release();
  service->Release();
  EXPECT_EQ(2u, outer.add_refs);
  EXPECT_EQ(2u, outer.releases);
  EXPECT_EQ(S_OK, service->Init(0));

  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  inner->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

// The built module is a unit of its own: its exports, its factory and its
// lock count, separate from the copy this test links.
TEST(ModuleTest, LoadedModuleServesItsClass) {
  platform::DynamicLibrary module;
  std::string error;
  ASSERT_TRUE(module.Open(VZ_BIN_DIR "/libvorureze.so", &error)) << error;
  auto can_unload = reinterpret_cast<HRESULT (*)()>(module.Symbol("DllCanUnloadNow"));
  auto get_class =
      reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(module.Symbol("DllGetClassObject"));
  ASSERT_NE(nullptr, can_unload);
  ASSERT_NE(nullptr, get_class);
  EXPECT_EQ(nullptr, module.Symbol("_ZN6server11LockModuleEv"));  // internals stay hidden

  void* p = nullptr;
  ASSERT_EQ(S_OK, get_class(CLSID_RizIreVorurezeObject, IID_IClassFactory, &p));
  auto* factory = static_cast<IClassFactory*>(p);
  void* s = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IRizIreService, &s));
  factory->Release();
  EXPECT_EQ(S_FALSE, can_unload());
  EXPECT_EQ(S_OK, DllCanUnloadNow());  // this copy's count is not the module's
  static_cast<IRizIreService*>(s)->Release();
  EXPECT_EQ(S_OK, can_unload());
}

}  // namespace
}  // namespace server
