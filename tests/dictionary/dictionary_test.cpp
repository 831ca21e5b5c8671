#include "dictionary/dictionary.h"

#include <db.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/db_handles.h"
#include "dictionary/dictionary_writer.h"
#include "tests/dictionary/page_bytes.h"
#include "tests/dictionary/temp_folder.h"

namespace dictionary {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class DictionaryTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return dir_.PathOf(name); }

  // Writes `entries` to `name` with the writer; fails the test otherwise.
  std::string Build(const std::string& name, std::vector<DictionaryEntry> entries,
                    WriteStats* stats = nullptr) {
    std::string path = PathOf(name);
    std::string error;
    EXPECT_TRUE(WriteDictionary(path, std::move(entries), stats, &error)) << error;
    return path;
  }

  // Writes raw (key, data) byte pairs, sizes exactly as given, with the
  // library directly: the way a foreign or damaged file would be made.
  // `password` null writes an unencrypted file.
  std::string BuildRaw(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& pairs,
                       const char* password = kPassword) {
    std::string path = PathOf(name);
    DB* raw = nullptr;
    EXPECT_EQ(0, db_create(&raw, nullptr, 0));
    DbHandle db(raw);
    if (password != nullptr) {
      EXPECT_EQ(0, db->set_encrypt(raw, password, DB_ENCRYPT_AES));
    }
    EXPECT_EQ(0, db->set_flags(raw, DB_DUPSORT));
    EXPECT_EQ(0, db->open(raw, nullptr, path.c_str(), nullptr, DB_BTREE, DB_CREATE, 0664));
    for (const auto& [k, v] : pairs) {
      DBT key;
      DBT data;
      std::memset(&key, 0, sizeof key);
      std::memset(&data, 0, sizeof data);
      key.data = const_cast<char*>(k.data());
      key.size = static_cast<u_int32_t>(k.size());
      data.data = const_cast<char*>(v.data());
      data.size = static_cast<u_int32_t>(v.size());
      EXPECT_EQ(0, db->put(raw, nullptr, &key, &data, 0));
    }
    EXPECT_EQ(0, CloseAndCheck(&db));
    return path;
  }

  static Strings Fetch(Database* db, std::string_view key) {
    Strings out;
    FetchAllValues(db, key, &out);
    return out;
  }

  testing_support::TempFolder dir_{"vz_dictionary_test_"};
};

TEST_F(DictionaryTest, FetchesEveryEntryOfOneKeyInByteOrder) {
  WriteStats stats;
  std::string path = Build("words.dic",
                           {
                               {"casa", "<c/>"},
                               {"cas", "<short/>"},
                               {"casa", "<a/>"},
                               {"casas", "<plural/>"},
                               {"casa", "<b/>"},
                               {"casa", "<a/>"},  // an exact repeat is stored once
                               {"ni\xF1o", "\xE1rbol"},
                               {"ni\xF1o", "boy"},  // 'b' (0x62) sorts before '\xE1'
                           },
                           &stats);
  EXPECT_EQ(4u, stats.keys);
  EXPECT_EQ(7u, stats.entries);

  Database* db = OpenDictionary(path);
  ASSERT_NE(nullptr, db);
  static const struct {
    const char* key;
    Strings want;
  } kCases[] = {
      {"casa", {"<a/>", "<b/>", "<c/>"}},  // nothing from cas or casas
      {"cas", {"<short/>"}},
      {"casas", {"<plural/>"}},
      {"ni\xF1o", {"boy", "\xE1rbol"}},
      {"ca", {}},
      {"casab", {}},
      {"", {}},  // looked up as the single zero byte
  };
  for (const auto& c : kCases) EXPECT_EQ(c.want, Fetch(db, c.key)) << "key '" << c.key << "'";

  Strings out = {"kept"};
  FetchAllValues(db, "cas", &out);
  EXPECT_EQ((Strings{"kept", "<short/>"}), out) << "appends to what the list holds";
  CloseDictionary(db);
}

