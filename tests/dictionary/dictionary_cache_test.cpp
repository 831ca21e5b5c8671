// A dictionary larger than the database library's default cache, so the open
// sizes the cache to the file: every key still finds exactly its entries,
// whichever order the pages are visited in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/dictionary_writer.h"
#include "tests/dictionary/temp_folder.h"

namespace dictionary {
namespace {

std::string Key(int i) { return "key" + std::to_string(i * 7919 % 100000); }
std::string Entry(int i, int n) {
  return "<e><hw>" + Key(i) + "</hw><tr>" + std::string(40, static_cast<char>('a' + n)) + "</tr></e>";
}

TEST(DictionaryCacheTest, FileLargerThanTheDefaultCacheFetchesEveryKey) {
  testing_support::TempFolder dir("vz_dict_cache_");
  constexpr int kKeys = 6000;
  std::vector<DictionaryEntry> entries;
  for (int i = 0; i < kKeys; ++i) {
    for (int n = 0; n < 3; ++n) entries.push_back({Key(i), Entry(i, n)});
  }
  std::string path = dir.PathOf("large.dic");
  std::string error;
  ASSERT_TRUE(WriteDictionary(path, entries, nullptr, &error)) << error;
  ASSERT_GT(std::filesystem::file_size(path), 1u << 20) << "must exceed the default cache";

  Database* db = OpenDictionary(path);
  ASSERT_NE(nullptr, db);
  // Two passes in a scattered order: the first reads every page, the second
  // finds them in the cache.
  for (int pass = 0; pass < 2; ++pass) {
    for (int j = 0; j < kKeys; ++j) {
      int i = j * 4001 % kKeys;
      std::vector<std::string> got;
      FetchAllValues(db, Key(i), &got);
      std::vector<std::string> want = {Entry(i, 0), Entry(i, 1), Entry(i, 2)};
      ASSERT_EQ(want, got) << "pass " << pass << ", key " << Key(i);
    }
  }
  std::vector<std::string> none;
  FetchAllValues(db, "key", &none);
  EXPECT_TRUE(none.empty());
  CloseDictionary(db);
}

}  // namespace
}  // namespace dictionary
