// Chained hash tables over untyped keys. Each bucket's chain is kept in
// ascending order of the table's comparison function, so a search stops at
// the first entry that sorts after the key. Entries are cells of a heap named
// after the table (as many cells per block as the table has buckets).
//
// Ownership: the table owns its buckets and entry heap, never its keys.
// Tables the runtime makes at start-up live until release_runtime; others
// are freed with free_hash_table.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_BASE_HASH_TABLE_H_
#define VORUREZE_FST_BASE_HASH_TABLE_H_

#include <cstdint>

#include "fst/base/heap.h"

namespace fst {

using HashFunction = std::uint32_t (*)(const void* key);
// Negative, zero or positive as `a` sorts before, equal to or after `b`.
using CompareFunction = int (*)(const void* a, const void* b);

struct HashEntry {
  const void* key;
  std::int32_t value;
  HashEntry* next;
};

struct HashTable {
  Heap* entry_heap;
  HashEntry** buckets;
  std::int32_t size;
};

// A table of `size` (at least 1) empty buckets. "Out of memory" in
// MAKE_HASH_TABLE when the record or buckets cannot be had; the name follows
// the heap name rules of INIT_HEAP.
HashTable* MAKE_HASH_TABLE(std::int32_t size, const char* name);

// Enters `key` with `value`, or replaces the value of the entry whose key
// compares equal. Returns 0 (a failed entry allocation throws, see heap.h).
int hash_insert(HashTable* table, const void* key, std::int32_t value, HashFunction hash,
                CompareFunction compare);

// 0 and the value when an entry's key compares equal, else -1 and 0.
int hash_find(const HashTable* table, const void* key, std::int32_t* value, HashFunction hash,
              CompareFunction compare);

// The entry of an equal key, or null.
const HashEntry* hash_find_entry(const HashTable* table, const void* key, HashFunction hash,
                                 CompareFunction compare);

// The chain of the bucket `hash % size`, for walks by another equality.
const HashEntry* hash_chain(const HashTable* table, std::uint32_t hash);

// Releases the buckets, entry heap and record (not the keys). Null does nothing.
void free_hash_table(HashTable* table);

}  // namespace fst

#endif  // VORUREZE_FST_BASE_HASH_TABLE_H_
