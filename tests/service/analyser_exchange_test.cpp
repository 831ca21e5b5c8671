// Exchange with real analysers: the lemmas an analyser finds bring the
// entries of other keys, and several analysers live side by side.
#include <gtest/gtest.h>

#include <string>
#include <utility>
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
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The bytes of a transducer file that reads each surface and writes its
// analysis.
std::string AnalyserBytes(const Pairs& pairs) {
  fst::fst_initialize();
  return fst_test::NetworkFileBytes({fst_test::PairsNetwork(pairs)});
}

constexpr const char* kMarker = "<NEWLINE></NEWLINE>";

TEST(AnalyserExchangeTest, LemmasBringEntriesInKeyOrder) {
  // Keys and entries in Windows-1252: "ni\xf1o" is niño.
  DataFile es_dic(Unique("ana-es"), {{"ir", "<e>ir</e>"},
                                     {"ni\xf1o", "<e>ni\xf1o</e>"},
                                     {"ni\xf1o", "<e>shared</e>"},
                                     {"ni\xf1os", "<e>ni\xf1os</e>"},
                                     {"ni\xf1os", "<e>shared</e>"}});
  DataFile es_fst(Unique("ana-es") + ".fst", AnalyserBytes({{"ni8os", "ni8os/ni8o+n+m+pl"},
                                                            {"ni8os", "ni8os/ir+x"},
                                                            {"ni8os", "ni8os/ni8o+n+f+pl"}}));
  DataFile eu_dic(Unique("ana-eu"), {{"etxe", "<e>etxe</e>"}});
  DataFile eu_fst(Unique("ana-eu") + ".fst", AnalyserBytes({{"9etxea", "etxea/etxe+n+=a"}}));
  ASSERT_TRUE(es_dic.ok() && es_fst.ok() && eu_dic.ok() && eu_fst.ok());
  IRizIreService* es = ConfiguredService(es_dic.name(), "ES", es_fst.name());
  IRizIreService* eu = ConfiguredService(eu_dic.name(), "EU", eu_fst.name());
  ASSERT_TRUE(service::HasAnalyser(es_dic.name()));
  ASSERT_TRUE(service::HasAnalyser(eu_dic.name()));

  static const struct {
    const char* word;
    std::string want;
  } kEs[] = {
      // Keys in byte order (ir, niño, niños), not in the order found; an
      // entry delivered twice stands where it came first.
      {"Niños", std::string("<e>ir</e><e>niño</e><e>shared</e><e>niños</e>") + kMarker},
      // No analysis: the word's own key only.
      {"niño", std::string("<e>niño</e><e>shared</e>") + kMarker},
      {"perro", ""},
  };
  for (const auto& c : kEs) EXPECT_EQ(c.want, Lookup(es, c.word)) << c.word;
  EXPECT_EQ(std::string("<e>etxe</e>") + kMarker, Lookup(eu, "Etxea"))
      << "the Basque marker is put in front of the word";

  // Releasing one object frees its analyser and nothing of the other.
  eu->Release();
  EXPECT_FALSE(service::HasAnalyser(eu_dic.name()));
  EXPECT_EQ(kEs[0].want, Lookup(es, "Niños"));
  es->Release();
}

}  // namespace
