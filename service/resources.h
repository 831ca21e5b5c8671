// The process-wide resources shared by service objects: the network table
// (analysers) and the dictionary table (database handles), both keyed by the
// narrow dictionary name, plus how many objects currently name each entry.
//
// Whatever is registered under a name is released by the last object that
// holds the name, never from under another object. Registration of a name
// already present keeps the first resource and releases the new one.
//
// Thread safety: all functions may be called from any thread. Lookups hold
// a shared lock for their whole duration (ReadGuard), so a release waits
// until no lookup can still be using the resources. The lock lets a waiting
// writer in before new lookups, so configuration is never starved by a
// steady stream of them.
#ifndef VORUREZE_SERVICE_RESOURCES_H_
#define VORUREZE_SERVICE_RESOURCES_H_

#include <mutex>
#include <shared_mutex>
#include <string>

#include "dictionary/dictionary.h"
#include "fst/facade.h"
#include "platform/writer_mutex.h"

namespace service {

// Both process tables ask for this many buckets.
constexpr int kResourceTableSize = 10009;

// Registers `db` under `name` unless the name already has a database, in
// which case `db` is closed. With `hold`, the caller becomes one more holder
// of `name` in the same step, so no release by another object can come
// between and free what was just registered. Returns whether `db` was
// registered.
bool RegisterDictionary(const std::string& name, dictionary::Database* db, bool hold);
// Registers `analyser` under `name` unless the name already has one, in which
// case `analyser` is freed; `hold` as for RegisterDictionary. Returns whether
// it was registered.
bool RegisterAnalyser(const std::string& name, fst::FstAnalyser* analyser, bool hold);
// One object stops naming `name`; the last one frees the analyser and closes
// the database registered under it and erases both entries. Returns false
// when freeing the analyser was refused (the entries then stay).
bool ReleaseName(const std::string& name);

// Held by a lookup while it reads the tables and uses what they hold.
class ReadGuard {
 public:
  ReadGuard();
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;

  fst::FstAnalyser* FindAnalyser(const std::string& name) const;
  dictionary::Database* FindDictionary(const std::string& name) const;

 private:
  std::shared_lock<platform::WriterPreferringMutex> lock_;
};

// For tests: how many objects name `name`, and whether anything is
// registered under it.
int NameHolders(const std::string& name);
bool HasDictionary(const std::string& name);
bool HasAnalyser(const std::string& name);

}  // namespace service

#endif  // VORUREZE_SERVICE_RESOURCES_H_
