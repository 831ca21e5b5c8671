// Tests: tests/dictionary/damaged_file_test.cpp, tests/dictionary/crafted_file_test.cpp
#include "dictionary/page_check.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "dictionary/page_seal.h"

namespace dictionary {
namespace {

// The page header, the same on every page (little-endian):
//   0 log number (8 bytes), 8 page number, 12 previous page, 16 next page,
//   20 entries (2), 22 offset of the item space (2), 24 level (1), 25 type (1).
// An overflow page keeps its reference count in `entries` and the bytes it
// holds in the item-space offset. Items are indexed by 2-byte offsets from
// byte 64, encrypted like the items themselves.
constexpr std::size_t kPageNumberAt = 8, kPrevAt = 12, kNextAt = 16, kEntriesAt = 20,
                      kItemSpaceAt = 22, kLevelAt = 24, kTypeAt = 25;
// The metadata page (page 0): magic, version, page size, encryption, flags
// in the plain part; minimum keys, root and the magic again (written
// encrypted, so that a wrong password shows) past byte 64.
constexpr std::size_t kMagicAt = 12, kVersionAt = 16, kPageSizeAt = 20, kEncryptionAt = 24,
                      kMetaFlagsAt = 26, kFreeListAt = 28, kLastPageAt = 32, kPartitionsAt = 36,
                      kTreeFlagsAt = 48, kMinKeysAt = 76, kRootAt = 88, kSealedMagicAt = 460;

constexpr std::uint32_t kBtreeMagic = 0x00053162;
constexpr std::uint32_t kBtreeMagicSwapped = 0x62310500;
constexpr std::uint32_t kBtreeVersion = 9;
constexpr std::uint32_t kMaxPageSize = 65536;
constexpr unsigned kChecksumFlag = 0x01;  // metadata flags: pages carry checksums
constexpr unsigned kAes = 1;
constexpr std::uint32_t kDuplicates = 0x01, kSortedDuplicates = 0x40;
// The library's default, which our writers keep; it divides by it.
constexpr std::uint32_t kMinKeys = 2;

enum PageType : unsigned char {
  kInternal = 3,
  kLeaf = 5,
  kOverflow = 7,
  kBtreeMeta = 9,
  kDuplicateLeaf = 12
};
enum ItemType : unsigned char { kKeyData = 1, kDuplicateTree = 2, kOverflowItem = 3 };
// Item headers: key/data: length (2), type (1), the bytes; internal: length
// (2), type, unused, child page (4), record count (4), the bytes; overflow
// or duplicate-tree reference: unused (2), type, unused, page (4), total
// length (4).
constexpr std::size_t kKeyDataHeader = 3, kInternalHeader = 12, kReferenceBytes = 12;
constexpr std::size_t kBlock = 16;  // the cipher's

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::uint32_t Word(const unsigned char* b) {
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
         std::uint32_t{b[3]} << 24;
}
std::uint32_t Half(const unsigned char* b) {
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8;
}

// What one page says about its place in the file.
struct PageFacts {
  unsigned char type = 0;
  unsigned char level = 0;
  std::uint32_t prev = 0, next = 0;
  std::uint32_t overflow_bytes = 0;
  // This page's references: refs[first_ref, end_ref).
  std::uint32_t first_ref = 0, end_ref = 0;
};

enum class RefKind : unsigned char { kChild, kOverflowChain, kDuplicates };
struct Ref {
  RefKind kind;
  std::uint32_t page;
  std::uint32_t length;  // an overflow chain's total
};

class Gate {
 public:
  Gate(std::FILE* f, std::uint32_t page_size, std::uint32_t pages)
      : f_(f),
        size_(page_size),
        pages_(pages),
        buffer_(page_size),
        facts_(pages),
        reached_(pages, false),
        plain_(page_size) {}

  // Pages 1 to the last, one by one from the file's current position.
  bool ReadPages() {
    for (std::uint32_t p = 1; p < pages_; ++p) {
      if (std::fread(buffer_.data(), 1, size_, f_) != size_) return Fail(p, "page unreadable");
      if (!CheckPage(p, buffer_.data())) return false;
    }
    return true;
  }

