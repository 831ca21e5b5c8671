// The search index laid out straight from a file's arc code (what fst_load
// does for a file of one network) against the record model: the same file
// read into state and arc cells and searched by a plain recursive search
// over them, as the lookup is defined. Every word must give the same
// analyses in the same order. Run on the sample analysers and, when the
// shared real data is there, on the small Spanish lexicon.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/format/net_reader.h"
#include "fst/model/network.h"
#include "fst/search/lookup.h"
#include "fst/search/side_tables.h"
#include "fst/search/symbol_trie.h"
#include "tests/fst/lookup_support.h"

namespace {

using fst::LabelId;

// The record model of a file: its networks read into cells.
class RecordModel {
 public:
  explicit RecordModel(const std::string& path) {
    fst_test::PoolScope scope;
    pools_ = scope.pools();
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return;
    nv_ = fst::NETWORK_FROM_FILE(in);
    std::fclose(in);
  }
  RecordModel(const RecordModel&) = delete;
  RecordModel& operator=(const RecordModel&) = delete;
  ~RecordModel() {
    if (nv_ != nullptr) {
      for (int i = 0; i < nv_->count; ++i) fst::free_network_record(nv_->nets[i]);
      fst::free_nv(nv_);
    }
    fst::free_network_pools(pools_);
  }

  const fst::Network* main() const {
    return nv_ != nullptr && nv_->count == 1 ? nv_->nets[0] : nullptr;
  }

  // The analyses of the split word `tokens`, in the order of a depth-first
  // search that tries each state's arcs in list order: at the end of the
  // input a final state gives a result and arcs reading nothing go on;
  // before it, arcs reading nothing or the next token go on.
  std::vector<std::string> Analyse(const std::vector<LabelId>& tokens) const {
    std::vector<std::string> out;
    std::vector<LabelId> path;
    Search(main()->start, tokens.data(), &path, &out);
    return out;
  }

 private:
  static void Search(const fst::State* s, const LabelId* t, std::vector<LabelId>* path,
                     std::vector<std::string>* out) {
    if (path->size() > 2000) return;  // the sample and real lexicons have no cycles
    const LabelId* lower_of = fst::lower_of_table();
    if (*t == fst::kNoLabel && (s->flags & fst::kStateFinal)) out->push_back(Text(*path));
    for (const fst::Arc* a = s->arcs; a != nullptr; a = a->next) {
      LabelId in = lower_of[a->label];
      const LabelId* next = nullptr;
      if (in == fst::kEpsilon) {
        next = t;
      } else if (*t != fst::kNoLabel && in == *t) {
        next = t + 1;
      }
      if (next == nullptr) continue;
      path->push_back(a->label);
      Search(a->dest, next, path, out);
      path->pop_back();
    }
  }

  // As the facade's result callback writes a path.
  static std::string Text(const std::vector<LabelId>& path) {
    int n = static_cast<int>(path.size());
    int limit = 5 * n;
    std::vector<char> text(static_cast<std::size_t>(limit) + 1);
    int length = fst::path_to_text(path.data(), n, text.data(), limit, 0);
    if (length == limit) length = static_cast<int>(std::strlen(text.data()));
    return std::string(text.data(), static_cast<std::size_t>(length));
  }

