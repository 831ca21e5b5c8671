// Pages that are not their own. The database library takes a page whose
// header says it was never written (log number, page number and type all
// zero) for a hole in the file and neither checks nor decrypts it; the
// fuzzer made such a page 1, and a fetch then read 64 KB past the library's
// page buffer. A dictionary's pages all carry their own numbers, so the
// open refuses any other, before the library reads it; and its metadata
// page carries the checksum flag alone (no partitions).
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/dictionary_writer.h"
#include "tests/dictionary/page_bytes.h"
#include "tests/dictionary/temp_folder.h"

namespace dictionary {
namespace {

using testing_support::PageSizeOf;
using testing_support::ReadAll;

TEST(PageNumberTest, PagesThatAreNotTheirOwnAreRefusedAtOpen) {
  testing_support::TempFolder dir("vz_page_number_test_");
  const std::string good = dir.PathOf("good.dic"), bad = dir.PathOf("bad.dic");
  std::string error;
  ASSERT_TRUE(WriteDictionary(good, {{"a", "A"}, {"a", "B"}, {"b", "C"}}, nullptr, &error))
      << error;
  const std::string bytes = ReadAll(good);
  const std::size_t kPage = PageSizeOf(bytes);
  constexpr std::size_t kHeader = 26;  // log number, page numbers, counts, type
  ASSERT_GE(kPage, 512u);
  ASSERT_GE(bytes.size(), 2 * kPage);

  std::string hole = bytes;  // the fuzzer's case: the rest of the page is left as it was
  hole.replace(kPage, kHeader, kHeader, '\0');
  std::string moved = bytes;
  moved[kPage + 8] = 2;  // page 1 says it is page 2
  for (const std::string& damaged : {hole, moved}) {
    std::ofstream(bad, std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_EQ(nullptr, OpenDictionary(bad, &error));
    EXPECT_EQ("damaged dictionary file (page 1)", error);
  }

  // Metadata flags other than checksums alone. The fuzzer's files: the
  // flags byte at 26 changed from checksums to range partitions (the
  // library's open read partition keys from the file and copied past its
  // buffer), and to none (no page was checked, and a walk over a damaged
  // page copied past a page buffer).
  static const struct {
    std::size_t at;
    char value;
  } kMetadata[] = {{26, '\x02'}, {26, '\x05'}, {26, '\x00'}, {36, '\x02'}};
  for (const auto& c : kMetadata) {
    std::string damaged = bytes;
    damaged[c.at] = c.value;
    std::ofstream(bad, std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_EQ(nullptr, OpenDictionary(bad, &error)) << c.at;
    EXPECT_EQ("damaged dictionary file (page 0)", error) << c.at;
  }

  Database* db = OpenDictionary(good, &error);
  ASSERT_NE(nullptr, db) << error;
  std::vector<std::string> out;
  EXPECT_TRUE(FetchAllValues(db, "a", &out));
  EXPECT_EQ(std::vector<std::string>({"A", "B"}), out);
  CloseDictionary(db);
}

// Files the process holds open, where the system lists them (-1 elsewhere).
// Not on Windows: under Wine the path reaches the emulator's own
// descriptors, which it opens and closes as it likes.
long OpenFiles() {
#ifdef _WIN32
  return -1;
#endif
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc/self/fd", ec);
  if (ec) return -1;
  return std::distance(it, std::filesystem::directory_iterator());
}

// A damaged page leaves the library refusing the handle. Closing it must
// still close its file: a first repair of the leak freed the memory but not
// the file, and after a thousand damaged opens the library found no file
// handle left and waited 12 s in each open for one. The open refuses a
// damaged file before the library sees it, so the page is damaged after
// the open; a file refused at the open must leave nothing open either.
TEST(PageNumberTest, DamagedPagesLeaveNoFileOpen) {
  testing_support::TempFolder dir("vz_page_number_test_");
  const std::string good = dir.PathOf("good.dic"), path = dir.PathOf("bad.dic");
  std::string error;
  ASSERT_TRUE(WriteDictionary(good, {{"a", "A"}, {"b", "B"}}, nullptr, &error)) << error;
  const std::string bytes = ReadAll(good);
  const std::size_t page = PageSizeOf(bytes);
  ASSERT_GE(page, 512u);
  // Inside the data of page 1: its checksum fails.
  const std::size_t damage = page + testing_support::kEncryptedFrom + 36;
  long before = OpenFiles();
  if (before < 0) GTEST_SKIP() << "no list of open files";
  for (int i = 0; i < 20; ++i) {
    testing_support::WriteAll(path, bytes);
    Database* db = OpenDictionary(path, &error);
    ASSERT_NE(nullptr, db) << error;
    testing_support::FlipInFile(path, damage);
    std::vector<std::string> out;
    EXPECT_FALSE(FetchAllValues(db, "a", &out));
    CloseDictionary(db);
    EXPECT_EQ(nullptr, OpenDictionary(path, &error));
  }
  EXPECT_EQ(before, OpenFiles());
}

}  // namespace
}  // namespace dictionary
