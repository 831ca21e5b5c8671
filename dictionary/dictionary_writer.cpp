// Tests: tests/dictionary/dictionary_test.cpp
#include "dictionary/dictionary_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "dictionary/db_handles.h"

namespace dictionary {
namespace {

namespace fs = std::filesystem;

// The library reports some failures only through its error callback; the
// callback has no user argument, so the message goes to the writer running on
// this thread.
thread_local std::string* t_library_message = nullptr;

void CaptureLibraryMessage(const DB_ENV*, const char*, const char* message) {
  if (t_library_message != nullptr) *t_library_message = message;
}

class ScopedMessageCapture {
 public:
  explicit ScopedMessageCapture(std::string* sink) : previous_(t_library_message) {
    t_library_message = sink;
  }
  ScopedMessageCapture(const ScopedMessageCapture&) = delete;
  ScopedMessageCapture& operator=(const ScopedMessageCapture&) = delete;
  ~ScopedMessageCapture() { t_library_message = previous_; }

 private:
  std::string* previous_;
};

// Removes the temporary file unless the build got as far as renaming it.
class TempFileGuard {
 public:
  TempFileGuard() = default;
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  ~TempFileGuard() {
    if (!path_.empty()) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }
  void Set(const fs::path& path) { path_ = path; }
  void Dismiss() { path_.clear(); }

 private:
  fs::path path_;
};

bool Fail(const std::string& path, const std::string& reason, std::string* error) {
  if (error != nullptr) *error = path + ": " + reason;
  return false;
}

std::string LibraryReason(int ret, const std::string& message) {
  return message.empty() ? std::string(db_strerror(ret)) : message;
}

// A name beside `path` that no build is likely to be using; the exclusive
// create below is what actually guarantees it.
std::string TempNameFor(const std::string& path, std::mt19937_64& rng) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = path + ".tmp-";
  std::uint64_t bits = rng();
  for (int i = 0; i < 12; ++i, bits >>= 4) name += kHex[bits & 0xF];
  return name;
}

DBT MakeDbt(const std::string& bytes) {
  DBT dbt;
  std::memset(&dbt, 0, sizeof dbt);
  dbt.data = const_cast<char*>(bytes.data());
  // Includes the terminating zero byte the file stores.
  dbt.size = static_cast<std::uint32_t>(bytes.size() + 1);
  return dbt;
}

}  // namespace

bool WriteDictionary(const std::string& path, std::vector<DictionaryEntry> entries,
                     WriteStats* stats, std::string* error) {
  if (path.empty() || path.find('\0') != std::string::npos)
    return Fail(path, "bad file name", error);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DictionaryEntry& e = entries[i];
    if (e.key.empty()) {
      return Fail(path, "entry " + std::to_string(i + 1) + " has an empty key", error);
    }
    if (e.key.find('\0') != std::string::npos || e.entry.find('\0') != std::string::npos) {
      return Fail(path, "entry " + std::to_string(i + 1) + " holds a zero byte", error);
    }
    // The library counts sizes in 32 bits, the zero byte included.
    if (e.key.size() >= UINT32_MAX || e.entry.size() >= UINT32_MAX) {
      return Fail(path, "entry " + std::to_string(i + 1) + " is too long", error);
    }
  }

  // Byte order is the library's own order for keys and sorted duplicates, so
  // the tree is filled left to right; dropping exact repeats here keeps the
  // library from reporting them as errors.
  auto less = [](const DictionaryEntry& a, const DictionaryEntry& b) {
    int c = a.key.compare(b.key);
    return c != 0 ? c < 0 : a.entry < b.entry;
  };
  auto same = [](const DictionaryEntry& a, const DictionaryEntry& b) {
    return a.key == b.key && a.entry == b.entry;
  };
  std::sort(entries.begin(), entries.end(), less);
  entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());

  const fs::path target(path);
  std::error_code ec;
  if (fs::is_directory(target, ec)) return Fail(path, "is a folder", error);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (!fs::is_directory(folder, ec)) {
    return Fail(path, "folder " + folder.string() + " does not exist", error);
  }

  std::string message;
  ScopedMessageCapture capture(&message);
  TempFileGuard temp_guard;
  std::mt19937_64 rng(std::random_device{}());
  DbHandle db;
  std::string temp;
  // Random 48-bit names practically never collide; a few attempts cover the
  // odd name another build holds at the moment.
  constexpr int kNameAttempts = 10;
  for (int attempt = 1;; ++attempt) {
    DB* raw = nullptr;
    int ret = db_create(&raw, nullptr, 0);
    if (ret != 0) return Fail(path, std::string("db_create: ") + db_strerror(ret), error);
    db.reset(raw);
    db->set_errcall(raw, CaptureLibraryMessage);
    if ((ret = db->set_encrypt(raw, kPassword, DB_ENCRYPT_AES)) != 0 ||
        (ret = db->set_flags(raw, DB_DUPSORT)) != 0) {
      return Fail(path, LibraryReason(ret, message), error);
    }
    temp = TempNameFor(path, rng);
    ret = db->open(raw, nullptr, temp.c_str(), nullptr, DB_BTREE, DB_CREATE | DB_EXCL, 0664);
    // EEXIST: the name is somebody else's file, which must stay. Any other
    // failure may have left a file of ours.
    if (ret != EEXIST) temp_guard.Set(temp);
    if (ret == 0) break;
    if (ret != EEXIST || attempt == kNameAttempts)
      return Fail(path, LibraryReason(ret, message), error);
  }

  for (const DictionaryEntry& e : entries) {
    DBT key = MakeDbt(e.key);
    DBT data = MakeDbt(e.entry);
    int ret = db->put(db.get(), nullptr, &key, &data, DB_NODUPDATA);
    if (ret != 0) return Fail(path, LibraryReason(ret, message), error);
  }
  // Closing flushes the pages; only a clean close makes a complete file.
  if (int ret = CloseAndCheck(&db); ret != 0) return Fail(path, LibraryReason(ret, message), error);
  fs::rename(fs::path(temp), target, ec);
  if (ec) return Fail(path, ec.message(), error);
  temp_guard.Dismiss();

  if (stats != nullptr) {
    stats->entries = entries.size();
    stats->keys = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i == 0 || entries[i].key != entries[i - 1].key) ++stats->keys;
    }
  }
  return true;
}

}  // namespace dictionary
