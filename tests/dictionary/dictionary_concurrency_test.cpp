// Several threads fetch through one handle at once; the results must be
// exactly what one thread alone gets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/dictionary_writer.h"
#include "tests/dictionary/temp_folder.h"

namespace dictionary {
namespace {

// Four threads share one handle; key k must yield exactly "entryk.0", "entryk.1" and "entryk.2",
// and "nokeyk" must yield nothing.
TEST(DictionaryConcurrencyTest, FetchesFromFourThreadsOnOneHandle) {
  testing_support::TempFolder dir("vz_dict_conc_");
  std::string path = dir.PathOf("c.dic");

  constexpr int kKeys = 300;
  std::vector<DictionaryEntry> entries;
  for (int k = 0; k < kKeys; ++k) {
    for (int e = 0; e < 3; ++e) {
      entries.push_back(
          {"key" + std::to_string(k), "entry" + std::to_string(k) + "." + std::to_string(e)});
    }
  }
  std::string error;
  ASSERT_TRUE(WriteDictionary(path, entries, nullptr, &error)) << error;
  Database* db = OpenDictionary(path);
  ASSERT_NE(nullptr, db);

  constexpr int kThreads = 4;
  constexpr int kRounds = 5;
  // One counter per thread, written only by that thread, so no lock is needed; the counters are
  // read only after every thread has joined.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Each thread walks the keys in its own order, with misses mixed in.
        for (int i = 0; i < kKeys; ++i) {
          // 7 and 300 share no factor, so each round visits every key once; t*31+round only moves
          // the start, e.g. thread 1 in round 2 begins at key 33.
          int k = (i * 7 + t * 31 + round) % kKeys;
          std::vector<std::string> out;
          FetchAllValues(db, "key" + std::to_string(k), &out);
          std::string prefix = "entry" + std::to_string(k) + ".";
          if (out != std::vector<std::string>{prefix + "0", prefix + "1", prefix + "2"}) {
            ++mismatches[t];
          }
          // FetchAllValues appends, so the hits must be cleared first or the miss lookup would
          // count as a mismatch.
          out.clear();
          FetchAllValues(db, "nokey" + std::to_string(k), &out);
          if (!out.empty()) ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, mismatches[t]) << "thread " << t;
  // Closed only after every thread has joined, since they all read through this handle.
  CloseDictionary(db);
}

}  // namespace
}  // namespace dictionary