  bool CheckTree(std::uint32_t root) {
    reached_[0] = true;
    if (!CheckSubtree(root, kLeaf)) return false;
    for (std::uint32_t p = 1; p < pages_; ++p) {
      if (!reached_[p]) return Fail(p, "page not in the tree");
    }
    return true;
  }

  const PageFault& fault() const { return fault_; }
  bool Fail(std::uint32_t page, const char* what) {
    fault_ = {page, what};
    return false;
  }

 private:
  bool InFile(std::uint32_t p) const { return p >= 1 && p < pages_; }

  bool CheckPage(std::uint32_t p, unsigned char* page) {
    if (Word(page + kPageNumberAt) != p) return Fail(p, "page number");
    PageFacts& facts = facts_[p];
    facts.type = page[kTypeAt];
    facts.level = page[kLevelAt];
    facts.prev = Word(page + kPrevAt);
    facts.next = Word(page + kNextAt);
    // The library follows the links of leaves and overflow pages only. An
    // internal page's are left over from splits, and the root of a
    // duplicate tree keeps its count of duplicates where the previous page
    // would be.
    if ((facts.next != 0 && !InFile(facts.next)) || facts.next == p ||
        (facts.type != kInternal &&
         ((facts.prev != 0 && !InFile(facts.prev)) || facts.prev == p))) {
      return Fail(p, "page link");
    }
    std::uint32_t entries = Half(page + kEntriesAt), space = Half(page + kItemSpaceAt);
    switch (facts.type) {
      case kOverflow:
        if (facts.level != 0 || entries != 1 || space == 0 || space > size_ - kPlainHeaderBytes)
          return Fail(p, "overflow page header");
        facts.overflow_bytes = space;
        break;
      case kLeaf:
      case kDuplicateLeaf:
      case kInternal:
        if ((facts.type == kInternal) != (facts.level > 1) || facts.level == 0)
          return Fail(p, "page level");
        if (kPlainHeaderBytes + 2 * entries > space || space > size_) return Fail(p, "entries");
        if ((facts.type == kLeaf && entries % 2 != 0) || (facts.type == kInternal && entries == 0))
          return Fail(p, "entries");
        break;
      default:
        return Fail(p, "page type");
    }
    if (!ChecksumMatches(page, size_)) return Fail(p, "checksum");
    facts.first_ref = facts.end_ref = static_cast<std::uint32_t>(refs_.size());
    // An overflow page's bytes are never parsed, only copied by length.
    if (facts.type == kOverflow) return true;
    // Only the item index and the items' headers are read, so only the
    // blocks that hold them are decrypted (a third of a leaf's, or less).
    sealed_ = page;
    decrypted_.assign((size_ - kPlainHeaderBytes) / kBlock, false);
    // A key with several entries on a leaf is stored once: each pair's key
    // entry points at the same item. An item is checked, and its references
    // followed, once.
    seen_.assign(size_ / 4, false);
    for (std::uint32_t i = 0; i < entries; ++i) {
      if (!CheckItem(p, facts.type, space, i)) return false;
    }
    facts.end_ref = static_cast<std::uint32_t>(refs_.size());
    return true;
  }

  // Bytes [at, at + n) of the current page, decrypted.
  // REQUIRES: kPlainHeaderBytes <= at, at + n <= size_.
  const unsigned char* Plain(std::size_t at, std::size_t n) {
    for (std::size_t b = (at - kPlainHeaderBytes) / kBlock; kPlainHeaderBytes + b * kBlock < at + n;
         ++b) {
      if (decrypted_[b]) continue;
      const std::size_t from = kPlainHeaderBytes + b * kBlock;
      UnsealRange(sealed_, size_, from, from + kBlock, plain_.data());
      decrypted_[b] = true;
    }
    return plain_.data() + at;
  }

