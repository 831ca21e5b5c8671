/*
 * Tests the chained hash table with integer keys carried in pointers. Every key goes to one chain,
 * which shows that inserts keep the chain sorted, that a repeated key replaces its value, and what
 * lookups return on hits and misses. It also checks that a table without buckets is refused.
 */
#include "fst/base/hash_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/fst/test_support.h"

namespace {

// Keys are small integers carried in the pointer; every key hashes to the
// same bucket so that one chain shows the ordering.
const void* Key(std::intptr_t k) { return reinterpret_cast<const void*>(k); }
std::intptr_t Int(const void* p) { return reinterpret_cast<std::intptr_t>(p); }
std::uint32_t SameBucket(const void*) { return 7; }
int ByValue(const void* a, const void* b) {
  return Int(a) < Int(b) ? -1 : (Int(a) > Int(b) ? 1 : 0);
}

// Walks the chain that hash_chain gives for the value 7 that SameBucket returns, collecting keys
// in chain order.
std::vector<std::intptr_t> Chain(const fst::HashTable* t) {
  std::vector<std::intptr_t> keys;
  for (const fst::HashEntry* e = fst::hash_chain(t, 7); e != nullptr; e = e->next) {
    keys.push_back(Int(e->key));
  }
  return keys;
}

TEST(HashTableTest, ChainsStayOrdered) {
  fst::HashTable* t = fst::MAKE_HASH_TABLE(3, "Ordered");
  // The keys go in as 5, 1, 3, 4 and must come back as 1, 3, 4, 5, so each insert places its entry
  // by ByValue order.
  for (std::intptr_t k : {5, 1, 3, 4}) {
    ASSERT_EQ(0,
              fst::hash_insert(t, Key(k), static_cast<std::int32_t>(10 * k), SameBucket, ByValue));
  }
  EXPECT_EQ((std::vector<std::intptr_t>{1, 3, 4, 5}), Chain(t));
  // Inserting key 3 again with 99 must overwrite the stored 30 in place, so the count of entry
  // cells in use stays the same.
  long entries = fst::heap_cells_in_use(t->entry_heap);
  EXPECT_EQ(0, fst::hash_insert(t, Key(3), 99, SameBucket, ByValue));
  EXPECT_EQ(entries, fst::heap_cells_in_use(t->entry_heap)) << "a replaced value needs no entry";

  static const struct {
    std::intptr_t key;
    int found;
    std::int32_t value;
  } kLookups[] = {{1, 0, 10}, {3, 0, 99}, {5, 0, 50}, {0, -1, 0}, {2, -1, 0}, {6, -1, 0}};
  for (const auto& c : kLookups) {
    std::int32_t value = -5;
    EXPECT_EQ(c.found, fst::hash_find(t, Key(c.key), &value, SameBucket, ByValue)) << c.key;
    EXPECT_EQ(c.value, value) << c.key;
  }
  fst::free_hash_table(t);
}

TEST(HashTableTest, BadSizeIsRefused) {
  // The last argument is the number the fatal report shows beside the function name, here the
  // bucket count 0.
  fst_test::ExpectFatal([] { fst::MAKE_HASH_TABLE(0, "Empty"); },
                        "Hash table needs at least one bucket", "MAKE_HASH_TABLE", 0);
}

}  // namespace
