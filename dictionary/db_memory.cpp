// Tests: tests/dictionary/dictionary_test.cpp
#include "dictionary/db_memory.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace dictionary {

// The blocks of one handle are counted here; which block belongs to whom
// is in the process-wide table below.
class DbMemory {
 public:
  std::size_t blocks = 0;
};

namespace {

// Block addresses are kept disguised, so that leak checkers still see a
// block nobody frees as lost rather than as reachable from this table.
constexpr std::uintptr_t kDisguise = ~static_cast<std::uintptr_t>(0);

std::uintptr_t Disguise(void* p) { return reinterpret_cast<std::uintptr_t>(p) ^ kDisguise; }

// Made on first use and never destroyed: the library may free memory while
// static objects are torn down at process exit.
struct Table {
  std::mutex mu;
  std::unordered_map<std::uintptr_t, DbMemory*> owner;  // disguised block -> tracker
  std::size_t blocks = 0;
};
Table& table() {
  static Table* t = new Table;
  return *t;
}

thread_local DbMemory* t_current = nullptr;

void Track(void* p, DbMemory* owner) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.owner[Disguise(p)] = owner;
  ++owner->blocks;
  ++t.blocks;
}

// The tracker of `p` (null when untracked), forgotten.
DbMemory* Untrack(void* p) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.owner.find(Disguise(p));
  if (it == t.owner.end()) return nullptr;
  DbMemory* owner = it->second;
  t.owner.erase(it);
  --owner->blocks;
  --t.blocks;
  return owner;
}

void* LibraryMalloc(std::size_t n) {
  void* p = std::malloc(n);
  if (p != nullptr && t_current != nullptr) Track(p, t_current);
  return p;
}

void* LibraryRealloc(void* p, std::size_t n) {
  DbMemory* owner = p == nullptr ? t_current : Untrack(p);
  void* q = std::realloc(p, n);
  // A failed realloc leaves the old block where it was.
  void* held = q != nullptr ? q : p;
  if (held != nullptr && owner != nullptr) Track(held, owner);
  return q;
}

void LibraryFree(void* p) {
  if (p != nullptr) Untrack(p);
  std::free(p);
}

void InstallOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    db_env_set_func_malloc(LibraryMalloc);
    db_env_set_func_realloc(LibraryRealloc);
    db_env_set_func_free(LibraryFree);
  });
}

// Frees every block still held for `owner`.
void FreeAll(DbMemory* owner) {
  if (owner->blocks == 0) return;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  for (auto it = t.owner.begin(); it != t.owner.end();) {
    if (it->second != owner) {
      ++it;
      continue;
    }
    std::free(reinterpret_cast<void*>(it->first ^ kDisguise));
    it = t.owner.erase(it);
    --owner->blocks;
    --t.blocks;
  }
}

}  // namespace

int CreateTrackedDb(DB** db) {
  InstallOnce();
  auto* owner = new DbMemory;
  DbMemory* previous = t_current;
  t_current = owner;
  int ret = db_create(db, nullptr, 0);
  t_current = previous;
  if (ret != 0) {
    FreeAll(owner);
    delete owner;
    return ret;
  }
  (*db)->app_private = owner;
  return 0;
}

DbCallScope::DbCallScope(DB* db) : previous_(t_current) {
  if (db != nullptr && db->app_private != nullptr) t_current = static_cast<DbMemory*>(db->app_private);
}

DbCallScope::~DbCallScope() { t_current = previous_; }

int CloseTrackedDb(DB* db) {
  auto* owner = static_cast<DbMemory*>(db->app_private);
  int ret;
  {
    DbCallScope scope(db);
    ret = db->close(db, 0);  // the handle is gone afterwards, whatever the result
  }
  if (owner != nullptr) {
    FreeAll(owner);
    delete owner;
  }
  return ret;
}

std::size_t TrackedDbBlocks() {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  return t.blocks;
}

}  // namespace dictionary
