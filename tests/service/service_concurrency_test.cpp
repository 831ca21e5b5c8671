// Exchange from several threads on objects with two dictionary names while
// another object keeps opening and releasing one of those names. Run under
// ThreadSanitizer: any unsynchronised access to the shared tables or a
// handle shows up there; a handle closed under a lookup shows up anywhere.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "service/resources.h"
#include "tests/service/service_test_support.h"

namespace {

using testing_support::ConfiguredService;
using testing_support::DataFile;
using testing_support::Lookup;
using testing_support::Unique;

TEST(ServiceConcurrencyTest, ExchangeWhileAnotherObjectComesAndGoes) {
  DataFile es(Unique("conc-es"), {{"casa", "<e>casa</e>"}, {"ni\xf1o", "<e>ni\xf1o</e>"}});
  DataFile fr(Unique("conc-fr"), {{"eau", "<e>eau</e>"}});
  ASSERT_TRUE(es.ok());
  ASSERT_TRUE(fr.ok());
  IRizIreService* es_service = ConfiguredService(es.name(), "ES");
  IRizIreService* fr_service = ConfiguredService(fr.name(), "XX");
  ASSERT_NE(es_service, nullptr);
  ASSERT_NE(fr_service, nullptr);

  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      IRizIreService* s = t % 2 == 0 ? es_service : fr_service;
      const char* word = t % 2 == 0 ? "Niño" : "eau";
      std::string want = t % 2 == 0 ? "<e>niño</e><NEWLINE></NEWLINE>" : "<e>eau</e><NEWLINE></NEWLINE>";
      for (int i = 0; i < 300 && !stop.load(); ++i) {
        if (Lookup(s, word) != want) ++wrong;
      }
    });
  }
  // A third object names the Spanish dictionary again and again; its release
  // must never close the handle the Spanish lookups are using.
  std::thread churn([&] {
    for (int i = 0; i < 40; ++i) {
      IRizIreService* s = ConfiguredService(es.name(), "ES");
      if (Lookup(s, "casa") != "<e>casa</e><NEWLINE></NEWLINE>") ++wrong;
      s->Release();
    }
  });
  churn.join();
  for (auto& w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0);
  es_service->Release();
  fr_service->Release();
  EXPECT_FALSE(service::HasDictionary(es.name()));
  EXPECT_FALSE(service::HasDictionary(fr.name()));
}

}  // namespace
