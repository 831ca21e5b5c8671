// Tests: tests/service/service_object_test.cpp, tests/service/service_concurrency_test.cpp
#include "service/resources.h"

#include <mutex>
#include <unordered_map>

#include "service/resource_table.h"

namespace service {
namespace {

struct Tables {
  std::shared_mutex lock;
  ResourceTable networks{kResourceTableSize};
  ResourceTable dictionaries{kResourceTableSize};
  std::unordered_map<std::string, int> holders;
};

// Made when the module is loaded and destroyed when it is unloaded; the
// entries still held then are dropped without closing anything, as the
// tables never owned them.
Tables g_tables;

Tables& tables() { return g_tables; }

}  // namespace

bool RegisterDictionary(const std::string& name, dictionary::Database* db) {
  bool inserted;
  {
    std::unique_lock<std::shared_mutex> hold(tables().lock);
    inserted = tables().dictionaries.Insert(name, db);
  }
  if (!inserted) dictionary::CloseDictionary(db);
  return inserted;
}

bool RegisterAnalyser(const std::string& name, fst::FstAnalyser* analyser) {
  bool inserted;
  {
    std::unique_lock<std::shared_mutex> hold(tables().lock);
    inserted = tables().networks.Insert(name, analyser);
  }
  if (!inserted) fst::fst_free(analyser);
  return inserted;
}

void AcquireName(const std::string& name) {
  std::unique_lock<std::shared_mutex> hold(tables().lock);
  ++tables().holders[name];
}

bool ReleaseName(const std::string& name) {
  Tables& t = tables();
  std::unique_lock<std::shared_mutex> hold(t.lock);
  auto it = t.holders.find(name);
  if (it != t.holders.end() && --it->second > 0) return true;
  if (it != t.holders.end()) t.holders.erase(it);
  auto* analyser = static_cast<fst::FstAnalyser*>(t.networks.Find(name));
  if (analyser != nullptr && fst::fst_free(analyser) != 0) {
    t.holders[name] = 1;  // nothing released: the caller still holds the name
    return false;
  }
  t.networks.Erase(name, false);
  auto* db = static_cast<dictionary::Database*>(t.dictionaries.Find(name));
  if (db != nullptr) dictionary::CloseDictionary(db);
  t.dictionaries.Erase(name, false);
  return true;
}

ReadGuard::ReadGuard() : lock_(tables().lock) {}

fst::FstAnalyser* ReadGuard::FindAnalyser(const std::string& name) const {
  return static_cast<fst::FstAnalyser*>(tables().networks.Find(name));
}

dictionary::Database* ReadGuard::FindDictionary(const std::string& name) const {
  return static_cast<dictionary::Database*>(tables().dictionaries.Find(name));
}

int NameHolders(const std::string& name) {
  std::shared_lock<std::shared_mutex> hold(tables().lock);
  auto it = tables().holders.find(name);
  return it == tables().holders.end() ? 0 : it->second;
}

bool HasDictionary(const std::string& name) {
  std::shared_lock<std::shared_mutex> hold(tables().lock);
  return tables().dictionaries.Find(name) != nullptr;
}

bool HasAnalyser(const std::string& name) {
  std::shared_lock<std::shared_mutex> hold(tables().lock);
  return tables().networks.Find(name) != nullptr;
}

}  // namespace service
