// The encrypted bilingual dictionary: one Berkeley DB B-tree file with
// sorted duplicates, opened read-only with AES under the fixed password.
//
// A Database is made by OpenDictionary and destroyed only by
// CloseDictionary. Fetches on one Database may run from several threads at
// once: each handle serialises its own cursor work. CloseDictionary must not
// overlap a fetch on the same handle (the service guarantees that).
#ifndef VORUREZE_DICTIONARY_DICTIONARY_H_
#define VORUREZE_DICTIONARY_DICTIONARY_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dictionary {

class Database;

// Opens the dictionary file at `path` (the file system's encoding). On
// failure returns null and reports why in one line: the reason goes into
// `*error` (without the path) when `error` is given, else "PATH: REASON" goes
// to standard error. The reason is "damaged dictionary file" (with the page
// when the library names one) for a file whose pages cannot be trusted, else
// the library's own report, condensed: each distinct message once, in the
// order the library gave them, joined by "; ".
Database* OpenDictionary(const std::string& path, std::string* error = nullptr);

// Appends every entry stored under `key` (without its zero byte; the stored
// key includes it) to `*out`, in stored order. Nothing for an absent key or
// a null database. Stops early, after the entry that brings the distinct
// entries appended past `enough` bytes: a caller that joins distinct
// entries into a text of at most `enough` bytes has no room for any later
// one (equal entries are adjacent in stored order). False, with nothing appended, when the entries
// cannot be read (a damaged page, say): some of them might be missing. The reason goes to standard
// error as "PATH: REASON" (OpenDictionary's reasons); a damaged page makes the library refuse the
// handle from then on, and later fetches fail without a report of their own.
bool FetchAllValues(Database* db, std::string_view key, std::vector<std::string>* out,
                    std::size_t enough = SIZE_MAX);

// For tests: the next OpenDictionary fails at the open step as though the
// library had returned `code` (a library or system error code); 0 disarms.
void FailNextOpenForTesting(int code);

// Closes the handle; it is gone afterwards. Null does nothing.
void CloseDictionary(Database* db);

// Walks every stored (key, data item) pair in stored order, keys and items as
// raw bytes, each with whatever terminating zero byte it was stored with.
// Holds the handle's lock throughout: `visit` must not use `db`. Returns
// false, with the reason in `*error` (as for OpenDictionary), when the walk
// stops on an error before the end; pairs visited so far stay visited.
bool ForEachEntry(Database* db,
                  const std::function<void(std::string_view key, std::string_view item)>& visit,
                  std::string* error);

}  // namespace dictionary

#endif  // VORUREZE_DICTIONARY_DICTIONARY_H_
