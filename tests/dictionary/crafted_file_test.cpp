// Crafted dictionaries: files whose every page decrypts and carries a valid
// checksum, since the password ships with the program. Each case takes a
// dictionary built here (internal, leaf, overflow and off-page duplicate
// pages), unseals one page, changes one field, seals it again, and expects
// the open to refuse the file with one line naming a page, by the rule the
// case is about. Each class once made the database library divide by zero,
// read or copy past a buffer, loop or allocate without bound.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/dictionary_writer.h"
#include "dictionary/page_check.h"
#include "dictionary/page_seal.h"
#include "tests/dictionary/page_bytes.h"
#include "tests/dictionary/temp_folder.h"

namespace dictionary {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadAll;
using testing_support::WriteAll;

// Plain header fields (little-endian) and page types; see page_check.cpp.
constexpr std::size_t kPrev = 12, kNext = 16, kEntries = 20, kItemSpace = 22, kLevel = 24,
                      kType = 25, kIndex = 64;
constexpr unsigned char kInternal = 3, kLeaf = 5, kOverflow = 7, kDuplicateLeaf = 12;

std::uint32_t Get(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}
void Put(std::string* b, std::size_t at, int bytes, std::uint32_t v) {
  for (int i = 0; i < bytes; ++i, v >>= 8) (*b)[at + i] = static_cast<char>(v & 0xFF);
}

// One page of the file, unsealed, with its number and the file's shape.
struct Page {
  std::string bytes;
  std::uint32_t number = 0;
  std::uint32_t pages = 0;  // in the file
  std::uint32_t root = 0;   // the main tree's

  std::uint32_t Get32(std::size_t at) const { return Get(bytes, at, 4); }
  std::uint32_t Get16(std::size_t at) const { return Get(bytes, at, 2); }
  void Put32(std::size_t at, std::uint32_t v) { Put(&bytes, at, 4, v); }
  void Put16(std::size_t at, std::uint32_t v) { Put(&bytes, at, 2, v); }
  unsigned char type() const { return static_cast<unsigned char>(bytes[kType]); }
  // Where item `i` starts (the index is encrypted with the items).
  std::size_t Item(std::uint32_t i) const { return Get16(kIndex + 2 * i); }
  // The first item of `item_type`, or -1.
  long FirstItemOf(unsigned char item_type) const {
    for (std::uint32_t i = 0; i < Get16(kEntries); ++i) {
      if (static_cast<unsigned char>(bytes[Item(i) + 2]) == item_type) return i;
    }
    return -1;
  }
  // Where the first item of `item_type` starts. REQUIRES: there is one.
  std::size_t FirstItemAt(unsigned char item_type) const {
    return Item(static_cast<std::uint32_t>(FirstItemOf(item_type)));
  }
  // Where the last item of plain bytes starts.
  std::size_t LastPlainItem() const {
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < Get16(kEntries); ++i) {
      if (bytes[Item(i) + 2] == 1) at = Item(i);
    }
    return at;
  }
};

// A dictionary with every kind of page: a main tree of two levels, long
// entries and a long key on overflow pages, and a key with enough entries
// for a tree of duplicates of its own.
std::vector<DictionaryEntry> AllPageKinds() {
  std::vector<DictionaryEntry> entries;
  for (int i = 0; i < 400; ++i) entries.push_back({"w" + std::to_string(1000 + i), "plain"});
  for (int i = 0; i < 400; ++i)
    entries.push_back({"d", "duplicate entry number " + std::to_string(1000 + i)});
  entries.push_back({"long", std::string(3000, 'y')});
  entries.push_back({"longer", std::string(20000, 'z')});
  // Stored once, with three entries pointing at it.
  for (const char* entry : {"a long key", "its second entry", "its third"})
    entries.push_back({std::string(3000, 'k'), entry});
  return entries;
}

class CraftedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(WriteDictionary(good_, AllPageKinds(), nullptr, &error)) << error;
    bytes_ = ReadAll(good_);
    page_size_ = testing_support::PageSizeOf(bytes_);
    ASSERT_GE(page_size_, 512u);
    std::string meta = bytes_.substr(0, page_size_);
    Unseal(reinterpret_cast<unsigned char*>(meta.data()), page_size_);
    root_ = Get(meta, 88, 4);
  }

  std::uint32_t Pages() const { return static_cast<std::uint32_t>(bytes_.size() / page_size_); }

  Page PageAt(std::uint32_t p) const {
    Page page{bytes_.substr(p * page_size_, page_size_), p, Pages(), root_};
    Unseal(reinterpret_cast<unsigned char*>(page.bytes.data()), page_size_);
    return page;
  }

  // The first page `pick` accepts.
  bool Find(const std::function<bool(const Page&)>& pick, Page* found) const {
    for (std::uint32_t p = 0; p < Pages(); ++p) {
      *found = PageAt(p);
      if (pick(*found)) return true;
    }
    return false;
  }

  // The file with `page` in place of its page, sealed unless `seal` is off.
  std::string With(const Page& page, bool seal = true) const {
    std::string bytes = bytes_;
    std::string sealed = page.bytes;
    if (seal) Seal(reinterpret_cast<unsigned char*>(sealed.data()), page_size_);
    bytes.replace(page.number * page_size_, page_size_, sealed);
    return bytes;
  }

  testing_support::TempFolder dir_{"vz_crafted_file_test_"};
  const std::string good_ = dir_.PathOf("good.dic");
  std::string bytes_;
  std::size_t page_size_ = 0;
  std::uint32_t root_ = 0;
};

bool IsRoot(const Page& p) { return p.number == p.root; }
bool IsMeta(const Page& p) { return p.number == 0; }
bool IsLinkedLeaf(const Page& p) { return p.type() == kLeaf && p.Get32(kNext) != 0; }
bool IsDuplicateRoot(const Page& p) { return p.type() == kInternal && p.number != p.root; }
bool IsLaterDuplicateLeaf(const Page& p) {
  return p.type() == kDuplicateLeaf && p.Get32(kPrev) != 0;
}
bool IsChainHead(const Page& p) {
  return p.type() == kOverflow && p.Get32(kPrev) == 0 && p.Get32(kNext) != 0;
}
bool IsChainSecond(const Page& p) { return p.type() == kOverflow && p.Get32(kPrev) != 0; }
bool HoldsDuplicateTree(const Page& p) { return p.type() == kLeaf && p.FirstItemOf(2) >= 0; }
bool HoldsOverflowItem(const Page& p) { return p.type() == kLeaf && p.FirstItemOf(3) >= 0; }

TEST_F(CraftedFileTest, TheDictionaryHasEveryKindOfPage) {
  Page page;
  for (auto pick : {IsLinkedLeaf, IsDuplicateRoot, IsLaterDuplicateLeaf, IsChainHead, IsChainSecond,
                    HoldsDuplicateTree, HoldsOverflowItem}) {
    EXPECT_TRUE(Find(pick, &page));
  }
  EXPECT_EQ(kInternal, PageAt(root_).type());
  PageFault fault;
  EXPECT_TRUE(PagesAreSound(good_, &fault)) << fault.page << " " << fault.what;
}

// Unsealing and sealing every page gives a file the library opens and reads
// as before: the seal is the library's own, bit for bit (its SHA-1 is not
// the standard one, so this is what shows it).
TEST_F(CraftedFileTest, ResealedFileReadsTheSame) {
  std::string image = bytes_;
  auto* bytes = reinterpret_cast<unsigned char*>(image.data());
  ASSERT_TRUE(UnsealFile(bytes, image.size()));
  EXPECT_NE(bytes_.substr(page_size_ + 64, 64), image.substr(page_size_ + 64, 64));
  ASSERT_TRUE(SealFile(bytes, image.size()));
  // Ordinary pages come back byte for byte; the metadata page's bytes past
  // its last whole block before the IV are encrypted garbage either way.
  EXPECT_EQ(bytes_.substr(page_size_), image.substr(page_size_));
  const std::string resealed = dir_.PathOf("resealed.dic");
  WriteAll(resealed, image);
  auto dump = [](const std::string& path) {
    std::string error, all;
    Database* db = OpenDictionary(path, &error);
    EXPECT_NE(nullptr, db) << error;
    EXPECT_TRUE(ForEachEntry(
        db, [&all](std::string_view k, std::string_view v) { all.append(k).append(v); }, &error));
    CloseDictionary(db);
    return all;
  };
  std::string original = dump(good_);
  EXPECT_GT(original.size(), 40000u);
  EXPECT_EQ(original, dump(resealed));
}

