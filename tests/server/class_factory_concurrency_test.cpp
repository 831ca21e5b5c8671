// The cached class factory and the module lock count under threads that
// fetch the factory, create and release objects and lock the server at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/exports.h"
#include "service/interfaces.h"

namespace {

TEST(ClassFactoryConcurrencyTest, OneFactoryAndABalancedLockCount) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 500;
  std::atomic<void*> first{nullptr};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&first] {
      for (int i = 0; i < kRounds; ++i) {
        void* p = nullptr;
        ASSERT_EQ(S_OK, DllGetClassObject(CLSID_RizIreVorurezeObject, IID_IClassFactory, &p));
        void* expected = nullptr;
        if (!first.compare_exchange_strong(expected, p)) {
          EXPECT_EQ(expected, p);
        }
        auto* factory = static_cast<IClassFactory*>(p);
        EXPECT_EQ(S_OK, factory->LockServer(TRUE));
        void* object = nullptr;
        EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IRizIreService, &object));
        if (object != nullptr) static_cast<IUnknown*>(object)->Release();
        EXPECT_EQ(S_OK, factory->LockServer(FALSE));
        factory->Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

}  // namespace
