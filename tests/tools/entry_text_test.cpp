/*
 * Tests tools::ReadableEntries, which turns a lookup result into lines. Each well-formed <e> entry
 * becomes "headword (pos): translation, translation", with &amp;, &lt;, &gt;, &quot; and &apos;
 * decoded. A final <NEWLINE></NEWLINE> is dropped, and any other text stays as it is, on a line of
 * its own.
 */
#include "tools/entry_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(ReadableEntriesTest, EntriesBecomeOneLineEach) {
  static const struct {
    const char* result;
    Lines want;
  } kCases[] = {
      {"", {}},
      {"<e><hw>niño</hw><pos>n</pos><tr>boy</tr><tr>girl</tr></e><NEWLINE></NEWLINE>",
       {"niño (n): boy, girl"}},
      {"<e><hw>amigo</hw><pos>adj</pos><tr>fellow</tr></e>"
       "<e><hw>amigo</hw><pos>n</pos><tr>friend</tr></e><NEWLINE></NEWLINE>",
       {"amigo (adj): fellow", "amigo (n): friend"}},
      {"<e><hw>AT&amp;T</hw><pos>n</pos><tr>&lt;AT&amp;T&gt; &quot;x&quot; &apos;</tr></e>",
       {"AT&T (n): <AT&T> \"x\" '"}},
      {"<e><hw>casa</hw><tr>house</tr></e>", {"casa: house"}},     // no part of speech
      {"<e><hw>casa</hw><pos>n</pos></e>", {"casa (n)"}},          // no translation
      {"<e><hw>a&amp</hw></e>", {"a&amp"}},                        // unfinished reference
  };
  // An empty result gives no lines. "a&amp" lacks its ';', so it stays as written rather than
  // becoming "a&".
  for (const auto& c : kCases) EXPECT_EQ(c.want, tools::ReadableEntries(c.result)) << c.result;
}

// Text of another shape is kept whole, on its own line, and the entries
// around it still read well.
TEST(ReadableEntriesTest, OtherTextIsKeptAsItStands) {
  // The last case shows that only the final <NEWLINE></NEWLINE> is dropped: of two, one is kept as
  // a line of text.
  static const struct {
    const char* result;
    Lines want;
  } kCases[] = {
      {"<e>niño 1</e><e>niño 2</e><NEWLINE></NEWLINE>", {"<e>niño 1</e>", "<e>niño 2</e>"}},
      {"plain<e><hw>a</hw></e>", {"plain", "a"}},
      {"<e><hw>a</hw><b>x</b></e><e><hw>c</hw></e>", {"<e><hw>a</hw><b>x</b></e>", "c"}},
      {"<e><hw>a</hw>", {"<e><hw>a</hw>"}},                  // never closed
      {"<e><hw>a<i>b</i></hw></e>", {"<e><hw>a<i>b</i></hw></e>"}},  // markup inside
      {"<NEWLINE></NEWLINE><NEWLINE></NEWLINE>", {"<NEWLINE></NEWLINE>"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.want, tools::ReadableEntries(c.result)) << c.result;
}

}  // namespace
