// ResourceTable: a chained hash table from a narrow dictionary name to a
// pointer the table does not own. The process keeps two of them (see
// resources.h): analysers and dictionary handles, both keyed by the
// dictionary name.
//
// The bucket count is the first of a fixed list of primes not smaller than
// the requested size. Buckets are made on first use and stay allocated when
// emptied. Keys are also kept in insertion order.
//
// Thread safety: none; callers lock (resources.h holds a reader/writer lock).
#ifndef VORUREZE_SERVICE_RESOURCE_TABLE_H_
#define VORUREZE_SERVICE_RESOURCE_TABLE_H_

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// The table's hash: h = byte + 4 * h over the key's bytes taken as signed
// 8-bit values, in 32-bit two's complement; a negative h is negated at the
// end. The one key whose h stays negative (INT32_MIN) cannot be stored.
std::int32_t HashResourceKey(std::string_view key);

class ResourceTable {
 public:
  using HashFunction = std::int32_t (*)(std::string_view key);

  explicit ResourceTable(std::int32_t requested_size, HashFunction hash = HashResourceKey);
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;
  // Values are neither closed nor freed.
  ~ResourceTable() = default;

  // The bucket count for a requested size.
  static std::int32_t BucketCountFor(std::int32_t requested_size);

  // False for the empty key, an unstorable key, or a key already present
  // (which keeps its old value).
  bool Insert(std::string_view key, void* value);
  // The value under `key`, or null for an empty or absent key.
  void* Find(std::string_view key) const;
  // Removes `key` (and every equal key from the insertion-ordered list);
  // frees the value with std::free only when `free_value` is set. False when
  // absent.
  bool Erase(std::string_view key, bool free_value);

  std::int32_t bucket_count() const { return bucket_count_; }
  // Keys in insertion order.
  const std::list<std::string>& keys() const { return keys_; }
  std::size_t key_count() const { return keys_.size(); }

 private:
  struct Entry {
    std::string key;
    void* value;
  };
  struct Bucket {
    std::list<Entry> chain;
  };

  // The bucket index of `key`, or -1 when the key cannot be stored.
  std::int32_t IndexOf(std::string_view key) const;

  std::list<std::string> keys_;
  std::int32_t bucket_count_;
  HashFunction hash_;
  std::vector<std::unique_ptr<Bucket>> buckets_;
};

}  // namespace service

#endif  // VORUREZE_SERVICE_RESOURCE_TABLE_H_
