// Tests: tests/service/service_object_test.cpp, tests/service/service_concurrency_test.cpp
#include "service/resources.h"

#include <mutex>
#include <unordered_map>

#include "service/resource_table.h"

namespace service {
namespace {

struct Tables {
  platform::WriterPreferringMutex lock;
  ResourceTable networks{kResourceTableSize};
  ResourceTable dictionaries{kResourceTableSize};
  std::unordered_map<std::string, int> holders;
};

// Made when the module is loaded and destroyed when it is unloaded; the
// entries still held then are dropped without closing anything, as the
// tables never owned them.
Tables g_tables;

Tables& tables() { return g_tables; }

// Inserts `value` into `table` and, with `hold`, counts one more holder of
// `name`, under one exclusive lock. When either step throws, neither has
// happened and `release` gets the value.
template <typename Release>
bool InsertAndHold(ResourceTable* table, const std::string& name, void* value, bool hold,
                   Release release) {
  bool inserted;
  try {
    Tables& t = tables();
    std::unique_lock<platform::WriterPreferringMutex> lock(t.lock);
    inserted = table->Insert(name, value);
    if (hold) {
      try {
        ++t.holders[name];
      } catch (...) {
        if (inserted) table->Erase(name, false);
        throw;
      }
    }
  } catch (...) {
    release();
    throw;
  }
  if (!inserted) release();
  return inserted;
}

}  // namespace

bool RegisterDictionary(const std::string& name, dictionary::Database* db, bool hold) {
  return InsertAndHold(&tables().dictionaries, name, db, hold,
                       [db] { dictionary::CloseDictionary(db); });
}

bool RegisterAnalyser(const std::string& name, fst::FstAnalyser* analyser, bool hold) {
  return InsertAndHold(&tables().networks, name, analyser, hold,
                       [analyser] { fst::fst_free(analyser); });
}

bool ReleaseName(const std::string& name) {
  Tables& t = tables();
  std::unique_lock<platform::WriterPreferringMutex> hold(t.lock);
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
  std::shared_lock<platform::WriterPreferringMutex> hold(tables().lock);
  auto it = tables().holders.find(name);
  return it == tables().holders.end() ? 0 : it->second;
}

bool HasDictionary(const std::string& name) {
  std::shared_lock<platform::WriterPreferringMutex> hold(tables().lock);
  return tables().dictionaries.Find(name) != nullptr;
}

bool HasAnalyser(const std::string& name) {
  std::shared_lock<platform::WriterPreferringMutex> hold(tables().lock);
  return tables().networks.Find(name) != nullptr;
}

}  // namespace service