TEST_F(CraftedFileTest, EachClassIsRefusedAtOpenWithOneLine) {
  using Pick = bool (*)(const Page&);
  static const struct {
    const char* name;
    Pick pick;
    std::function<void(Page*)> change;
    const char* what;  // the rule that refuses it
    bool seal = true;
  } kCases[] = {
      {"minimum keys 0 (the library divides by it)", IsMeta, [](Page* p) { p->Put32(76, 0); },
       "metadata"},
      {"compression flag", IsMeta, [](Page* p) { p->Put32(48, p->Get32(48) | 0x80); }, "metadata"},
      {"record numbers flag", IsMeta, [](Page* p) { p->Put32(48, p->Get32(48) | 0x04); },
       "metadata"},
      {"big-endian file", IsMeta, [](Page* p) { p->Put32(12, 0x62310500); }, "byte order"},
      // Not resealed: that would put a whole page's checksum over the
      // partition count. The check used to sum a whole page from the 512
      // bytes it had read.
      {"metadata page of another page type", IsMeta, [](Page* p) { p->bytes[kType] = kLeaf; },
       "metadata", false},
      {"a free list", IsMeta, [](Page* p) { p->Put32(28, 1); }, "metadata"},
      {"last page past the file", IsMeta, [](Page* p) { p->Put32(32, p->pages); },
       "a page is missing"},
      {"root outside the file", IsMeta, [](Page* p) { p->Put32(88, p->pages); }, "root page"},
      {"leaf whose next page is itself", IsLinkedLeaf, [](Page* p) { p->Put32(kNext, p->number); },
       "page link"},
      {"leaf whose next page is outside the file", IsLinkedLeaf,
       [](Page* p) { p->Put32(kNext, 0xFFFFFFFF); }, "page link"},
      {"leaf whose next page is not the next leaf", IsLinkedLeaf,
       [](Page* p) { p->Put32(kNext, p->root); }, "leaf link"},
      {"internal page without entries", IsRoot, [](Page* p) { p->Put16(kEntries, 0); }, "entries"},
      {"more entries than the page holds", IsLinkedLeaf, [](Page* p) { p->Put16(kEntries, 4000); },
       "entries"},
      {"page type of a record-number tree", IsLinkedLeaf, [](Page* p) { p->bytes[kType] = 6; },
       "page type"},
      {"leaf at level 2", IsLinkedLeaf, [](Page* p) { p->bytes[kLevel] = 2; }, "page level"},
      {"item length 65535", IsLinkedLeaf, [](Page* p) { p->Put16(p->LastPlainItem(), 0xFFFF); },
       "item length"},
      {"item offset 65535", IsLinkedLeaf, [](Page* p) { p->Put16(kIndex + 2, 0xFFFF); },
       "item offset"},
      {"item offset inside the item index", IsLinkedLeaf,
       [](Page* p) { p->Put16(kIndex + 2, kIndex); }, "item offset"},
      {"item offset below the item space", IsLinkedLeaf,
       [](Page* p) { p->Put16(kIndex + 2, p->Get16(kItemSpace) - 4); }, "item offset"},
      {"unknown item type", IsLinkedLeaf, [](Page* p) { p->bytes[p->LastPlainItem() + 2] = 4; },
       "item type"},
      {"deleted item", IsLinkedLeaf, [](Page* p) { p->bytes[p->LastPlainItem() + 2] |= '\x80'; },
       "item type"},
      {"child outside the file", IsRoot, [](Page* p) { p->Put32(p->Item(0) + 4, p->pages); },
       "child page"},
      {"child is its own parent", IsRoot, [](Page* p) { p->Put32(p->Item(1) + 4, p->number); },
       "page reached twice"},
      {"two children are one page", IsRoot,
       [](Page* p) { p->Put32(p->Item(1) + 4, p->Get32(p->Item(0) + 4)); }, "page reached twice"},
      {"overflow chain shorter than its item says", IsChainHead,
       [](Page* p) { p->Put16(kItemSpace, p->Get16(kItemSpace) - 1); }, "overflow length"},
      {"overflow item longer than its chain", HoldsOverflowItem,
       [](Page* p) { p->Put32(p->FirstItemAt(3) + 8, 0x7FFFFFFF); }, "overflow length"},
      {"overflow chain that loops", IsChainSecond,
       [](Page* p) { p->Put32(kNext, p->Get32(kPrev)); }, "page reached twice"},
      {"overflow page shared", IsChainHead, [](Page* p) { p->Put16(kEntries, 2); },
       "overflow page header"},
      {"duplicate tree that is the main tree's root", HoldsDuplicateTree,
       [](Page* p) { p->Put32(p->FirstItemAt(2) + 4, p->root); }, "page reached twice"},
      {"duplicate leaves that loop", IsLaterDuplicateLeaf,
       [](Page* p) { p->Put32(kNext, p->Get32(kPrev)); }, "leaf link"},
      {"duplicate root without entries", IsDuplicateRoot, [](Page* p) { p->Put16(kEntries, 0); },
       "entries"},
      {"a checksum that does not match (one bit of the sealed page)", IsLinkedLeaf,
       [](Page* p) { p->bytes[100] ^= 1; }, "checksum", false},
  };
  const std::string path = dir_.PathOf("crafted.dic");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Page page;
    ASSERT_TRUE(Find(c.pick, &page));
    // Without the seal: changed in the sealed bytes, as damage on a disk.
    if (!c.seal) page.bytes = bytes_.substr(page.number * page_size_, page_size_);
    c.change(&page);
    WriteAll(path, With(page, c.seal));
    PageFault fault;
    EXPECT_FALSE(PagesAreSound(path, &fault));
    EXPECT_STREQ(c.what, fault.what);
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, OpenDictionary(path));
    EXPECT_EQ(path + ": " + DamageReason(fault) + "\n", testing::internal::GetCapturedStderr());
  }
  // A good file opens after all of them.
  std::string error;
  Database* db = OpenDictionary(good_, &error);
  ASSERT_NE(nullptr, db) << error;
  std::vector<std::string> out;
  EXPECT_TRUE(FetchAllValues(db, "long", &out));
  EXPECT_EQ(std::vector<std::string>{std::string(3000, 'y')}, out);
  CloseDictionary(db);
}

