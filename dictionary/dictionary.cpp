// Tests: tests/dictionary/dictionary_test.cpp,
//        tests/dictionary/dictionary_concurrency_test.cpp
#include "dictionary/dictionary.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "dictionary/db_handles.h"
#include "dictionary/page_check.h"

namespace dictionary {

// The handle is opened without DB_THREAD, so the library does no locking of
// its own: every cursor walk on it runs under `mu`.
class Database {
 public:
  explicit Database(DbHandle db) : db_(std::move(db)) {}

  DB* db() const { return db_.get(); }
  std::mutex& mu() { return mu_; }

 private:
  DbHandle db_;
  std::mutex mu_;
};

namespace {

// The bytes of a stored item up to its first zero byte, never past its size.
std::string_view ItemText(const DBT& item) {
  if (item.data == nullptr) return {};
  const char* p = static_cast<const char*>(item.data);
  const void* nul = std::memchr(p, '\0', item.size);
  return {p,
          nul == nullptr ? item.size : static_cast<std::size_t>(static_cast<const char*>(nul) - p)};
}

std::string_view RawBytes(const DBT& item) {
  if (item.data == nullptr) return {};
  return {static_cast<const char*>(item.data), item.size};
}

}  // namespace

Database* OpenDictionary(const std::string& path) {
  // The library takes a C string; a path with a zero byte inside would open
  // some other file.
  if (path.find('\0') != std::string::npos) {
    std::fprintf(stderr, "%s: path holds a zero byte\n", path.c_str());
    return nullptr;
  }
  if (std::uint32_t page = 0; !PagesAreWhole(path, &page)) {
    std::fprintf(stderr, "%s: damaged dictionary file (page %lu)\n", path.c_str(),
                 static_cast<unsigned long>(page));
    return nullptr;
  }
  DB* raw = nullptr;
  int ret = CreateTrackedDb(&raw);
  if (ret != 0) {
    std::fprintf(stderr, "db_create: %s\n", db_strerror(ret));
    return nullptr;
  }
  DbHandle db(raw);
  DbCallScope scope(raw);
  // Neither result needs a check: a wrong password or a file that is not an
  // encrypted sorted-duplicate B-tree shows up as a failed open below.
  db->set_encrypt(raw, kPassword, DB_ENCRYPT_AES);
  db->set_flags(raw, DB_DUPSORT);
  // 0664 is passed as the library expects a mode, although a read-only open
  // creates nothing.
  ret = db->open(raw, nullptr, path.c_str(), nullptr, DB_BTREE, DB_RDONLY, 0664);
  if (ret != 0) {
    db->err(raw, ret, "%s", path.c_str());
    return nullptr;  // the holder closes the handle
  }
  return new Database(std::move(db));
}

void FetchAllValues(Database* db, std::string_view key, std::vector<std::string>* out) {
  if (db == nullptr || out == nullptr || key.size() >= UINT32_MAX) return;
  // The stored key carries its zero byte, so the lookup key must too; short
  // keys stay in the string's own buffer.
  std::string stored;
  stored.reserve(key.size() + 1);
  stored.append(key);
  stored.push_back('\0');

  std::lock_guard<std::mutex> lock(db->mu());
  DbCallScope scope(db->db());
  DBC* raw = nullptr;
  if (db->db()->cursor(db->db(), nullptr, &raw, 0) != 0) return;
  CursorHandle cursor(raw);
  DBT k;
  DBT item;
  std::memset(&k, 0, sizeof k);
  std::memset(&item, 0, sizeof item);
  k.data = stored.data();
  k.size = static_cast<std::uint32_t>(stored.size());
  // The item memory belongs to the library and is valid until the next call
  // on the cursor, so each item is copied before moving on. DB_NOTFOUND ends
  // the walk normally; any other error ends it too, keeping what was found.
  for (int ret = cursor->get(raw, &k, &item, DB_SET); ret == 0;
       ret = cursor->get(raw, &k, &item, DB_NEXT_DUP)) {
    out->emplace_back(ItemText(item));
  }
}

void CloseDictionary(Database* db) { delete db; }

bool ForEachEntry(Database* db,
                  const std::function<void(std::string_view key, std::string_view item)>& visit,
                  std::string* error) {
  if (db == nullptr) {
    if (error != nullptr) *error = "no dictionary";
    return false;
  }
  std::lock_guard<std::mutex> lock(db->mu());
  DbCallScope scope(db->db());
  DBC* raw = nullptr;
  int ret = db->db()->cursor(db->db(), nullptr, &raw, 0);
  if (ret != 0) {
    if (error != nullptr) *error = db_strerror(ret);
    return false;
  }
  CursorHandle cursor(raw);
  DBT k;
  DBT item;
  std::memset(&k, 0, sizeof k);
  std::memset(&item, 0, sizeof item);
  while ((ret = cursor->get(raw, &k, &item, DB_NEXT)) == 0) visit(RawBytes(k), RawBytes(item));
  if (ret != DB_NOTFOUND) {
    if (error != nullptr) *error = db_strerror(ret);
    return false;
  }
  return true;
}

}  // namespace dictionary
