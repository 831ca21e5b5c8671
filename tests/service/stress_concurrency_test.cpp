// The service under load from eight threads: Exchange on objects of the three
// sample dictionaries (each with its analyser) while other objects of the
// same names are configured and released. Every result must equal the one
// the same word gives when one thread is alone; under ThreadSanitizer any
// unguarded access to the tables, a handle or the runtime is reported.
//
// Bounded: a fixed number of iterations per thread, a few seconds under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/codec.h"
#include "service/resources.h"
#include "tests/service/service_test_support.h"
#include "text/language_rules.h"

namespace {

using testing_support::ConfiguredService;
using testing_support::DataFile;
using testing_support::Lookup;
using testing_support::Unique;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One sample language: its dictionary and analyser copied into the data
// folder under names of their own, and host words that reach both: the
// dictionary's headwords and the surface forms of some analyses.
struct Language {
  Language(const std::string& lang, const std::string& code)
      : code(code),
        dic(Unique("stress-" + lang), FileBytes(std::string(VZ_BIN_DIR) + "/" + lang + ".dic")),
        fst(Unique("stress-" + lang) + ".fst",
            FileBytes(std::string(VZ_BIN_DIR) + "/" + lang + ".fst")) {
    std::ifstream tsv(std::string(VZ_SOURCE_DIR) + "/data/" + lang + ".tsv");
    std::string line;
    while (std::getline(tsv, line)) words.push_back(line.substr(0, line.find('\t')));
    std::ifstream pairs(std::string(VZ_SOURCE_DIR) + "/data/" + lang + ".pairs");
    for (int n = 0; std::getline(pairs, line); ++n) {
      std::string::size_type tab = line.find('\t');
      if (n % 40 != 0 || tab == std::string::npos) continue;
      std::string surface = line.substr(tab + 1, line.find('/', tab) - tab - 1);
      std::string cp1252 = text::DecodeFromAnalysis(surface, code);
      words.push_back(platform::Utf16ToUtf8(platform::Cp1252ToUtf16(cp1252)));
    }
  }

  std::string code;
  DataFile dic, fst;
  std::vector<std::string> words;
  std::vector<std::string> want;  // the result of each word, one thread alone
};

TEST(StressConcurrencyTest, EightThreadsExchangeWhileObjectsComeAndGo) {
  Language langs[] = {{"es", "ES"}, {"eu", "EU"}, {"fr", "FR"}};
  std::vector<IRizIreService*> held;
  testing::internal::CaptureStderr();  // every analysis is written there
  for (Language& l : langs) {
    ASSERT_TRUE(l.dic.ok() && l.fst.ok()) << l.code << ": build the sample data first";
    IRizIreService* s = ConfiguredService(l.dic.name(), l.code, l.fst.name());
    ASSERT_TRUE(service::HasAnalyser(l.dic.name())) << l.code;
    for (const std::string& w : l.words) l.want.push_back(Lookup(s, w));
    held.push_back(s);
  }
  int found = 0;
  for (const Language& l : langs) {
    for (const std::string& r : l.want) found += r.empty() ? 0 : 1;
  }
  ASSERT_GT(found, 100) << "the words must reach the dictionaries";

  constexpr int kThreads = 8;
  constexpr int kIterations = 150;
  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kIterations; ++i) {
        const Language& l = langs[(t + i) % 3];
        std::size_t w = static_cast<std::size_t>(t * 31 + i * 7) % l.words.size();
        // Every fifteenth step a fresh object of the same name: its load,
        // registration (refused: the name is held) and release run beside
        // the lookups of the others.
        bool fresh = i % 15 == t % 15;
        IRizIreService* s =
            fresh ? ConfiguredService(l.dic.name(), l.code, l.fst.name()) : held[(t + i) % 3];
        HRESULT hr = S_OK;
        if (Lookup(s, l.words[w], &hr) != l.want[w]) ++wrong;
        if (FAILED(hr)) ++failed;
        if (fresh) s->Release();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(0, failed.load());
  EXPECT_EQ(0, wrong.load());
  for (IRizIreService* s : held) s->Release();
  for (const Language& l : langs) {
    EXPECT_FALSE(service::HasDictionary(l.dic.name())) << l.code;
    EXPECT_FALSE(service::HasAnalyser(l.dic.name())) << l.code;
  }
}

// An object that opens a name while the name's last other holder releases
// it: the open registers and holds in one step, so whichever comes first,
// the new object ends up with a working dictionary (it once kept S_OK and an
// empty table entry when the release came between its two steps).
TEST(StressConcurrencyTest, OpenRacingTheLastReleaseKeepsItsDictionary) {
  DataFile dic(Unique("race"), {{"casa", "<e>casa</e>"}});
  ASSERT_TRUE(dic.ok());
  const std::string want = "<e>casa</e><NEWLINE></NEWLINE>";
  int wrong = 0;
  testing::internal::CaptureStderr();  // "Could not load fst" for the missing analyser
  for (int i = 0; i < 60; ++i) {
    IRizIreService* first = ConfiguredService(dic.name(), "ES");
    IRizIreService* second = nullptr;
    std::thread release([first] { first->Release(); });
    std::thread open([&] { second = ConfiguredService(dic.name(), "ES"); });
    release.join();
    open.join();
    if (Lookup(second, "casa") != want) ++wrong;
    second->Release();
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(0, wrong);
  EXPECT_FALSE(service::HasDictionary(dic.name()));
}

}  // namespace
