// Tests: tests/dictionary/dictionary_test.cpp,
//        tests/dictionary/dictionary_concurrency_test.cpp
#include "dictionary/dictionary.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "dictionary/db_handles.h"
#include "dictionary/page_check.h"

namespace dictionary {

namespace {

std::atomic<int> g_open_fault{0};

// What the library reports about one handle. A file that is not a
// dictionary makes it repeat one complaint for every page it tries (a hundred
// lines for a small file), and a damaged page comes with a panic and a
// message for every later call; the reader wants the reason once.
class LibraryReport {
 public:
  // The library's error callback; the report travels in the handle's
  // environment, whose app_private field is the application's to use.
  static void Collect(const DB_ENV* env, const char*, const char* message) {
    if (env != nullptr && env->app_private != nullptr && message != nullptr) {
      static_cast<LibraryReport*>(env->app_private)->Add(message);
    }
  }

  // Forgets what earlier calls reported.
  void Clear() {
    messages_.clear();
    damaged_page_.clear();
    truncated_ = false;
  }

  // Keeps what a message says after its prefixes: the library's message
  // number ("BDB0179 "), the routine, the path, a buffer address ("read:
  // 0x7ffd2aeb47d0, 512: Is a directory"). Notes the page a checksum error
  // names first.
  void Add(std::string_view message) {
    if (damaged_page_.empty()) damaged_page_ = DamagedPage(message);
    if (message.find("file size not a multiple of the pagesize") != std::string_view::npos)
      truncated_ = true;
    std::string_view::size_type colon = message.rfind(": ");
    if (colon != std::string_view::npos) message.remove_prefix(colon + 2);
    if (message.size() > 8 && message.substr(0, 3) == "BDB" && message[7] == ' ')
      message.remove_prefix(8);
    for (const std::string& seen : messages_) {
      if (seen == message) return;
    }
    messages_.emplace_back(message);
  }

  // Why a call that returned `ret` failed: "damaged dictionary file" with the
  // page when the library found one it cannot trust (a checksum that does
  // not match, a page missing, a file cut in the middle of a page); else the
  // library's messages, or the text of `ret` when there were none (after a
  // message, the code, nearly always "Invalid argument", adds nothing).
  // A checksum error on the first page is not called damage: a file written
  // under another password or without one fails the same way.
  std::string Reason(int ret) const {
    if (!damaged_page_.empty()) return "damaged dictionary file (page " + damaged_page_ + ")";
    if (ret == DB_RUNRECOVERY) return "damaged dictionary file";
    if (ret == DB_PAGE_NOTFOUND) return "damaged dictionary file (a page is missing)";
    if (truncated_) return "damaged dictionary file (cut in the middle of a page)";
    if (messages_.empty()) return db_strerror(ret);
    std::string reason;
    for (const std::string& m : messages_) reason += (reason.empty() ? "" : "; ") + m;
    return reason;
  }

 private:
  // The page number in "checksum error: page 1: ..." or "pgin failed for
  // page 1", or empty.
  static std::string DamagedPage(std::string_view message) {
    if (message.find("checksum error: page ") == std::string_view::npos &&
        message.find("pgin failed for page ") == std::string_view::npos) {
      return std::string();
    }
    std::string_view::size_type at = message.find("page ");
    std::string_view digits = message.substr(at + 5);
    std::string_view::size_type n = 0;
    while (n < digits.size() && n < 10 && digits[n] >= '0' && digits[n] <= '9') ++n;
    return std::string(digits.substr(0, n));
  }

  std::vector<std::string> messages_;
  std::string damaged_page_;
  bool truncated_ = false;
};

}  // namespace

// The handle is opened without DB_THREAD, so the library does no locking of
// its own: every call on it runs under `mu` (the report is filled during
// those calls, so it is guarded by `mu` too).
class Database {
 public:
  explicit Database(std::string path) : path_(std::move(path)) {}

  // Takes the handle and routes its reports here.
  void Attach(DB* raw) {
    db_.reset(raw);
    raw->get_env(raw)->app_private = &report_;
    raw->set_errcall(raw, LibraryReport::Collect);
  }

  DB* db() const { return db_.get(); }
  const std::string& path() const { return path_; }
  std::mutex& mu() { return mu_; }
  LibraryReport& report() { return report_; }

  // Why the handle can no longer be read (the library panicked over a
  // damaged page and refuses every later call), or empty.
  const std::string& unusable() const { return unusable_; }
  void set_unusable(std::string why) { unusable_ = std::move(why); }

 private:
  std::string path_;
  LibraryReport report_;  // before the handle: the close may still report
  ReaderHandle db_;
  std::mutex mu_;
  std::string unusable_;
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

Database* Fail(const std::string& path, const std::string& reason, std::string* error) {
  if (error != nullptr) {
    *error = reason;
  } else {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), reason.c_str());
  }
  return nullptr;
}

// Walk's result when `visit` asked it to stop; no code of the library's.
constexpr int kWalkStopped = std::numeric_limits<int>::min();

// Walks the items the cursor finds from `first` (DB_SET with `*key`, or
// DB_NEXT) on with `next`, handing each to `visit` until it returns false,
// and returns the code that ended the walk (DB_NOTFOUND at the end,
// kWalkStopped). REQUIRES: db->mu() held.
template <typename Visit>
int Walk(Database* db, DBT* key, std::uint32_t first, std::uint32_t next, Visit visit) {
  if (!db->unusable().empty()) return DB_RUNRECOVERY;
  db->report().Clear();
  DB* handle = db->db();
  DBC* raw = nullptr;
  int ret = handle->cursor(handle, nullptr, &raw, 0);
  if (ret != 0) return ret;
  CursorHandle cursor(raw);
  DBT item;
  std::memset(&item, 0, sizeof item);
  // The item memory belongs to the library and is valid until the next call
  // on the cursor, so `visit` copies what it keeps.
  for (ret = cursor->get(raw, key, &item, first); ret == 0;
       ret = cursor->get(raw, key, &item, next)) {
    if (!visit(*key, item)) return kWalkStopped;
  }
  return ret;
}

