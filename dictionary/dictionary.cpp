// Tests: tests/dictionary/dictionary_test.cpp,
//        tests/dictionary/dictionary_concurrency_test.cpp
#include "dictionary/dictionary.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "dictionary/db_handles.h"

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

// What the library reports while a file is opened. A file that is not a
// dictionary makes it repeat one complaint for every page it tries (a hundred
// lines for a small file); the reader wants the reason once.
class OpenReport {
 public:
  // The library's error callback; the report travels in the handle's
  // environment, whose app_private field is the application's to use.
  static void Collect(const DB_ENV* env, const char*, const char* message) {
    if (env != nullptr && env->app_private != nullptr && message != nullptr) {
      static_cast<OpenReport*>(env->app_private)->Add(message);
    }
  }

  // Keeps what a message says after its prefixes: the library's message
  // number ("BDB0179 "), the routine, the path, a buffer address ("read:
  // 0x7ffd2aeb47d0, 512: Is a directory").
  void Add(std::string_view message) {
    std::string_view::size_type colon = message.rfind(": ");
    if (colon != std::string_view::npos) message.remove_prefix(colon + 2);
    if (message.size() > 8 && message.substr(0, 3) == "BDB" && message[7] == ' ')
      message.remove_prefix(8);
    for (const std::string& seen : messages_) {
      if (seen == message) return;
    }
    messages_.emplace_back(message);
  }

  // The messages, or the text of the open's result code when there were
  // none; after a message, the code (nearly always "Invalid argument") adds
  // nothing.
  std::string Reason(int ret) const {
    if (messages_.empty()) return db_strerror(ret);
    std::string reason;
    for (const std::string& m : messages_) reason += (reason.empty() ? "" : "; ") + m;
    return reason;
  }

 private:
  std::vector<std::string> messages_;
};

Database* Fail(const std::string& path, const std::string& reason, std::string* error) {
  if (error != nullptr) {
    *error = reason;
  } else {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), reason.c_str());
  }
  return nullptr;
}

// Every page is decrypted and its checksum verified as it enters the cache.
// With the library's default cache (256 KiB) a dictionary of a few MB keeps
// evicting pages and decrypts them again on most fetches; a cache that holds
// the whole file decrypts each page once. The bound keeps a large file from
// taking much of a 32-bit host's address space. 0: keep the default.
std::uint32_t CacheBytesFor(const std::string& path) {
  constexpr std::uintmax_t kDefault = 256 * 1024;
  constexpr std::uintmax_t kBound = 64 * 1024 * 1024;
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size <= kDefault) return 0;
  return static_cast<std::uint32_t>(size < kBound ? size : kBound);
}

}  // namespace

Database* OpenDictionary(const std::string& path, std::string* error) {
  // The library takes a C string; a path with a zero byte inside would open
  // some other file.
  if (path.find('\0') != std::string::npos) return Fail(path, "path holds a zero byte", error);
  DB* raw = nullptr;
  int ret = db_create(&raw, nullptr, 0);
  if (ret != 0) {
    if (error != nullptr) return Fail(path, std::string("db_create: ") + db_strerror(ret), error);
    std::fprintf(stderr, "db_create: %s\n", db_strerror(ret));
    return nullptr;
  }
  // Declared before the holder, so it outlives whatever the close reports.
  OpenReport report;
  DbHandle db(raw);
  DB_ENV* env = db->get_env(raw);
  env->app_private = &report;
  db->set_errcall(raw, OpenReport::Collect);
  // Neither result needs a check: a wrong password or a file that is not an
  // encrypted sorted-duplicate B-tree shows up as a failed open below.
  db->set_encrypt(raw, kPassword, DB_ENCRYPT_AES);
  db->set_flags(raw, DB_DUPSORT);
  // A cache size the library refuses leaves its default, which works too.
  if (std::uint32_t bytes = CacheBytesFor(path); bytes != 0) db->set_cachesize(raw, 0, bytes, 1);
  // 0664 is passed as the library expects a mode, although a read-only open
  // creates nothing.
  ret = db->open(raw, nullptr, path.c_str(), nullptr, DB_BTREE, DB_RDONLY, 0664);
  // The library's report of the failure: one line naming the file, where it
  // used to write one line per complaint.
  if (ret != 0) return Fail(path, report.Reason(ret), error);  // the holder closes the handle
  // Later reports (a damaged page met by a fetch) go where the library sends
  // them by default; `report` dies here.
  db->set_errcall(raw, nullptr);
  env->app_private = nullptr;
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
