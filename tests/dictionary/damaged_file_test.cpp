// Damaged dictionary files. A page that fails its checksum makes the
// database library give up on the handle for good ("run recovery"), and
// closing such a handle used to leave its page cache allocated: about 22 KB
// lost per open. Whatever the damage, the open or the fetch fails, the
// close frees everything the library held (the LeakSanitizer build checks
// that), and the next file works.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/dictionary_writer.h"
#include "tests/dictionary/temp_folder.h"

namespace dictionary {
namespace {

using Strings = std::vector<std::string>;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Opens, walks and fetches as the service and dict-dump do; the handle is
// closed whatever happened.
void UseAndClose(const std::string& path) {
  Database* db = OpenDictionary(path);
  if (db == nullptr) return;
  Strings out;
  FetchAllValues(db, "a", &out);
  FetchAllValues(db, "b", &out);
  std::string error;
  ForEachEntry(db, [](std::string_view, std::string_view) {}, &error);
  CloseDictionary(db);
}

class DamagedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(WriteDictionary(good_, {{"a", "A"}, {"a", "B"}, {"b", "C"}}, nullptr, &error))
        << error;
    bytes_ = ReadAll(good_);
    ASSERT_EQ(0u, bytes_.size() % kPage);
  }

  // The good file still opens and answers after the damaged one.
  void ExpectGoodFileWorks() {
    Database* db = OpenDictionary(good_);
    ASSERT_NE(nullptr, db);
    Strings out;
    FetchAllValues(db, "a", &out);
    EXPECT_EQ(Strings({"A", "B"}), out);
    CloseDictionary(db);
  }

  static constexpr std::size_t kPage = 4096;
  testing_support::TempFolder dir_{"vz_damaged_dictionary_test_"};
  std::string good_ = dir_.PathOf("good.dic");
  std::string bad_ = dir_.PathOf("bad.dic");
  std::string bytes_;
};

TEST_F(DamagedFileTest, EveryDamagedPageIsRefusedWithoutLoss) {
  // Offsets inside a page: the header, a checksum byte, the data. The
  // fuzzer's case was byte 36 of page 1 (the leaf that holds the entries),
  // found only at the first fetch.
  for (std::size_t page = 0; page < bytes_.size() / kPage; ++page) {
    for (std::size_t at : {std::size_t{12}, std::size_t{36}, std::size_t{100}, kPage - 1}) {
      std::string damaged = bytes_;
      damaged[page * kPage + at] ^= 0x01;
      WriteAll(bad_, damaged);
      UseAndClose(bad_);
      ExpectGoodFileWorks();
    }
  }
}

TEST_F(DamagedFileTest, CutFilesAreRefusedWithoutLoss) {
  // A file of the metadata page alone opens (the library finds its root
  // page missing at the first fetch); one that ends inside a page does not.
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, kPage, kPage + kPage / 2}) {
    WriteAll(bad_, bytes_.substr(0, size));
    if (size % kPage != 0 || size == 0) {
      EXPECT_EQ(nullptr, OpenDictionary(bad_)) << size;
    }
    UseAndClose(bad_);
  }
  ExpectGoodFileWorks();
}

// The fuzzer's second case: page 1 with the header of a never-written page
// (the library then takes the rest of it unchecked and undecrypted, and a
// fetch read 64 KB past the page buffer). Refused at the open now, as is a
// page that carries another page's number.
TEST_F(DamagedFileTest, PagesThatAreNotTheirOwnAreRefusedAtOpen) {
  constexpr std::size_t kHeader = 26;  // log number, page numbers, counts, type
  std::string hole = bytes_;
  hole.replace(kPage, kHeader, kHeader, '\0');
  std::string moved = bytes_;
  moved[kPage + 8] = 2;  // page 1 says it is page 2
  for (const std::string& damaged : {hole, moved}) {
    WriteAll(bad_, damaged);
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, OpenDictionary(bad_));
    EXPECT_EQ(bad_ + ": damaged dictionary file (page 1)\n", testing::internal::GetCapturedStderr());
  }
  ExpectGoodFileWorks();
}

// Damaged sample files found by an earlier probe (shared outside the
// repository).
TEST_F(DamagedFileTest, DamagedSampleFiles) {
  const std::string folder = std::string(VZ_SOURCE_DIR) + "/../shared/hostile/";
  for (const char* name : {"es_page1_bitflip.dic", "eu_page_checksum.dic"}) {
    if (!std::filesystem::exists(folder + name)) GTEST_SKIP() << folder << " not present";
    UseAndClose(folder + name);
  }
  ExpectGoodFileWorks();
}

}  // namespace
}  // namespace dictionary
