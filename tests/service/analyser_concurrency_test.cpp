// Exchange from several threads on two objects with different analysers
// while a third object keeps loading and freeing an analyser of its own. Run
// under ThreadSanitizer: every load, free and lookup goes through the
// runtime lock; a freed analyser that took the states of another shows up
// as wrong results (and under AddressSanitizer as a use after free).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fst/facade.h"
#include "service/resources.h"
#include "tests/fst/lookup_support.h"
#include "tests/service/service_test_support.h"

namespace {

using testing_support::ConfiguredService;
using testing_support::DataFile;
using testing_support::Lookup;
using testing_support::Unique;

std::string AnalyserBytes(const std::vector<std::pair<std::string, std::string>>& pairs) {
  fst::fst_initialize();
  return fst_test::NetworkFileBytes({fst_test::PairsNetwork(pairs)});
}

TEST(AnalyserConcurrencyTest, LookupsWhileAnotherAnalyserComesAndGoes) {
  DataFile es_dic(Unique("aconc-es"), {{"ni\xf1o", "<e>ni\xf1o</e>"}});
  DataFile es_fst(Unique("aconc-es") + ".fst", AnalyserBytes({{"ni8os", "ni8os/ni8o+n+m+pl"}}));
  DataFile fr_dic(Unique("aconc-fr"), {{"aller", "<e>aller</e>"}});
  DataFile fr_fst(Unique("aconc-fr") + ".fst", AnalyserBytes({{"allons", "allons/aller+vblex"}}));
  DataFile third_dic(Unique("aconc-3"), {{"eau", "<e>eau</e>"}});
  DataFile third_fst(Unique("aconc-3") + ".fst", AnalyserBytes({{"eaux", "eaux/eau+n"}}));
  ASSERT_TRUE(es_dic.ok() && es_fst.ok() && fr_dic.ok() && fr_fst.ok() && third_dic.ok() &&
              third_fst.ok());
  IRizIreService* es = ConfiguredService(es_dic.name(), "ES", es_fst.name());
  IRizIreService* fr = ConfiguredService(fr_dic.name(), "XX", fr_fst.name());
  ASSERT_TRUE(service::HasAnalyser(es_dic.name()));
  ASSERT_TRUE(service::HasAnalyser(fr_dic.name()));

  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      IRizIreService* s = t % 2 == 0 ? es : fr;
      const char* word = t % 2 == 0 ? "niños" : "allons";
      std::string want =
          t % 2 == 0 ? "<e>niño</e><NEWLINE></NEWLINE>" : "<e>aller</e><NEWLINE></NEWLINE>";
      for (int i = 0; i < 200; ++i) {
        if (Lookup(s, word) != want) ++wrong;
      }
    });
  }
  std::thread churn([&] {
    for (int i = 0; i < 30; ++i) {
      IRizIreService* s = ConfiguredService(third_dic.name(), "XX", third_fst.name());
      if (Lookup(s, "eaux") != "<e>eau</e><NEWLINE></NEWLINE>") ++wrong;
      s->Release();
    }
  });
  churn.join();
  for (auto& w : workers) w.join();
  EXPECT_EQ(0, wrong.load());
  EXPECT_FALSE(service::HasAnalyser(third_dic.name()));
  es->Release();
  fr->Release();
}

}  // namespace