TEST_F(DictionaryTest, LookupKeyIncludesItsZeroByteAndItemsStopAtTheirs) {
  std::string path =
      BuildRaw("raw.dic", {
                              {std::string("bare"), std::string("x\0", 2)},
                              {std::string("unended\0", 8), std::string("xyz")},
                              {std::string("inner\0", 6), std::string("ab\0cd\0", 6)},
                              {std::string("empty\0", 6), std::string()},
                          });
  Database* db = OpenDictionary(path);
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(Strings{}, Fetch(db, "bare")) << "stored without its zero byte";
  EXPECT_EQ(Strings{"xyz"}, Fetch(db, "unended")) << "an item is never read past its size";
  EXPECT_EQ(Strings{"ab"}, Fetch(db, "inner")) << "an item ends at its first zero byte";
  EXPECT_EQ(Strings{""}, Fetch(db, "empty"));
  CloseDictionary(db);
}

// A fetch stops after the entry that takes the distinct text it holds past
// `enough`: no later entry could join a result of that size. Entries whose
// text is equal (they differ after a zero byte) are adjacent and count once.
TEST_F(DictionaryTest, FetchStopsOnceNoLaterEntryCouldFit) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (char c = '1'; c <= '5'; ++c)
    pairs.push_back({std::string("k\0", 2), std::string("aaaa\0", 5) + c});
  for (const char* text : {"bbbb", "cccc", "dddd"}) pairs.push_back({std::string("k\0", 2), text});
  Database* db = OpenDictionary(BuildRaw("many.dic", pairs));
  ASSERT_NE(nullptr, db);
  static const struct {
    std::size_t enough;
    std::size_t fetched;
  } kCases[] = {{0, 1}, {4, 6}, {5, 6}, {8, 7}, {15, 8}, {16, 8}, {SIZE_MAX, 8}};
  for (const auto& c : kCases) {
    Strings out;
    EXPECT_TRUE(FetchAllValues(db, "k", &out, c.enough));
    EXPECT_EQ(c.fetched, out.size()) << c.enough;
  }
  CloseDictionary(db);
}

TEST_F(DictionaryTest, ForEachEntryWalksRawPairsInStoredOrder) {
  std::string path = Build("walk.dic", {{"b", "2"}, {"a", "1b"}, {"a", "1a"}});
  Database* db = OpenDictionary(path);
  ASSERT_NE(nullptr, db);
  std::vector<std::pair<std::string, std::string>> seen;
  std::string error;
  EXPECT_TRUE(ForEachEntry(
      db,
      [&](std::string_view k, std::string_view v) {
        seen.emplace_back(std::string(k), std::string(v));
      },
      &error))
      << error;
  using std::string_literals::operator""s;
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                {"a\0"s, "1a\0"s}, {"a\0"s, "1b\0"s}, {"b\0"s, "2\0"s}}),
            seen);
  CloseDictionary(db);
}

TEST_F(DictionaryTest, NullHandleIsHarmless) {
  Strings out;
  FetchAllValues(nullptr, "casa", &out);
  EXPECT_TRUE(out.empty());
  CloseDictionary(nullptr);
  std::string error;
  EXPECT_FALSE(ForEachEntry(
      nullptr, [](std::string_view, std::string_view) {}, &error));
}

// Each file fails at the open step. The library's report is one line naming
// the file, however many times the library complained (a file that is not a
// dictionary makes it complain once per page); with an error string the
// reason goes there instead, and nothing is printed.
TEST_F(DictionaryTest, OpenFailures) {
  std::string plain = BuildRaw("plain.dic", {{std::string("a\0", 2), std::string("b\0", 2)}},
                               /*password=*/nullptr);
  std::string other =
      BuildRaw("other.dic", {{std::string("a\0", 2), std::string("b\0", 2)}}, "another1");
  std::string text = PathOf("text.dic");
  std::ofstream(text) << "casa\t<e/>\n";
  std::string network = PathOf("page.fst");
  std::ofstream(network) << std::string(8192, '\x5a');
  static const struct {
    std::string path;
    const char* reason;
  } kCases[] = {
      {plain, ""},
      {other, ""},
      {text, "unexpected file type or format"},
      {network, ""},
      {PathOf("missing.dic"), "No such file or directory"},
      {PathOf(""), "Is a directory"},
  };
  for (const auto& c : kCases) {
    testing::internal::CaptureStderr();
    Database* db = OpenDictionary(c.path);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, db) << c.path;
    CloseDictionary(db);
    EXPECT_EQ(0u, err.find(c.path + ": ")) << c.path << " reported as: " << err;
    EXPECT_EQ(err.size() - 1, err.find('\n')) << c.path << " reported as: " << err;
    EXPECT_EQ(std::string::npos, err.find("BDB")) << c.path << " reported as: " << err;

    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, OpenDictionary(c.path, &error)) << c.path;
    EXPECT_EQ("", testing::internal::GetCapturedStderr()) << c.path;
    EXPECT_EQ(c.path + ": " + error + "\n", err) << c.path;
    EXPECT_NE(std::string::npos, error.find(c.reason)) << c.path << ": " << error;
  }
}