// The files an attack on the reader made (each one field of one page
// changed and every page resealed), and damaged files with checksums that
// fail: every one refused at the open with one line.
TEST(CraftedFiles, OutsideReproducersAreRefused) {
  const fs::path hostile = fs::path(VZ_SOURCE_DIR) / ".." / "shared" / "hostile";
  if (!fs::is_directory(hostile / "crafted")) GTEST_SKIP() << hostile << "/crafted is missing";
  std::vector<fs::path> files;
  for (const fs::path& dir : {hostile, hostile / "crafted"}) {
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() == ".dic") files.push_back(e.path());
    }
  }
  EXPECT_GE(files.size(), 8u);
  for (const fs::path& file : files) {
    std::string error;
    EXPECT_EQ(nullptr, OpenDictionary(file.string(), &error)) << file;
    EXPECT_EQ(0u, error.find("damaged dictionary file (page ")) << file << ": " << error;
  }
}

// The sample dictionaries the build makes pass the gate.
TEST(CraftedFiles, SampleDictionariesPass) {
  for (const char* name : {"es.dic", "eu.dic", "fr.dic"}) {
    const std::string path = std::string(VZ_BIN_DIR) + "/" + name;
    if (!fs::exists(path)) GTEST_SKIP() << path << " is not built";
    PageFault fault;
    EXPECT_TRUE(PagesAreSound(path, &fault))
        << path << ": page " << fault.page << " " << fault.what;
  }
}

}  // namespace
}  // namespace dictionary
