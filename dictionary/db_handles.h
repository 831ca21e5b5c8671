// Owning holders for the Berkeley DB handles the dictionary store uses, and
// the settings every dictionary file shares. Internal to dictionary/ (and its
// tests): nothing above this folder sees <db.h>.
//
// The holders are unique_ptrs: copying is deleted, and moving or reset()
// closes whatever the holder had before taking the new handle. A holder is
// used by one thread at a time.
#ifndef VORUREZE_DICTIONARY_DB_HANDLES_H_
#define VORUREZE_DICTIONARY_DB_HANDLES_H_

#include <db.h>

#include <memory>

namespace dictionary {

// Every dictionary file is AES-encrypted under this one password; a file
// written without it, or under another, does not open.
inline constexpr char kPassword[] = "R5t8M37k";

struct DbCloser {
  // A handle from db_create is closed even when its open failed; the result
  // is of no use to anyone at that point.
  void operator()(DB* db) const { db->close(db, 0); }
};
struct CursorCloser {
  void operator()(DBC* cursor) const { cursor->close(cursor); }
};

// A handle opened read-only is closed even after the library has panicked
// (it does so on a page whose checksum does not match): a panicked handle
// refuses every call, its close included, and so would keep its buffers and
// cache for good. A read-only handle wrote nothing, so there is nothing for
// the panic to protect. Never for a handle that writes: its close flushes.
struct ReaderCloser {
  void operator()(DB* db) const {
    DB_ENV* env = db->get_env(db);
    if (env != nullptr) env->set_flags(env, DB_NOPANIC, 1);
    db->close(db, DB_NOSYNC);
  }
};

using DbHandle = std::unique_ptr<DB, DbCloser>;
using ReaderHandle = std::unique_ptr<DB, ReaderCloser>;
// A cursor must be closed before the DB handle it belongs to.
using CursorHandle = std::unique_ptr<DBC, CursorCloser>;

// Closes now and returns the library's result, which after writes tells
// whether every page reached the file. The holder is empty afterwards.
inline int CloseAndCheck(DbHandle* db) {
  DB* raw = db->release();
  return raw == nullptr ? 0 : raw->close(raw, 0);
}

}  // namespace dictionary

#endif  // VORUREZE_DICTIONARY_DB_HANDLES_H_
