// Tests: tests/service/resource_table_test.cpp
#include "service/resource_table.h"

#include <cstdlib>

namespace service {
namespace {

// BucketCountFor takes the first of these not smaller than the request, in ascending order: a
// request of 10009 gets 10009, 10010 gets 20011, and anything above 500009 is capped at 500009.
constexpr std::int32_t kBucketCounts[] = {1009,   5009,   10009,  20011,
                                          50021,  100003, 200003, 500009};

}  // namespace

// Worked example: for "ab", h is 97, then 98 + 4 * 97 = 486, which is returned as it is. A byte
// such as 0xE9 adds -23, since bytes are read as signed.
std::int32_t HashResourceKey(std::string_view key) {
  // Unsigned arithmetic gives the two's-complement wrap without overflow.
  std::uint32_t h = 0;
  for (char c : key) {
    // The int8 cast makes bytes of 0x80 and above negative whether or not char is signed, so the
    // hash does not depend on it.
    auto byte = static_cast<std::int8_t>(c);
    h = static_cast<std::uint32_t>(static_cast<std::int32_t>(byte)) + 4u * h;
  }
  auto signed_h = static_cast<std::int32_t>(h);
  // INT32_MIN has no positive counterpart in 32 bits, so it stays negative and IndexOf turns it
  // into -1.
  if (signed_h < 0 && signed_h != INT32_MIN) signed_h = -signed_h;
  return signed_h;
}

std::int32_t ResourceTable::BucketCountFor(std::int32_t requested_size) {
  for (std::int32_t count : kBucketCounts) {
    if (count >= requested_size) return count;
  }
  return kBucketCounts[std::size(kBucketCounts) - 1];
}

ResourceTable::ResourceTable(std::int32_t requested_size, HashFunction hash)
    : bucket_count_(BucketCountFor(requested_size)),
      hash_(hash),
      buckets_(static_cast<std::size_t>(bucket_count_)) {}

// A non-negative hash gives an index in [0, bucket_count_); any negative one, including one from a
// custom hash, marks the key as unstorable.
std::int32_t ResourceTable::IndexOf(std::string_view key) const {
  std::int32_t h = hash_(key);
  if (h < 0) return -1;
  return h % bucket_count_;
}

bool ResourceTable::Insert(std::string_view key, void* value) {
  if (key.empty()) return false;
  std::int32_t index = IndexOf(key);
  if (index < 0) return false;
  auto& bucket = buckets_[static_cast<std::size_t>(index)];
  // A present key holding a null value must still refuse a second insert.
  if (bucket != nullptr) {
    for (const Entry& e : bucket->chain) {
      if (e.key == key) return false;
    }
  } else {
    bucket = std::make_unique<Bucket>();
  }
  bucket->chain.push_back(Entry{std::string(key), value});
  keys_.emplace_back(key);
  return true;
}

void* ResourceTable::Find(std::string_view key) const {
  if (key.empty()) return nullptr;
  std::int32_t index = IndexOf(key);
  if (index < 0) return nullptr;
  const auto& bucket = buckets_[static_cast<std::size_t>(index)];
  if (bucket == nullptr) return nullptr;
  for (const Entry& e : bucket->chain) {
    if (e.key == key) return e.value;
  }
  return nullptr;
}

bool ResourceTable::Erase(std::string_view key, bool free_value) {
  if (key.empty()) return false;
  std::int32_t index = IndexOf(key);
  if (index < 0) return false;
  auto& bucket = buckets_[static_cast<std::size_t>(index)];
  if (bucket == nullptr) return false;
  // Insert refuses duplicates, so at most one entry matches and the search stops at it.
  for (auto it = bucket->chain.begin(); it != bucket->chain.end(); ++it) {
    if (it->key != key) continue;
    if (free_value) std::free(it->value);
    bucket->chain.erase(it);
    keys_.remove_if([key](const std::string& k) { return k == key; });
    return true;
  }
  return false;
}

}  // namespace service