  fst::NetworkPools* pools_ = nullptr;
  fst::NetworkVector* nv_ = nullptr;
};

// The surfaces of a pairs file (SURFACE<TAB>ANALYSIS), every `step`-th
// line, each also reversed (mostly a word the lexicon lacks).
std::vector<std::string> Surfaces(const std::string& pairs, int step) {
  std::vector<std::string> words;
  std::ifstream in(pairs);
  std::string line;
  for (int i = 0; std::getline(in, line); ++i) {
    if (i % step != 0) continue;
    std::string surface = line.substr(0, line.find('\t'));
    words.push_back(surface);
    words.emplace_back(surface.rbegin(), surface.rend());
  }
  words.push_back("");
  return words;
}

class IndexLayoutTest : public fst_test::LookupTest {
 protected:
  // Compares every word through fst_load's index with the record model.
  void ExpectSameAsRecordModel(const std::string& fst_path, const std::vector<std::string>& words) {
    SCOPED_TRACE(fst_path);
    fst::FstAnalyser* a = nullptr;
    ASSERT_EQ(0, fst::fst_load(&a, fst_path.c_str()));
    // Laid out from the file: the network has no cells.
    EXPECT_EQ(nullptr, a->main_net->start);
    ASSERT_NE(nullptr, a->index);
    RecordModel model(fst_path);
    ASSERT_NE(nullptr, model.main());
    EXPECT_EQ(model.main()->state_count, a->main_net->state_count);
    EXPECT_EQ(model.main()->arc_count, a->main_net->arc_count);
    EXPECT_EQ(model.main()->flags, a->main_net->flags);
    EXPECT_EQ(model.main()->arity, a->main_net->arity);
    int differing = 0, analyses = 0;
    for (const std::string& word : words) {
      std::vector<LabelId> tokens;
      for (const LabelId* t = fst::PARSE_WORD(a, word.c_str()); *t != fst::kNoLabel; ++t) {
        tokens.push_back(*t);
      }
      tokens.push_back(fst::kNoLabel);
      std::vector<std::string> expected = model.Analyse(tokens);
      std::vector<std::string> got = fst_test::Analyse(a, word);
      analyses += static_cast<int>(got.size());
      if (got != expected && ++differing <= 5) {
        ADD_FAILURE() << "word '" << word << "': " << got.size() << " analyses, expected "
                      << expected.size();
      }
    }
    EXPECT_EQ(0, differing);
    EXPECT_GT(analyses, 0);
    fst::fst_free(a);
  }
};

TEST_F(IndexLayoutTest, SampleAnalysersMatchTheRecordModel) {
  for (const char* lang : {"es", "eu", "fr"}) {
    ExpectSameAsRecordModel(std::string(VZ_BIN_DIR) + "/" + lang + ".fst",
                            Surfaces(std::string(VZ_SOURCE_DIR) + "/data/" + lang + ".pairs", 1));
  }
}

// With a byte hook in place the arc code comes one byte at a time through
// it, not in the large pieces read ahead otherwise: the same index either way.
long g_hooked_bytes = 0;
int CountingReadChar(std::FILE* stream) {
  ++g_hooked_bytes;
  return std::fgetc(stream);
}

TEST_F(IndexLayoutTest, ThroughAByteHookTheSame) {
  struct HookScope {
    HookScope() { fst::io_hooks().read_char_from = CountingReadChar; }
    ~HookScope() { fst::reset_io_hooks(); }
  } hook;
  g_hooked_bytes = 0;
  const std::string path = std::string(VZ_BIN_DIR) + "/eu.fst";
  ExpectSameAsRecordModel(path, Surfaces(std::string(VZ_SOURCE_DIR) + "/data/eu.pairs", 1));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  EXPECT_GT(g_hooked_bytes, size) << "both reads of the file (layout and records) went through the hook";
}

TEST_F(IndexLayoutTest, SmallRealLexiconMatchesTheRecordModel) {
#ifdef _WIN32
  // The lexicon is unpacked and compiled by commands run through a POSIX
  // shell (its quoting, xz, /dev/null), which a Windows process does not
  // have; the sample analysers above cover the layout there.
  GTEST_SKIP() << "needs a POSIX shell to unpack and compile the lexicon";
#endif
  const std::string real = std::string(VZ_SOURCE_DIR) + "/../shared/realdata/es-small.pairs.xz";
  std::FILE* probe = std::fopen(real.c_str(), "rb");
  if (probe == nullptr) GTEST_SKIP() << "no shared real data";
  std::fclose(probe);
  const std::string dir = ::testing::TempDir();
  const std::string pairs = dir + "vz_index_layout_es.pairs";
  const std::string net = dir + "vz_index_layout_es.fst";
  ASSERT_EQ(0, std::system(("xz -dc '" + real + "' > '" + pairs + "'").c_str()));
  ASSERT_EQ(0, std::system(("'" VZ_BIN_DIR "/vorureze' fst-compile --pairs '" + pairs + "' -o '" +
                            net + "' 2>/dev/null")
                               .c_str()));
  ExpectSameAsRecordModel(net, Surfaces(pairs, 4));
  std::remove(pairs.c_str());
  std::remove(net.c_str());
}

}  // namespace
