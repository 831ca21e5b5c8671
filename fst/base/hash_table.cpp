// Tests: tests/fst/hash_table_test.cpp
#include "fst/base/hash_table.h"

#include <cstdlib>

#include "fst/base/diagnostics.h"

namespace fst {

constexpr char kMakeHashTable[] = "MAKE_HASH_TABLE";

HashTable* MAKE_HASH_TABLE(std::int32_t size, const char* name) {
  // At least one bucket is needed because every lookup reduces the hash modulo size.
  if (size < 1)
    fatal_error(FatalKind::kMisuse, "Hash table needs at least one bucket", kMakeHashTable, size);
  auto* table = static_cast<HashTable*>(std::calloc(1, sizeof(HashTable)));
  auto* buckets = static_cast<HashEntry**>(std::calloc(size, sizeof(HashEntry*)));
  // Both allocations are tried first; freeing a null pointer does nothing, so either one may be
  // the one that failed.
  if (table == nullptr || buckets == nullptr) {
    std::free(table);
    std::free(buckets);
    out_of_memory(kMakeHashTable);
  }
  try {
    // The entry heap cuts as many cells per block as there are buckets. Example: 101 buckets give
    // 101 entries per block. If INIT_HEAP throws, the record and buckets are released and the
    // exception passes on.
    table->entry_heap = INIT_HEAP(sizeof(HashEntry), static_cast<std::uint32_t>(size), name);
  } catch (...) {
    std::free(table);
    std::free(buckets);
    throw;
  }
  table->buckets = buckets;
  table->size = size;
  return table;
}

int hash_insert(HashTable* table, const void* key, std::int32_t value, HashFunction hash,
                CompareFunction compare) {
  // Walking a pointer to the link lets one store insert at the chain head or after any entry.
  // Example: for a chain with keys 3 and 7, inserting 5 passes 3, stops before 7, and links 3 to 5
  // to 7.
  HashEntry** link = &table->buckets[hash(key) % static_cast<std::uint32_t>(table->size)];
  for (; *link != nullptr; link = &(*link)->next) {
    int order = compare(key, (*link)->key);
    if (order == 0) {
      (*link)->value = value;
      return 0;
    }
    if (order < 0) break;
  }
  auto* entry = static_cast<HashEntry*>(cell_alloc(table->entry_heap));
  if (entry == nullptr) return -1;
  entry->key = key;
  entry->value = value;
  entry->next = *link;
  *link = entry;
  return 0;
}

const HashEntry* hash_find_entry(const HashTable* table, const void* key, HashFunction hash,
                                 CompareFunction compare) {
  for (const HashEntry* e = hash_chain(table, hash(key)); e != nullptr; e = e->next) {
    int order = compare(key, e->key);
    if (order == 0) return e;
    if (order < 0) break;
  }
  return nullptr;
}

int hash_find(const HashTable* table, const void* key, std::int32_t* value, HashFunction hash,
              CompareFunction compare) {
  const HashEntry* e = hash_find_entry(table, key, hash, compare);
  *value = e == nullptr ? 0 : e->value;
  return e == nullptr ? -1 : 0;
}

const HashEntry* hash_chain(const HashTable* table, std::uint32_t hash) {
  // This is the same modulo that hash_insert uses, so the chain returned holds every key with this
  // hash.
  return table->buckets[hash % static_cast<std::uint32_t>(table->size)];
}

void free_hash_table(HashTable* table) {
  if (table == nullptr) return;
  // The entries are cells of the entry heap and go with it; the keys they point to are left alone.
  free_heap(table->entry_heap);
  std::free(table->buckets);
  std::free(table);
}

}  // namespace fst
