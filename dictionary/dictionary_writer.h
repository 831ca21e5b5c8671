// Builds dictionary files: the same encrypted, sorted-duplicate B-tree format
// OpenDictionary reads, from (key, entry) pairs.
//
// A file is written under a temporary name in the destination folder and
// renamed over the destination only once it is complete, so a failed build
// leaves the destination as it was and no half-written file behind.
//
// Thread safety: independent calls may run at once on different paths.
#ifndef VORUREZE_DICTIONARY_DICTIONARY_WRITER_H_
#define VORUREZE_DICTIONARY_DICTIONARY_WRITER_H_

#include <cstddef>
#include <string>
#include <vector>

namespace dictionary {

// One dictionary entry: its key (a folded word) and its text, both
// Windows-1252 without their terminating zero byte, which the file stores.
struct DictionaryEntry {
  std::string key;
  std::string entry;
};

struct WriteStats {
  std::size_t keys = 0;     // distinct keys stored
  std::size_t entries = 0;  // distinct (key, entry) pairs stored
};

// Writes the pairs of `entries` to a new dictionary file at `path`, replacing
// any file already there. An exact duplicate pair is stored once; the entries
// of one key come back in byte order. Keys must be non-empty, and neither keys
// nor entries may hold a zero byte.
//
// On success returns true and fills `*stats` (if given). On failure returns
// false with a one-line reason naming the file in `*error`; nothing at
// `path` has been created or changed.
bool WriteDictionary(const std::string& path, std::vector<DictionaryEntry> entries,
                     WriteStats* stats, std::string* error);

}  // namespace dictionary

#endif  // VORUREZE_DICTIONARY_DICTIONARY_WRITER_H_