// The reason a walk that ended with `ret` failed. The first failure that
// leaves the library refusing the handle is reported once, on standard error
// when `error` is null; later walks fail with the same reason and report
// nothing. REQUIRES: db->mu() held; `ret` is neither 0 nor DB_NOTFOUND.
void ReportReadFailure(Database* db, int ret, std::string* error) {
  std::string reason = db->unusable();
  bool known = !reason.empty();
  if (!known) reason = db->report().Reason(ret);
  if (ret == DB_RUNRECOVERY) db->set_unusable(reason);
  if (error != nullptr) {
    *error = reason;
  } else if (!known) {
    std::fprintf(stderr, "%s: %s\n", db->path().c_str(), reason.c_str());
  }
}

// Every page is decrypted and its checksum verified as it enters the cache.
// With the library's default cache (256 KiB) a dictionary of a few MB keeps
// evicting pages and decrypts them again on most fetches; a cache that holds
// the whole file decrypts each page once. The bound keeps a large file from
// taking much of a 32-bit host's address space. 0: keep the default.
std::uint32_t CacheBytesFor(const std::filesystem::path& path) {
  constexpr std::uintmax_t kDefault = 256 * 1024;
  constexpr std::uintmax_t kBound = 64 * 1024 * 1024;
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size <= kDefault) return 0;
  return static_cast<std::uint32_t>(size < kBound ? size : kBound);
}

}  // namespace

void FailNextOpenForTesting(int code) { g_open_fault.store(code); }

Database* OpenDictionary(const std::string& path, std::string* error) {
  // The library takes a C string; a path with a zero byte inside would open
  // some other file.
  if (path.find('\0') != std::string::npos) return Fail(path, "path holds a zero byte", error);
  // Paths are UTF-8; a plain string would be read in the ANSI code page on
  // Windows.
  const std::filesystem::path fs_path(std::u8string(path.begin(), path.end()));
  // The library's reason for a folder depends on the system: opening one is
  // refused as access denied on Windows, which it reports as "Operation not
  // permitted".
  std::error_code ec;
  if (std::filesystem::is_directory(fs_path, ec)) return Fail(path, std::strerror(EISDIR), error);
  if (PageFault fault; !PagesAreSound(path, &fault)) {
    return Fail(path, DamageReason(fault), error);
  }
  DB* raw = nullptr;
  int ret = db_create(&raw, nullptr, 0);
  if (ret != 0) {
    if (error != nullptr) return Fail(path, std::string("db_create: ") + db_strerror(ret), error);
    std::fprintf(stderr, "db_create: %s\n", db_strerror(ret));
    return nullptr;
  }
  std::unique_ptr<Database> db;
  try {
    db = std::make_unique<Database>(path);
  } catch (...) {
    ReaderCloser()(raw);
    throw;
  }
  db->Attach(raw);
  // Neither result needs a check: a wrong password or a file that is not an
  // encrypted sorted-duplicate B-tree shows up as a failed open below.
  raw->set_encrypt(raw, kPassword, DB_ENCRYPT_AES);
  raw->set_flags(raw, DB_DUPSORT);
  // A cache size the library refuses leaves its default, which works too.
  if (std::uint32_t bytes = CacheBytesFor(fs_path); bytes != 0)
    raw->set_cachesize(raw, 0, bytes, 1);
  // 0664 is passed as the library expects a mode, although a read-only open
  // creates nothing.
  ret = g_open_fault.exchange(0);
  if (ret == 0) ret = raw->open(raw, nullptr, path.c_str(), nullptr, DB_BTREE, DB_RDONLY, 0664);
  // The library's report of the failure: one line naming the file, where it
  // used to write one line per complaint.
  if (ret != 0) return Fail(path, db->report().Reason(ret), error);  // `db` closes the handle
  return db.release();
}

bool FetchAllValues(Database* db, std::string_view key, std::vector<std::string>* out,
                    std::size_t enough) {
  if (db == nullptr || out == nullptr || key.size() >= UINT32_MAX) return true;
  // The stored key carries its zero byte, so the lookup key must too; short
  // keys stay in the string's own buffer.
  std::string stored;
  stored.reserve(key.size() + 1);
  stored.append(key);
  stored.push_back('\0');
  DBT k;
  std::memset(&k, 0, sizeof k);
  k.data = stored.data();
  k.size = static_cast<std::uint32_t>(stored.size());

  std::size_t before = out->size();
  std::lock_guard<std::mutex> lock(db->mu());
  std::size_t held = 0;
  int ret =
      Walk(db, &k, DB_SET, DB_NEXT_DUP, [out, before, &held, enough](const DBT&, const DBT& item) {
        std::string_view text = ItemText(item);
        if (out->size() == before || out->back() != text) held += text.size();
        out->emplace_back(text);
        return held <= enough;
      });
  if (ret == DB_NOTFOUND || ret == kWalkStopped) return true;
  out->resize(before);
  ReportReadFailure(db, ret, nullptr);
  return false;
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
  DBT k;
  std::memset(&k, 0, sizeof k);
  int ret = Walk(db, &k, DB_NEXT, DB_NEXT, [&visit](const DBT& key, const DBT& item) {
    visit(RawBytes(key), RawBytes(item));
    return true;
  });
  if (ret == DB_NOTFOUND) return true;
  std::string reason;
  ReportReadFailure(db, ret, &reason);
  if (error != nullptr) *error = reason;
  return false;
}

}  // namespace dictionary
