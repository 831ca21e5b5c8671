// The encrypted bilingual dictionary: one Berkeley DB B-tree file with
// sorted duplicates, opened read-only with AES under the fixed password.
//
// A Database is made by OpenDictionary and destroyed only by
// CloseDictionary. Fetches on one Database may run from several threads at
// once: each handle serialises its own cursor work. CloseDictionary must not
// overlap a fetch on the same handle (the service guarantees that).
#ifndef VORUREZE_DICTIONARY_DICTIONARY_H_
#define VORUREZE_DICTIONARY_DICTIONARY_H_

#include <string>
#include <string_view>
#include <vector>

namespace dictionary {

class Database;

// Opens the dictionary file at `path` (the file system's encoding). On
// failure writes the library's report to standard error and returns null.
Database* OpenDictionary(const std::string& path);

// Appends every entry stored under `key` (without its zero byte; the stored
// key includes it) to `*out`, in stored order. Nothing for an absent key or
// a null database.
void FetchAllValues(Database* db, std::string_view key, std::vector<std::string>* out);

// Closes the handle; it is gone afterwards. Null does nothing.
void CloseDictionary(Database* db);

}  // namespace dictionary

#endif  // VORUREZE_DICTIONARY_DICTIONARY_H_
