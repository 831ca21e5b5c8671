// Failures on the way of a lookup or an open reach the host as a failure
// code, never as an answer: a damaged dictionary, an open step that fails,
// a file cut in the middle of a page, and a search that runs out of memory.
// After each, the next open or lookup works.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "fst/base/diagnostics.h"
#include "fst/base/heap.h"
#include "fst/facade.h"
#include "fst/search/lookup.h"
#include "service/resources.h"
#include "tests/dictionary/page_bytes.h"
#include "tests/fst/lookup_support.h"
#include "tests/service/service_test_support.h"

namespace {

using testing_support::ConfiguredService;
using testing_support::DataFile;
using testing_support::Lookup;
using testing_support::NewService;
using testing_support::SetString;
using testing_support::Unique;

const std::string kMarker = "<NEWLINE></NEWLINE>";

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A dictionary whose page 1 fails its checksum is refused when it is set:
// E_FAIL and one line, nothing registered, and a good dictionary works
// after it.
TEST(ServiceFailureTest, DamagedDictionaryIsRefusedWithOneReport) {
  DataFile good(Unique("fail-good"), {{"casa", "<e>casa</e>"}});
  const std::string bytes = FileBytes(service::DataFolder() + good.name());
  const std::size_t page = testing_support::PageSizeOf(bytes);
  ASSERT_LT(page, bytes.size());
  // A bit flipped inside the encrypted part of page 1.
  DataFile damaged(Unique("fail-damaged"),
                   testing_support::Flipped(bytes, page + testing_support::kEncryptedFrom + 100));
  IRizIreService* s = NewService();
  ASSERT_EQ(S_OK, s->Init(0));
  testing::internal::CaptureStderr();
  EXPECT_EQ(E_FAIL, SetString(s, u"DIC File Name", damaged.name()));
  EXPECT_EQ(service::DataFolder() + damaged.name() + ": damaged dictionary file (page 1)\n",
            testing::internal::GetCapturedStderr());
  EXPECT_FALSE(service::HasDictionary(damaged.name()));

  EXPECT_EQ(S_OK, SetString(s, u"DIC File Name", good.name()));
  SetString(s, u"FST File Name", "none.fst");
  SetString(s, u"Source Language", "ES");
  EXPECT_EQ("<e>casa</e>" + kMarker, Lookup(s, "casa"));
  s->Release();
}

// A dictionary damaged after it was opened (the file changed under the
// handle: page 1 is read at the first lookup): each Exchange fails, with one
// report for the handle, and a good dictionary works beside it and after it.
TEST(ServiceFailureTest, DictionaryDamagedWhileOpenFailsLookupsWithOneReport) {
  DataFile good(Unique("fail-good"), {{"casa", "<e>casa</e>"}});
  const std::string bytes = FileBytes(service::DataFolder() + good.name());
  const std::size_t page = testing_support::PageSizeOf(bytes);
  ASSERT_LT(page, bytes.size());
  DataFile damaged(Unique("fail-damaged"), bytes);
  IRizIreService* s = ConfiguredService(damaged.name(), "ES");
  ASSERT_TRUE(service::HasDictionary(damaged.name()));
  testing_support::FlipInFile(service::DataFolder() + damaged.name(),
                              page + testing_support::kEncryptedFrom + 100);

  testing::internal::CaptureStderr();
  HRESULT first = S_OK, second = S_OK;
  EXPECT_EQ("<failed>", Lookup(s, "casa", &first));
  EXPECT_EQ("<failed>", Lookup(s, "casa", &second));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(E_FAIL, first);
  EXPECT_EQ(E_FAIL, second);
  EXPECT_EQ(service::DataFolder() + damaged.name() + ": damaged dictionary file (page 1)\n", err);

  IRizIreService* other = ConfiguredService(good.name(), "ES");
  EXPECT_EQ("<e>casa</e>" + kMarker, Lookup(other, "casa"));
  s->Release();
  EXPECT_FALSE(service::HasDictionary(damaged.name()));
  EXPECT_EQ("<e>casa</e>" + kMarker, Lookup(other, "casa"));
  other->Release();
}

TEST(ServiceFailureTest, FailedOpensRegisterNothingAndTheNextOneWorks) {
  DataFile good(Unique("fail-open"), {{"casa", "<e>casa</e>"}});
  std::string good_bytes = FileBytes(service::DataFolder() + good.name());
  ASSERT_GT(good_bytes.size(), 100u);
  DataFile cut(Unique("fail-cut"), good_bytes.substr(0, good_bytes.size() - 100));
  IRizIreService* s = NewService();
  ASSERT_EQ(S_OK, s->Init(0));

  dictionary::FailNextOpenForTesting(ENOMEM);
  testing::internal::CaptureStderr();
  EXPECT_EQ(E_FAIL, SetString(s, u"DIC File Name", good.name()));
  EXPECT_FALSE(service::HasDictionary(good.name()));
  EXPECT_EQ(E_FAIL, SetString(s, u"DIC File Name", cut.name()));
  EXPECT_FALSE(service::HasDictionary(cut.name()));
  EXPECT_EQ(service::DataFolder() + good.name() + ": " + std::strerror(ENOMEM) + "\n" +
                service::DataFolder() + cut.name() +
                ": damaged dictionary file (cut in the middle of a page)\n",
            testing::internal::GetCapturedStderr());

  EXPECT_EQ(S_OK, SetString(s, u"DIC File Name", good.name()));
  SetString(s, u"FST File Name", "none.fst");
  SetString(s, u"Source Language", "ES");
  EXPECT_EQ("<e>casa</e>" + kMarker, Lookup(s, "casa"));
  s->Release();
}

// What the runtime does when memory runs out inside a search: std::bad_alloc
// from the allocator, the fatal error of a pool that cannot get a block, and
// any other runtime error. Thrown from the print of the step limit's
// message, which a small limit makes the search reach after it has found
// analyses.
void (*g_fault)() = nullptr;

TEST(ServiceFailureTest, FailedSearchFailsTheExchangeWithNothingPartial) {
  fst::fst_initialize();
  std::string analyser = fst_test::NetworkFileBytes({fst_test::PairsNetwork(
      {{"ab", "ab/x1+n"}, {"ab", "ab/x2+n"}, {"ab", "ab/x3+n"}, {"ab", "ab/x4+n"}})});
  DataFile dic(Unique("fail-search"), {{"ab", "<e>ab</e>"}, {"x1", "<e>x1</e>"}});
  DataFile fst_file(Unique("fail-search") + ".fst", analyser);
  IRizIreService* s = ConfiguredService(dic.name(), "XX", fst_file.name());
  ASSERT_TRUE(service::HasAnalyser(dic.name()));
  const std::string want = "<e>ab</e><e>x1</e>" + kMarker;
  ASSERT_EQ(want, Lookup(s, "ab"));

  fst::FstAnalyser* a = nullptr;
  ASSERT_EQ(0, fst::fst_load(&a, (service::DataFolder() + fst_file.name()).c_str()));
  // The smallest step limit at which the search has found an analysis when
  // it stops.
  long limit = 1;
  std::vector<std::string> found;
  {
    fst_test::OutputCapture quiet;
    for (; limit < 1000; ++limit) {
      fst::set_search_step_limit(limit);
      found.clear();
      quiet.Clear();
      if (fst::fst_lookup(a, &found, "ab") > 0 && !quiet.err().empty()) break;
    }
  }
  ASSERT_LT(limit, 1000) << "no step limit stops the search after an analysis";

  static const struct {
    void (*fault)();
    int code;
    HRESULT hr;
  } kCases[] = {
      {[] { throw std::bad_alloc(); }, fst::kFstLookupOutOfMemory, E_OUTOFMEMORY},
      // The kind decides, whatever the message says.
      {[] { throw fst::FatalError(fst::FatalKind::kMemory, "Not enough memory", "ADD_BLOCK", 0); },
       fst::kFstLookupOutOfMemory, E_OUTOFMEMORY},
      {[] { throw fst::FatalError(fst::FatalKind::kMemory, "any words", "any_routine", 0); },
       fst::kFstLookupOutOfMemory, E_OUTOFMEMORY},
      {[] { throw fst::FatalError(fst::FatalKind::kFormat, "Out of memory", "get_arc", 0); },
       fst::kFstLookupFailed, E_FAIL},
      {[] { throw fst::FatalError(fst::FatalKind::kRead, "Read failed.", "GET_ARC_BLOCK", 0); },
       fst::kFstLookupFailed, E_FAIL},
  };
  for (const auto& c : kCases) {
    g_fault = c.fault;
    fst::io_hooks().print_stream = [](std::FILE*, const char*, std::va_list) -> int {
      g_fault();
      return 0;
    };
    fst::set_search_step_limit(limit);
    std::vector<std::string> list = {"kept"};
    EXPECT_EQ(c.code, fst::fst_lookup(a, &list, "ab"));
    EXPECT_EQ(std::vector<std::string>{"kept"}, list) << "the analyses found before are dropped";
    HRESULT hr = S_OK;
    testing::internal::CaptureStderr();
    EXPECT_EQ("<failed>", Lookup(s, "ab", &hr));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.hr, hr);
    fst::reset_io_hooks();
    fst::set_search_step_limit(fst::kSearchStepLimit);
    EXPECT_EQ(want, Lookup(s, "ab")) << "the next lookup works";
  }
  fst::fst_free(a);
  s->Release();
}