  // Item `i` of page `p` (of `page_type`), whose items start at `space`.
  bool CheckItem(std::uint32_t p, unsigned char page_type, std::uint32_t space, std::uint32_t i) {
    const std::uint32_t at = Half(Plain(kPlainHeaderBytes + 2 * i, 2));
    // Items are laid out 4-byte aligned in the item space; each holds at
    // least its length and type, internal items 12 bytes, references 12
    // bytes more (inside an internal item) or in all (on a leaf).
    const bool internal = page_type == kInternal;
    const std::size_t header = internal ? kInternalHeader : kKeyDataHeader;
    if (at < space || at % 4 != 0 || at + header > size_) return Fail(p, "item offset");
    if (seen_[at / 4]) return true;
    seen_[at / 4] = true;
    const unsigned char type = Plain(at, header)[2];
    const std::size_t need =
        type == kKeyData ? header : (internal ? kInternalHeader : 0) + kReferenceBytes;
    if (at + need > size_) return Fail(p, "item length");
    const unsigned char* item = Plain(at, need);
    const std::uint32_t length = Half(item);
    if (internal) {
      if (at + kInternalHeader + length > size_) return Fail(p, "item length");
      if (!InFile(Word(item + 4))) return Fail(p, "child page");
      refs_.push_back({RefKind::kChild, Word(item + 4), 0});
      if (type == kKeyData) return true;
      if (type != kOverflowItem || length != kReferenceBytes) return Fail(p, "item type");
      item += kInternalHeader;
    } else {
      // Keys (even entries of a leaf) are bytes or overflow; data may also
      // be a tree of duplicates, but not inside such a tree.
      const bool key = page_type == kLeaf && i % 2 == 0;
      if (type == kKeyData) {
        if (at + kKeyDataHeader + length > size_) return Fail(p, "item length");
        return true;
      }
      if (type == kDuplicateTree && !key && page_type == kLeaf) {
        if (!InFile(Word(item + 4))) return Fail(p, "duplicate tree page");
        refs_.push_back({RefKind::kDuplicates, Word(item + 4), 0});
        return true;
      }
      if (type != kOverflowItem) return Fail(p, "item type");
    }
    // An overflow reference: its chain's first page and total length.
    if (!InFile(Word(item + 4)) || Word(item + 8) == 0) return Fail(p, "overflow reference");
    refs_.push_back({RefKind::kOverflowChain, Word(item + 4), Word(item + 8)});
    return true;
  }

  // Marks `p` reached; false if it was already (a loop or a shared page).
  bool Reach(std::uint32_t p) {
    if (reached_[p]) return Fail(p, "page reached twice");
    reached_[p] = true;
    return true;
  }

  // The tree under `root`, whose leaves are of `leaf_type`: levels, types,
  // references, and the leaves' links in order.
  bool CheckSubtree(std::uint32_t root, unsigned char leaf_type) {
    const PageFacts& top = facts_[root];
    if (top.type != kInternal && (top.prev != 0 || top.next != 0))
      return Fail(root, "root page link");
    std::vector<std::uint32_t> leaves;
    if (!Descend(root, top.level, leaf_type, &leaves)) return false;
    std::uint32_t prev = 0;
    for (std::uint32_t leaf : leaves) {
      if (facts_[leaf].prev != prev) return Fail(leaf, "leaf link");
      if (prev != 0 && facts_[prev].next != leaf) return Fail(prev, "leaf link");
      prev = leaf;
    }
    if (prev != 0 && facts_[prev].next != 0) return Fail(prev, "leaf link");
    return true;
  }

  // Levels fall by one from parent to child, so the depth is at most 255.
  bool Descend(std::uint32_t p, unsigned level, unsigned char leaf_type,
               std::vector<std::uint32_t>* leaves) {
    if (!Reach(p)) return false;
    const PageFacts& facts = facts_[p];
    if (facts.level != level) return Fail(p, "page level");
    if (facts.type != kInternal && facts.type != leaf_type) return Fail(p, "page type");
    if (facts.type == leaf_type) leaves->push_back(p);
    for (std::uint32_t r = facts.first_ref; r < facts.end_ref; ++r) {
      const Ref ref = refs_[r];
      bool ok = true;
      switch (ref.kind) {
        case RefKind::kChild:
          ok = Descend(ref.page, level - 1, leaf_type, leaves);
          break;
        case RefKind::kOverflowChain:
          ok = CheckChain(p, ref.page, ref.length);
          break;
        case RefKind::kDuplicates:
          ok = CheckSubtree(ref.page, kDuplicateLeaf);
          break;
      }
      if (!ok) return false;
    }
    return true;
  }

