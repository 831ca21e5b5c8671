/*
 * Tests how the runtime starts and stops: which heaps it makes and in what order, that a second
 * init_runtime while running changes nothing, and that release_runtime clears heaps, labels and
 * keywords so a later start begins afresh. It also checks the earliest file date and the keyword
 * strings. Tests release and restart the runtime themselves, so a heap leaked by an earlier test
 * shows up as a failure here.
 */
#include "fst/runtime.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "fst/base/heap.h"
#include "fst/format/net_header.h"
#include "fst/model/alphabet.h"
#include "fst/model/keywords.h"
#include "fst/model/labels.h"
#include "fst/model/network.h"
#include "tests/fst/test_support.h"

namespace {

// Walks the heap chain from first_heap through next_heap.
std::vector<std::string> HeapNames() {
  std::vector<std::string> names;
  for (const fst::Heap* h = fst::first_heap(); h != nullptr; h = h->next_heap) {
    names.emplace_back(h->name);
  }
  return names;
}

TEST(RuntimeTest, StartsOnceAndCanStartAgainAfterRelease) {
  fst::release_runtime();
  ASSERT_TRUE(HeapNames().empty()) << "a heap was leaked by an earlier test";
  EXPECT_FALSE(fst::runtime_initialized());
  fst::init_runtime();
  EXPECT_TRUE(fst::runtime_initialized());
  // Newest first; the table heaps are named after their tables.
  std::vector<std::string> want = {"Parse table nodes",
                                   "Parse table vectors",
                                   "Names",
                                   "Symbol names",
                                   "Arc vectors",
                                   "Arcs",
                                   "States",
                                   "Alphabets",
                                   "Networks"};
  EXPECT_EQ(want, HeapNames());
  // The extra symbol shows that a second start-up does not reset the labels either.
  fst::intern_symbol_by_name("extra");
  int labels = fst::label_count();
  fst::init_runtime();
  EXPECT_EQ(want, HeapNames()) << "a second start-up makes nothing";
  EXPECT_EQ(labels, fst::label_count());

  // After release no heap, label or keyword is left; a new start comes back with 7 labels, so
  // "extra" is gone.
  fst::release_runtime();
  EXPECT_TRUE(HeapNames().empty());
  EXPECT_EQ(0, fst::label_count());
  EXPECT_EQ(nullptr, fst::keyword("SIGMA"));
  fst::init_runtime();
  EXPECT_EQ(7, fst::label_count());
}

// In local time the date is 1 March 1990 at zero minutes and zero seconds: tm_year counts years
// from 1900 and tm_mon starts at 0. The hour is not checked.
TEST(RuntimeTest, EarliestFileDate) {
  fst::init_runtime();
  std::time_t t = fst::earliest_file_date();
  std::tm local = *std::localtime(&t);
  EXPECT_EQ(90, local.tm_year);
  EXPECT_EQ(2, local.tm_mon);
  EXPECT_EQ(1, local.tm_mday);
  EXPECT_EQ(0, local.tm_min);
  EXPECT_EQ(0, local.tm_sec);
}

TEST(RuntimeTest, Keywords) {
  fst::init_runtime();
  for (const char* name : {"AUTHORS", "VECTORIZE-N", "SAVED-SIGMA", "WORD-TO-FILEPOS-MAP", "0", "?",
                           "NIL", "LISP", "INTERLISP", "OTHER"}) {
    const fst::FatChar* k = fst::keyword(name);
    ASSERT_NE(nullptr, k) << name;
    EXPECT_EQ(0, fst::fat_strcmp(k, fst::THIN_TO_TEMP_FAT(name))) << name;
    EXPECT_EQ(k, fst::keyword(name)) << name << ": one permanent string per keyword";
    EXPECT_TRUE(fst::is_permanent_string(k)) << name;
  }
  // The KEYWORD keyword is the default package string itself, and a name outside the table gives
  // null.
  EXPECT_EQ(fst::default_package(), fst::keyword("KEYWORD"));
  EXPECT_EQ(nullptr, fst::keyword("BLOCKING-SYMBOLS"));
  // Permanence is by identity: an equal copy is not permanent.
  fst::FatChar* copy = fst::THIN_TO_FAT("SIGMA");
  EXPECT_FALSE(fst::is_permanent_string(copy));
  std::free(copy);
  const fst::Label* space = fst::label_from_id(fst::kSpaceSymbol);
  // Names of built-in labels are permanent strings too.
  EXPECT_TRUE(fst::is_permanent_string(space->name));
}

}  // namespace
