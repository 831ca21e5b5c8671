// Tests: tests/server/class_factory_test.cpp
#include "server/module.h"

#include <atomic>
#include <mutex>

#include "fst/facade.h"
#include "platform/critical_section.h"
#include "server/class_factory.h"
#include "service/service_object.h"

namespace server {
namespace {

// Interlocked counters: plain atomics, initialised before any code runs.
std::atomic<LONG> g_lock_count{0};
std::atomic<LONG> g_server_locks{0};

struct FactoryCache {
  platform::CriticalSection section;  // serialises creation of the factory
  ClassFactory* factory = nullptr;
};

// Constructed before g_module_lifetime below and so destroyed after it: the
// cache is usable for the module's whole life, its teardown included. (On
// POSIX it is constant-initialised as well.)
FactoryCache g_cache;

// Module attach and detach. On Windows the entry point does this work; here
// a static object's construction and destruction run at the same moments:
// when the module is loaded and when it is unloaded (or the process ends).
class ModuleLifetime {
 public:
  ModuleLifetime() { service::SetObjectLifetimeHooks(&LockModule, &UnlockModule); }
  ModuleLifetime(const ModuleLifetime&) = delete;
  ModuleLifetime& operator=(const ModuleLifetime&) = delete;
  ~ModuleLifetime() {
    ClassFactory* factory = nullptr;
    {
      std::lock_guard<platform::CriticalSection> lock(g_cache.section);
      factory = g_cache.factory;
      g_cache.factory = nullptr;
    }
    // The module's own reference; a host that still holds the factory keeps
    // it alive, as on Windows.
    if (factory != nullptr) factory->Release();
    // The runtime's process-wide memory would otherwise stay allocated after
    // the module's code and data are gone; it is freed only when no
    // analyser is left.
    fst::fst_shutdown();
  }
};

const ModuleLifetime g_module_lifetime;

}  // namespace

void LockModule() { g_lock_count.fetch_add(1); }

void UnlockModule() { g_lock_count.fetch_sub(1); }

LONG ModuleLockCount() { return g_lock_count.load(); }

void AddServerLock() {
  g_server_locks.fetch_add(1);
  LockModule();
}

bool ReleaseServerLock() {
  LONG locks = g_server_locks.load();
  do {
    if (locks <= 0) return false;
  } while (!g_server_locks.compare_exchange_weak(locks, locks - 1));
  UnlockModule();
  return true;
}

HRESULT QueryClassFactory(REFIID riid, void** ppv) {
  std::lock_guard<platform::CriticalSection> lock(g_cache.section);
  if (g_cache.factory == nullptr) g_cache.factory = new ClassFactory;
  // Queried under the lock so process detach cannot release the factory
  // between finding it and taking the caller's reference.
  return g_cache.factory->QueryInterface(riid, ppv);
}

}  // namespace server
