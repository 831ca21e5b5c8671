#include "service/lookup_pipeline.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/codec.h"

namespace {

using service::CandidateKeys;
using service::JoinEntries;
using service::LemmaField;

TEST(LemmaFieldTest, SecondPieceAtSlashAndPlus) {
  static const struct {
    const char* analysis;
    const char* lemma;  // null: no key
  } kCases[] = {
      {"a/b+c", "b"},     {"+a/b", "b"},  {"a//b", "b"},  {"a", nullptr},
      {"/a+", nullptr},   {"", nullptr},  {"//++", nullptr},
      {"ni8os/ni8o+n+m+pl", "ni8o"},
  };
  for (const auto& c : kCases) {
    std::string lemma;
    bool found = LemmaField(c.analysis, &lemma);
    EXPECT_EQ(found, c.lemma != nullptr) << c.analysis;
    if (found && c.lemma != nullptr) {
      EXPECT_EQ(lemma, c.lemma) << c.analysis;
    }
  }
}

TEST(CandidateKeysTest, FoldedWordAndDecodedLemmasInByteOrder) {
  // "ni\xf1os" is niños in Windows-1252; the lemma ni8o decodes to niño.
  auto keys = CandidateKeys("Ni\xf1os", {"ni8os/ni8o+n+m+pl", "ni8os/ni8o+n+f+pl", "x"}, "ES");
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()),
            (std::vector<std::string>{"ni\xf1o", "ni\xf1os"}));
  // Unsigned byte order: 0xE9 (é folded away) vs plain ASCII, and a prefix first.
  auto ordered = CandidateKeys("b", {"x/ab+n", "x/a+n", "x/\xe0+n"}, "XX");
  EXPECT_EQ(std::vector<std::string>(ordered.begin(), ordered.end()),
            (std::vector<std::string>{"a", "ab", "b"}));
}

// An in-memory dictionary standing in for the database.
service::FetchFunction Fake(std::map<std::string, std::vector<std::string>> entries,
                            std::vector<std::string>* fetched = nullptr) {
  return [entries, fetched](const std::string& key, std::vector<std::string>* out) {
    if (fetched != nullptr) fetched->push_back(key);
    auto it = entries.find(key);
    if (it != entries.end()) out->insert(out->end(), it->second.begin(), it->second.end());
    return true;
  };
}

std::string Join(const std::set<std::string>& keys, const service::FetchFunction& fetch,
                 std::size_t max = 99999) {
  std::u16string result = u"stale";
  if (!JoinEntries(keys, fetch, max, &result)) return result.empty() ? "<failed>" : "<partial>";
  return platform::Utf16ToUtf8(result);
}

TEST(JoinEntriesTest, KeyOrderDeduplicationAndMarker) {
  std::vector<std::string> fetched;
  auto fetch = Fake({{"a", {"A1", "shared"}}, {"b", {"shared", "B1"}}}, &fetched);
  EXPECT_EQ(Join({"b", "a"}, fetch), "A1sharedB1<NEWLINE></NEWLINE>");
  EXPECT_EQ(fetched, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Join({"a"}, Fake({{"a", {"x", "y"}}})), "xy<NEWLINE></NEWLINE>");
  // Nothing found: empty, no marker.
  EXPECT_EQ(Join({"a", "z"}, Fake({})), "");
  // A repeat within one key is dropped too.
  EXPECT_EQ(Join({"a"}, Fake({{"a", {"x", "x"}}})), "x<NEWLINE></NEWLINE>");
  // Keys with many entries: repeats are found however many came before.
  std::vector<std::string> many_a, many_b;
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    many_a.push_back("e" + std::to_string(i) + ";");
    if (i % 3 == 0) many_b.push_back("e" + std::to_string(i) + ";");
    expected += "e" + std::to_string(i) + ";";
  }
  many_b.push_back("last");
  EXPECT_EQ(Join({"a", "b"}, Fake({{"a", many_a}, {"b", many_b}})),
            expected + "last<NEWLINE></NEWLINE>");
}

TEST(JoinEntriesTest, StopsBeforeAnEntryThatWouldNotFit) {
  // Limit 25: "12345" (5) + marker (19) = 24 fits; adding "67" would make 26.
  auto fetch = Fake({{"a", {"12345", "67", "8"}}});
  EXPECT_EQ(Join({"a"}, fetch, 25), "12345<NEWLINE></NEWLINE>");
  // Exactly at the limit still fits.
  EXPECT_EQ(Join({"a"}, Fake({{"a", {"123456"}}}), 25), "123456<NEWLINE></NEWLINE>");
  // A first entry too long for the limit leaves the result empty.
  EXPECT_EQ(Join({"a"}, Fake({{"a", {std::string(10, 'x')}}}), 25), "");
}

TEST(JoinEntriesTest, AFailedFetchFailsTheWholeResult) {
  // The first key delivered, the second could not be read: the entries found
  // so far are no answer, as the missing ones might have come first.
  auto fetch = [](const std::string& key, std::vector<std::string>* out) {
    out->push_back("x");
    return key != "b";
  };
  EXPECT_EQ(Join({"a", "b", "c"}, fetch), "<failed>");
  EXPECT_EQ(Join({"a"}, fetch), "x<NEWLINE></NEWLINE>");
}

TEST(JoinEntriesTest, EntriesWidenFromWindows1252) {
  EXPECT_EQ(Join({"c7ur"}, Fake({{"c7ur", {"c\x9cur"}}})), "c\xc5\x93ur<NEWLINE></NEWLINE>");
}

}  // namespace