  bool CheckChain(std::uint32_t from, std::uint32_t first, std::uint32_t length) {
    std::uint32_t prev = 0, held = 0;
    for (std::uint32_t p = first; p != 0; prev = p, p = facts_[p].next) {
      if (!Reach(p)) return false;
      const PageFacts& facts = facts_[p];
      if (facts.type != kOverflow || facts.prev != prev) return Fail(p, "overflow chain");
      if (facts.overflow_bytes > length - held) return Fail(p, "overflow length");
      held += facts.overflow_bytes;
    }
    if (held != length) return Fail(from, "overflow length");
    return true;
  }

  std::FILE* f_;
  const std::uint32_t size_, pages_;
  std::vector<unsigned char> buffer_;
  std::vector<PageFacts> facts_;
  std::vector<Ref> refs_;
  std::vector<bool> reached_;
  // The current page: as read, what is decrypted of it so far (by block),
  // and the item offsets checked (by 4 bytes).
  const unsigned char* sealed_ = nullptr;
  std::vector<unsigned char> plain_;
  std::vector<bool> decrypted_;
  std::vector<bool> seen_;
  PageFault fault_;
};

}  // namespace

std::string DamageReason(const PageFault& fault) {
  return fault.missing_pages ? "damaged dictionary file (a page is missing)"
                             : "damaged dictionary file (page " + std::to_string(fault.page) + ")";
}

bool PagesAreSound(const std::string& path, PageFault* fault) {
  auto fail = [fault](std::uint32_t page, const char* what) {
    *fault = {page, what};
    return false;
  };
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (f == nullptr) return true;
  unsigned char meta[kMetaSealedBytes];
  if (std::fread(meta, 1, sizeof meta, f.get()) != sizeof meta) return true;
  // Our writers run on little-endian machines only; the library swaps a
  // big-endian file's pages as it reads them, and wrote past a page doing
  // so on damaged ones.
  if (Word(meta + kMagicAt) == kBtreeMagicSwapped) return fail(0, "byte order");
  if (Word(meta + kMagicAt) != kBtreeMagic) return true;
  const std::uint32_t size = Word(meta + kPageSizeAt);
  if (size < kMinPageBytes || size > kMaxPageSize || (size & (size - 1)) != 0) return true;
  // Without the checksum flag the library checks no page, and takes damaged
  // ones as they are; partition flags make it read partition keys from the
  // file before any check.
  if (meta[kMetaFlagsAt] != kChecksumFlag || Word(meta + kPartitionsAt) != 0)
    return fail(0, "metadata flags");
  // Anything but B-tree metadata is sealed as an ordinary page, whole: not
  // one this buffer holds, and not one our writers make.
  if (meta[kTypeAt] != kBtreeMeta) return fail(0, "metadata");
  // An unencrypted file, or one under another password: the library says so.
  if (meta[kEncryptionAt] == 0) return true;
  if (meta[kEncryptionAt] != kAes) return fail(0, "metadata");
  if (!ChecksumMatches(meta, size)) return true;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return true;
  const long length = std::ftell(f.get());
  // A file cut inside a page: the library names that damage.
  if (length < 0 || static_cast<unsigned long>(length) % size != 0) return true;
  const auto pages = static_cast<std::uint32_t>(static_cast<unsigned long>(length) / size);
  Unseal(meta, size);
  if (Word(meta + kSealedMagicAt) != kBtreeMagic) return true;
  if (Word(meta + kPageNumberAt) != 0 || Word(meta + kVersionAt) != kBtreeVersion ||
      Word(meta + kTreeFlagsAt) != (kDuplicates | kSortedDuplicates) ||
      Word(meta + kFreeListAt) != 0 || Word(meta + kLastPageAt) < pages - 1 ||
      Word(meta + kMinKeysAt) != kMinKeys) {
    return fail(0, "metadata");
  }
  if (Word(meta + kLastPageAt) != pages - 1) {
    *fault = {0, "a page is missing", true};
    return false;
  }
  const std::uint32_t root = Word(meta + kRootAt);
  if (root == 0 || root >= pages) return fail(0, "root page");
  if (std::fseek(f.get(), static_cast<long>(size), SEEK_SET) != 0) return true;
  Gate gate(f.get(), size, pages);
  if (gate.ReadPages() && gate.CheckTree(root)) return true;
  *fault = gate.fault();
  return false;
}

}  // namespace dictionary
