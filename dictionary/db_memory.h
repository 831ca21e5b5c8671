// Memory the database library allocates for one handle, freed with the
// handle even when the library cannot free it.
//
// A damaged page makes the library "panic": every later call on the handle
// fails, and closing it leaves its private region (the page cache, about
// 22 KB) allocated, with nothing pointing to it. A host that meets such a
// file would lose that much per open. So the library allocates through
// functions of ours (installed once per process, before the first handle is
// made): what it allocates while a call on a tracked handle runs on this
// thread belongs to that handle, and what is still held after the handle is
// closed is freed then.
//
// Internal to dictionary/ (and its tests).
//
// Thread safety: the allocation functions may run on any thread; a handle
// is used by one thread at a time (its caller's lock).
#ifndef VORUREZE_DICTIONARY_DB_MEMORY_H_
#define VORUREZE_DICTIONARY_DB_MEMORY_H_

#include <db.h>

#include <cstddef>

namespace dictionary {

class DbMemory;

// db_create(db, nullptr, 0) for a handle whose memory is tracked (the
// tracker lives in (*db)->app_private). Returns the library's code.
int CreateTrackedDb(DB** db);

// While alive, the library's allocations on this thread belong to `db`'s
// tracker (none for an untracked handle). Scopes nest.
class DbCallScope {
 public:
  explicit DbCallScope(DB* db);
  DbCallScope(const DbCallScope&) = delete;
  DbCallScope& operator=(const DbCallScope&) = delete;
  ~DbCallScope();

 private:
  DbMemory* previous_;
};

// Closes the handle (flags 0) inside its scope, then frees whatever the
// library still holds for it. Returns the library's result of the close.
int CloseTrackedDb(DB* db);

// Blocks held by the library for tracked handles, open or closed; 0 once
// every tracked handle is closed.
std::size_t TrackedDbBlocks();

}  // namespace dictionary

#endif  // VORUREZE_DICTIONARY_DB_MEMORY_H_
