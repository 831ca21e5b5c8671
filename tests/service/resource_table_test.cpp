/*
 * Checks the table that maps string keys to pointers: how a requested size becomes a bucket count,
 * how a key hashes, and how insert, find and erase handle duplicates, the empty key, collisions
 * and a key whose hash stays negative. The hash function can be passed in, which forces
 * collisions.
 */
#include "service/resource_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using service::HashResourceKey;
using service::ResourceTable;

// From these cases, any request up to 1009, including zero and negative ones, gets 1009. Past that
// the count rises in steps: 1010 gives 5009 and 10010 gives 20011. Requests above 500009 stay at
// 500009.
TEST(ResourceTableTest, BucketCounts) {
  static const struct {
    std::int32_t requested, buckets;
  } kCases[] = {{0, 1009},       {1009, 1009},     {1010, 5009},     {10009, 10009},
                {10010, 20011},  {500009, 500009}, {600000, 500009}, {-5, 1009}};
  for (const auto& c : kCases) {
    EXPECT_EQ(ResourceTable::BucketCountFor(c.requested), c.buckets) << c.requested;
  }
}

// Each byte is read as a signed char and added after the running sum is multiplied by 4, so "ab"
// is 97*4 + 98 = 486. A negative total is negated, so "\xff" (-1) gives 1.
TEST(ResourceTableTest, HashTakesBytesAsSigned) {
  static const struct {
    std::string key;
    std::int32_t h;
  } kCases[] = {
      {"", 0},
      {"a", 97},
      {"ab", 98 + 4 * 97},
      {"\xff", 1},             // -1, negated at the end
      {"\x80", 128},           // -128
      {"a\xff", -1 + 4 * 97},  // 387
  };
  for (const auto& c : kCases) EXPECT_EQ(HashResourceKey(c.key), c.h) << c.key;
}

// Gives every key the same hash, so all keys share one bucket.
std::int32_t AlwaysSeven(std::string_view) { return 7; }

TEST(ResourceTableTest, InsertFindErase) {
  ResourceTable table(10009);
  int a = 1, b = 2;
  EXPECT_TRUE(table.Insert("es.dic", &a));
  EXPECT_FALSE(table.Insert("es.dic", &b));  // second insert refused
  EXPECT_EQ(table.Find("es.dic"), &a);       // first value kept
  EXPECT_FALSE(table.Insert("", &a));        // empty key never stored
  EXPECT_EQ(table.Find(""), nullptr);
  EXPECT_EQ(table.Find("eu.dic"), nullptr);

  EXPECT_FALSE(table.Erase("eu.dic", false));
  EXPECT_EQ(table.key_count(), 1u);
  EXPECT_TRUE(table.Erase("es.dic", false));
  EXPECT_EQ(table.Find("es.dic"), nullptr);
  EXPECT_EQ(table.key_count(), 0u);
  EXPECT_FALSE(table.Erase("es.dic", false));
  // An emptied bucket is reused.
  EXPECT_TRUE(table.Insert("es.dic", &b));
  EXPECT_EQ(table.Find("es.dic"), &b);
}

TEST(ResourceTableTest, CollidingKeysAndInsertionOrder) {
  // With one bucket and one hash, all three keys land in the same chain. keys() follows insertion
  // order, and erasing the middle key leaves the other two findable and in order.
  ResourceTable table(1, AlwaysSeven);
  int values[3];
  const char* keys[] = {"c", "a", "b"};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(table.Insert(keys[i], &values[i]));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table.Find(keys[i]), &values[i]) << keys[i];
  EXPECT_EQ(std::vector<std::string>(table.keys().begin(), table.keys().end()),
            (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_TRUE(table.Erase("a", false));
  EXPECT_EQ(table.Find("c"), &values[0]);
  EXPECT_EQ(table.Find("b"), &values[2]);
  EXPECT_EQ(std::vector<std::string>(table.keys().begin(), table.keys().end()),
            (std::vector<std::string>{"c", "b"}));
}

TEST(ResourceTableTest, KeyWhoseHashStaysNegativeIsRefused) {
  // 1*4^15 + 4*4^14 = 2^31, and each following pair (1, -4) adds
  // 4^k - 4*4^(k-1) = 0: the hash is INT32_MIN, which negation cannot fix.
  std::string key = "\x01\x04";
  for (int i = 0; i < 7; ++i) key += "\x01\xfc";
  ASSERT_EQ(HashResourceKey(key), INT32_MIN);
  ResourceTable table(10009);
  int v;
  EXPECT_FALSE(table.Insert(key, &v));
  EXPECT_EQ(table.Find(key), nullptr);
  EXPECT_FALSE(table.Erase(key, false));
  EXPECT_EQ(table.key_count(), 0u);
}

// A stored null pointer still marks the key as taken.
TEST(ResourceTableTest, NullValueStillCountsAsPresent) {
  ResourceTable table(1);
  int v;
  EXPECT_TRUE(table.Insert("k", nullptr));
  EXPECT_FALSE(table.Insert("k", &v));
}

}  // namespace