// Damaged files: refused at the open with one line naming the file and the
// page, and a good file opened next reads as usual.
TEST_F(DictionaryTest, DamagedFilesAreRefusedAtOpenWithOneReport) {
  std::vector<DictionaryEntry> many;
  for (int i = 0; i < 400; ++i) many.push_back({"key" + std::to_string(i), std::string(40, 'e')});
  std::string whole = Build("whole.dic", many);
  const std::string bytes = testing_support::ReadAll(whole);
  const std::size_t page = testing_support::PageSizeOf(bytes);
  ASSERT_LT(3 * page, bytes.size()) << "the cut must leave a tree behind";
  // A bit flipped inside the encrypted part of page 1, the checksum of page
  // 3 spoilt, and a file cut at a page boundary: its last page is missing.
  const std::string flipped = PathOf("flipped.dic"), checksum = PathOf("checksum.dic"),
                    cut = PathOf("cut.dic");
  testing_support::WriteAll(
      flipped, testing_support::Flipped(bytes, page + testing_support::kEncryptedFrom + 100));
  testing_support::WriteAll(
      checksum, testing_support::Flipped(bytes, 3 * page + testing_support::kChecksumOffset));
  testing_support::WriteAll(cut, bytes.substr(0, bytes.size() - page));
  static const struct {
    std::string path;
    std::string reason;
  } kCases[] = {
      {flipped, "damaged dictionary file (page 1)"},
      {checksum, "damaged dictionary file (page 3)"},
      {cut, "damaged dictionary file (a page is missing)"},
  };
  std::string good = Build("good.dic", {{"casa", "<e>casa</e>"}});
  for (const auto& c : kCases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, OpenDictionary(c.path)) << c.path;
    EXPECT_EQ(c.path + ": " + c.reason + "\n", testing::internal::GetCapturedStderr());
    std::string error;
    EXPECT_EQ(nullptr, OpenDictionary(c.path, &error)) << c.path;
    EXPECT_EQ(c.reason, error) << c.path;

    Database* next = OpenDictionary(good);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(Strings{"<e>casa</e>"}, Fetch(next, "casa")) << "after " << c.path;
    CloseDictionary(next);
  }
}

// A page damaged after the open (the file changed under the handle): the
// library finds it when it reads the page, panics, and refuses the handle.
// One line naming the file and the page, once per handle; the handle then
// fails every read quietly; nothing is left behind when it is closed (the
// panicked library used to keep its buffers); and a good file opened next
// reads as usual. Through a walk and through fetches.
TEST_F(DictionaryTest, PagesDamagedUnderAHandleFailReadsWithOneReport) {
  std::vector<DictionaryEntry> many;
  for (int i = 0; i < 400; ++i) many.push_back({"key" + std::to_string(i), std::string(40, 'e')});
  const std::string bytes = testing_support::ReadAll(Build("whole.dic", many));
  const std::size_t page = testing_support::PageSizeOf(bytes);
  ASSERT_LT(4 * page, bytes.size());
  const std::string path = PathOf("damaged.dic");
  Strings keys;
  for (const DictionaryEntry& e : many) keys.push_back(e.key);
  std::string good = Build("good.dic", {{"casa", "<e>casa</e>"}});
  for (bool walk : {true, false}) {
    testing_support::WriteAll(path, bytes);
    Database* db = OpenDictionary(path);
    ASSERT_NE(nullptr, db);
    testing_support::FlipInFile(path, 3 * page + testing_support::kEncryptedFrom + 100);
    testing::internal::CaptureStderr();
    if (walk) {
      std::string error;
      EXPECT_FALSE(ForEachEntry(
          db, [](std::string_view, std::string_view) {}, &error));
      EXPECT_EQ("damaged dictionary file (page 3)", error);
      EXPECT_EQ("", testing::internal::GetCapturedStderr());
    } else {
      // Every key until the damaged page turns up.
      Strings out = {"kept"};
      bool failed = false;
      for (const std::string& key : keys) {
        if (!FetchAllValues(db, key, &out)) {
          failed = true;
          break;
        }
        out = {"kept"};
      }
      EXPECT_FALSE(FetchAllValues(db, keys.back(), &out));
      EXPECT_EQ(path + ": damaged dictionary file (page 3)\n",
                testing::internal::GetCapturedStderr())
          << "the library's panic lines, and one report per call, are gone";
      EXPECT_TRUE(failed);
      EXPECT_EQ(Strings{"kept"}, out) << "nothing of a failed fetch is appended";
    }
    CloseDictionary(db);

    Database* next = OpenDictionary(good);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(Strings{"<e>casa</e>"}, Fetch(next, "casa"));
    CloseDictionary(next);
  }
}