// A lookup that cannot have the memory it needs (here a token buffer for a
// word longer than any before) fails the Exchange as out of memory; the
// next one works.
TEST(ServiceFailureTest, AnAllocationFailingInALookupFailsTheExchange) {
  fst::fst_initialize();
  std::string analyser = fst_test::NetworkFileBytes({fst_test::PairsNetwork({{"ab", "ab/x1+n"}})});
  DataFile dic(Unique("fail-alloc"), {{"ab", "<e>ab</e>"}, {"x1", "<e>x1</e>"}});
  DataFile fst_file(Unique("fail-alloc") + ".fst", analyser);
  IRizIreService* s = ConfiguredService(dic.name(), "XX", fst_file.name());
  const std::string want = "<e>ab</e><e>x1</e>" + kMarker;
  ASSERT_EQ(want, Lookup(s, "ab"));
  HRESULT hr = S_OK;
  testing::internal::CaptureStderr();
  fst::fail_allocation_after(1);
  EXPECT_EQ("<failed>", Lookup(s, std::string(3 << 20, 'a'), &hr));
  fst::fail_allocation_after(0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(E_OUTOFMEMORY, hr);
  EXPECT_NE(std::string::npos, err.find("Could not analyse the word: out of memory")) << err;
  EXPECT_EQ(want, Lookup(s, "ab")) << "the next lookup works";
  s->Release();
}

// An analyser whose lemma is followed by an epsilon-input cycle of tags:
// the lookup's budget ends the search, says so once, and the Exchange
// answers as it would have without the budget, since every analysis the
// cycle adds has the same lemma.
TEST(ServiceFailureTest, TheBudgetEndsACyclingSearchWithTheSameAnswer) {
  fst::fst_initialize();
  std::string analyser = fst_test::NetworkFileBytes({fst_test::BuildNetwork(6, {5},
                                                                            {{0, "a", 1},
                                                                             {1, "b", 2},
                                                                             {2, "/:%e", 3},
                                                                             {3, "x:%e", 4},
                                                                             {4, "1:%e", 5},
                                                                             {5, "+t:%e", 5}})});
  DataFile dic(Unique("budget"), {{"ab", "<e>ab</e>"}, {"x1", "<e>x1</e>"}});
  DataFile fst_file(Unique("budget") + ".fst", analyser);
  IRizIreService* s = ConfiguredService(dic.name(), "XX", fst_file.name());
  long previous = fst::fst_set_lookup_budget(2000);
  for (int round = 0; round < 2; ++round) {
    HRESULT hr = E_FAIL;
    testing::internal::CaptureStderr();
    EXPECT_EQ("<e>ab</e><e>x1</e>" + kMarker, Lookup(s, "ab", &hr));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(S_OK, hr);
    const std::string message = "*** Results exceed limit (2000 bytes). Aborting...";
    std::string::size_type at = err.find(message);
    EXPECT_NE(std::string::npos, at) << err;
    EXPECT_EQ(std::string::npos, err.find(message, at + 1)) << "said once";
    EXPECT_NE(std::string::npos, err.find("\n\tab/x1\n\tab/x1+t\n"))
        << "the analyses found before are kept";
  }
  fst::fst_set_lookup_budget(previous);
  s->Release();
}

}  // namespace