// A failure of the open step itself (injected) and a file cut in the middle
// of a page: one line, no handle, and the next open works.
TEST_F(DictionaryTest, OpenStepFailuresLeaveTheNextOpenWhole) {
  std::string good = Build("good.dic", {{"casa", "<e>casa</e>"}});
  std::string cut = PathOf("cut.dic");
  fs::copy_file(good, cut);
  fs::resize_file(cut, fs::file_size(good) - 100);

  FailNextOpenForTesting(ENOMEM);
  testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, OpenDictionary(good));
  EXPECT_EQ(nullptr, OpenDictionary(cut));
  EXPECT_EQ(good + ": " + std::strerror(ENOMEM) + "\n" + cut +
                ": damaged dictionary file (cut in the middle of a page)\n",
            testing::internal::GetCapturedStderr());
  Database* db = OpenDictionary(good);
  ASSERT_NE(nullptr, db) << "the injected failure is for one open only";
  EXPECT_EQ(Strings{"<e>casa</e>"}, Fetch(db, "casa"));
  CloseDictionary(db);
}

TEST_F(DictionaryTest, WriterReplacesAnExistingFileWhole) {
  std::string path = Build("d.dic", {{"old", "1"}});
  Build("d.dic", {{"new", "2"}});
  Database* db = OpenDictionary(path);
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(Strings{}, Fetch(db, "old"));
  EXPECT_EQ(Strings{"2"}, Fetch(db, "new"));
  CloseDictionary(db);
  EXPECT_EQ(1, dir_.Count()) << "no temporary file left";
}

TEST_F(DictionaryTest, WriterFailuresLeaveNothingBehind) {
  std::string existing = Build("keep.dic", {{"keep", "1"}});
  fs::create_directories(dir_.path() / "folder.dic" / "inside");
  static const struct {
    const char* name;
    std::vector<DictionaryEntry> entries;
    const char* reason;
  } kCases[] = {
      {"keep.dic", {{"k", std::string("a\0b", 3)}}, "zero byte"},
      {"keep.dic", {{std::string("k\0", 2), "a"}}, "zero byte"},
      {"keep.dic", {{"", "a"}}, "empty key"},
      {"missing/out.dic", {{"k", "a"}}, "does not exist"},
      {"folder.dic", {{"k", "a"}}, "folder"},
  };
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_FALSE(WriteDictionary(PathOf(c.name), c.entries, nullptr, &error)) << c.name;
    EXPECT_NE(std::string::npos, error.find(c.reason)) << c.name << ": " << error;
    EXPECT_NE(std::string::npos, error.find(PathOf(c.name))) << c.name << ": " << error;
  }
  // The old file is intact and nothing else appeared.
  Database* db = OpenDictionary(existing);
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(Strings{"1"}, Fetch(db, "keep"));
  CloseDictionary(db);
  EXPECT_EQ(2, dir_.Count());
}

TEST_F(DictionaryTest, EmptyDictionaryOpensAndFindsNothing) {
  WriteStats stats;
  std::string path = Build("empty.dic", {}, &stats);
  EXPECT_EQ(0u, stats.keys);
  Database* db = OpenDictionary(path);
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(Strings{}, Fetch(db, "a"));
  CloseDictionary(db);
}

}  // namespace
}  // namespace dictionary
