// The compact search against the standard one: the same words give the same
// analyses in the same order whatever form the main network is written in,
// except where a repeated symbol ("x*") makes the compact search try one
// more occurrence first. Also the edge cases of compact blocks: states
// without arcs, the fixed-width and refused types, tables, damage, limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fst/format/arc_block.h"
#include "fst/format/compact_table_reader.h"
#include "fst/search/lookup.h"
#include "tests/fst/compact_support.h"
#include "tests/fst/lookup_support.h"
#include "tests/fst/net_test_support.h"
#include "platform/large_memory.h"

namespace {

using fst_test::Analyse;
using fst_test::Form;
using fst_test::kStandard;
using Results = std::vector<std::string>;

const Form kBlockForms[] = {{0, false}, {0, true}, {1, false}, {1, true}, {2, false},
                            {2, true},  {3, false}, {3, true}, {4, false}, {4, true}};

class CompactSearchTest : public fst_test::LookupTest {};

// cat -> cat+n, cat+v (and cast the same); cat -> cor; do -> +predo;
// y x... -> y x... +z; 1; anything unknown -> OTHER.
std::vector<fst::Network*> SmallLexicon() {
  return {fst_test::BuildNetwork(
      16, {4, 7, 10, 12, 13, 14},
      {{0, "c", 1},       {1, "a", 2},    {2, "t", 3},   {3, "+n:%e", 4}, {3, "+v:%e", 4},
       {2, "%e:s", 15},   {15, "t", 3},   {0, "c", 5},   {5, "o:a", 6},   {6, "r:t", 7},
       {0, "+pre:%e", 8}, {8, "d", 9},    {9, "o", 10},  {0, "y", 11},    {11, "x", 11},
       {11, "+z:%e", 12}, {0, "1", 13},   {0, "%?", 14}})};
}

TEST_F(CompactSearchTest, SameAnalysesInEveryForm) {
  static const char* kWords[] = {"cat", "cast", "do", "y",  "yxx", "1",  "&",    "&at", "ca&",
                                 "c&&", "&&&", "q",  "",   "dog", "ca", "xy", "cats", "yxxz"};
  fst::FstAnalyser* standard = fst_test::LoadAs(SmallLexicon, {kStandard, false});
  ASSERT_NE(nullptr, standard);
  EXPECT_EQ(Results({"cat+n", "cat+v", "cor"}), Analyse(standard, "cat"));
  EXPECT_EQ(Results({"cat+n", "cat+v"}), Analyse(standard, "cast"));
  EXPECT_EQ(Results({"yxx+z"}), Analyse(standard, "yxx"));
  EXPECT_EQ(Results({"1"}), Analyse(standard, "1"));
  EXPECT_EQ(Results({"cat", "cast"}), Analyse(standard, "cat+n", fst::kFstDown));
  for (const Form& form : kBlockForms) {
    fst::FstAnalyser* compact = fst_test::LoadAs(SmallLexicon, form);
    ASSERT_NE(nullptr, compact) << FormName(form);
    ASSERT_TRUE(compact->main_net->flags & fst::kNetCompacted);
    for (const char* word : kWords) {
      Results want = Analyse(standard, word);
      long steps = fst::lookup_state().steps;
      EXPECT_EQ(want, Analyse(compact, word)) << FormName(form) << ": '" << word << "'";
      // The same states entered: dead ends ("cats" after "cat") are skipped
      // alike.
      EXPECT_EQ(steps, fst::lookup_state().steps) << FormName(form) << ": '" << word << "'";
    }
    // Generating: the upper side is matched.
    for (const char* word : {"cat+n", "cor", "+predo", "yxx+z", "&&&", "ca"}) {
      EXPECT_EQ(Analyse(standard, word, fst::kFstDown), Analyse(compact, word, fst::kFstDown))
          << FormName(form) << ": down '" << word << "'";
    }
    fst::fst_free(compact);
  }
  // The fixed-width form knows no wildcard: "&" is the symbol & there.
  for (bool headers : {false, true}) {
    fst::FstAnalyser* fixed = fst_test::LoadAs(SmallLexicon, {fst::kCompactFixed, headers});
    ASSERT_NE(nullptr, fixed);
    for (const char* word : {"cat", "cast", "do", "yxx", "1", "q", "", "dog"}) {
      EXPECT_EQ(Analyse(standard, word), Analyse(fixed, word)) << "type 99: '" << word << "'";
    }
    EXPECT_EQ(Results(), Analyse(fixed, "&at"));
    fst::fst_free(fixed);
  }
  fst::fst_free(standard);
}

// A lexicon large enough that destinations take all their bytes: type 3
// offsets pass 65535.
std::vector<std::pair<std::string, std::string>> LexiconPairs() {
  std::vector<std::pair<std::string, std::string>> pairs;
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int i = 0; i < 2500; ++i) {
    std::string surface;
    for (unsigned n = 3 + next() % 7; n > 0; --n) surface += static_cast<char>('a' + next() % 10);
    pairs.push_back({surface, surface.substr(0, surface.size() - 1) + "+" +
                                  static_cast<char>('A' + next() % 3)});
  }
  return pairs;
}

std::vector<fst::Network*> LargeLexicon() { return {fst_test::PairsNetwork(LexiconPairs())}; }

// The search keeps the compact network it prepared last by identity; once
// the analyser is freed, a network made at the same address must be
// prepared afresh, so the search lets go of both.
TEST_F(CompactSearchTest, FreeingTheAnalyserForgetsItsNetwork) {
  fst::FstAnalyser* compact = fst_test::LoadAs(SmallLexicon, kBlockForms[0]);
  ASSERT_NE(nullptr, compact);
  EXPECT_EQ(Results({"cat+n", "cat+v", "cor"}), Analyse(compact, "cat"));
  EXPECT_EQ(compact->main_net, fst::lookup_state().last_prepared);
  EXPECT_EQ(compact, fst::lookup_state().analyser);
  fst::fst_free(compact);
  EXPECT_EQ(nullptr, fst::lookup_state().last_prepared);
  EXPECT_EQ(nullptr, fst::lookup_state().analyser);
}

TEST_F(CompactSearchTest, LargeLexiconInEveryWideForm) {
  fst::FstAnalyser* standard = fst_test::LoadAs(LargeLexicon, {kStandard, false});
  ASSERT_NE(nullptr, standard);
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> pairs = LexiconPairs();
  for (std::size_t i = 0; i < pairs.size(); i += 25) {
    words.push_back(pairs[i].first);
    words.push_back(pairs[i].first + "j");
    words.push_back(pairs[i].first.substr(1));
  }
  for (const Form& form : {Form{0, false}, Form{3, true}, Form{4, false}}) {
    fst::FstAnalyser* compact = fst_test::LoadAs(LargeLexicon, form);
    ASSERT_NE(nullptr, compact) << FormName(form);
    if (form.type == 3) {
      EXPECT_GT(compact->main_net->arc_block_length, 65536);
    }
    for (const std::string& w : words) {
      EXPECT_EQ(Analyse(standard, w), Analyse(compact, w)) << FormName(form) << ": " << w;
    }
    fst::fst_free(compact);
  }
  EXPECT_EQ(Results({pairs[0].second}), Analyse(standard, pairs[0].first));
  fst::fst_free(standard);
}

// 11 -x-> 15 -x-> 16, each of 11, 15 and 16 with +z out to the final 12.
std::vector<fst::Network*> Repeats() {
  return {fst_test::BuildNetwork(17, {12},
                                 {{0, "y", 11},
                                  {11, "x", 15},
                                  {15, "x", 16},
                                  {16, "+z:%e", 12},
                                  {15, "+z:%e", 12},
                                  {11, "+z:%e", 12}})};
}

TEST_F(CompactSearchTest, RepetitionTriesOneMoreOccurrenceFirst) {
  fst::FstAnalyser* standard = fst_test::LoadAs(Repeats, {kStandard, false});
  ASSERT_NE(nullptr, standard);
  EXPECT_EQ(Results({"y+z", "yx+z", "yxx+z"}), Analyse(standard, "yx*"));
  for (const Form& form : kBlockForms) {
    fst::FstAnalyser* compact = fst_test::LoadAs(Repeats, form);
    ASSERT_NE(nullptr, compact);
    EXPECT_EQ(Results({"y+z", "yxx+z", "yx+z"}), Analyse(compact, "yx*")) << FormName(form);
    // The "*" is put back: the same word gives the same again.
    EXPECT_EQ(Results({"y+z", "yxx+z", "yx+z"}), Analyse(compact, "yx*")) << FormName(form);
    EXPECT_EQ(Analyse(standard, "y*x"), Analyse(compact, "y*x")) << FormName(form);
    fst::fst_free(compact);
  }
  fst::fst_free(standard);
}

TEST_F(CompactSearchTest, StartStateWithoutArcs) {
  // One state and no arcs; the label a makes the state's header index 1.
  for (int type : {0, 1, 2, 3, 4, fst::kCompactFixed}) {
    for (bool final : {false, true}) {
      auto make = [] {
        return std::vector<fst::Network*>{
            fst_test::BuildNetwork(1, {}, {}, {"a"})};
      };
      std::vector<fst::Network*> nets = make();
      if (final) nets[0]->start->flags |= fst::kStateFinal;
      fst::FstAnalyser* a = fst_test::LoadBytes(fst_test::FileBytes(nets, {type, false}));
      ASSERT_NE(nullptr, a);
      EXPECT_EQ(final ? Results({""}) : Results(), Analyse(a, "")) << type << " " << final;
      EXPECT_EQ(Results(), Analyse(a, "a")) << type;
      fst::fst_free(a);
    }
  }
}

// A compacted network over hand-written block bytes with the labels
// `names` (index order), as an analyser of its own.
fst::FstAnalyser* HandBlock(const std::string& block, std::vector<const char*> names,
                            std::uint16_t flags = 0, std::int32_t start = 1) {
  return fst_test::MakeAnalyser([&] {
    fst::Network* net = fst::MAKE_NETWORK();
    net->flags |= fst::kNetCompacted | flags;
    auto n = static_cast<int>(names.size());
    net->labels = fst::MAKE_ALPH(n, fst::kLabelAlph);
    for (int i = 0; i < n; ++i) net->labels->items[i] = fst_test::LabelOf(names[i]);
    net->compact_labels = fst::copy_alph(net->labels);
    net->arc_block = static_cast<unsigned char*>(platform::AllocateLarge(block.size()));
    std::memcpy(net->arc_block, block.data(), block.size());
    net->arc_block_length = static_cast<std::int32_t>(block.size());
    net->start_offset = start;
    net->state_count = 1;
    return std::vector<fst::Network*>{net};
  });
}

TEST_F(CompactSearchTest, FixedWidthRecords) {
  // Type 99 with state headers: 1: a -> 11 (final), last b -> 11;
  // 11: no arcs. Words are high byte first, index << 2 | last << 1 | final.
  std::string block = fst_test::Bytes({99,
                                       0, 0, 0, 0,                          // state header
                                       0x00, 0x01, 0x00, 0x00, 0x00, 0x11,  // a, final -> 17
                                       0x00, 0x07, 0x00, 0x00, 0x00, 0x11,  // b, last, final -> 17
                                       0, 0, 0, 1, 0x00, 0x0A});            // 17: no arcs
  fst::FstAnalyser* a = HandBlock(block, {"a", "b"}, fst::kNetStateHeaders);
  EXPECT_EQ(Results({"a"}), Analyse(a, "a"));
  EXPECT_EQ(Results({"b"}), Analyse(a, "b"));
  EXPECT_EQ(Results(), Analyse(a, "ab"));
  fst::fst_free(a);
}

// A network made where a freed one was, with a block and labels of the same
// sizes (so likely at the same addresses too), is searched with its own
// labels: the search prepares again for every network it has not prepared.
TEST_F(CompactSearchTest, ANetworkMadeWhereAnotherWasIsPreparedAfresh) {
  // The block of FixedWidthRecords: the start state's two arcs, index 0 and 1.
  std::string block = fst_test::Bytes({99, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x11, 0x00,
                                       0x07, 0x00, 0x00, 0x00, 0x11, 0, 0, 0, 1, 0x00, 0x0A});
  fst::FstAnalyser* first = HandBlock(block, {"a", "b"}, fst::kNetStateHeaders);
  EXPECT_EQ(Results({"a"}), Analyse(first, "a"));
  fst::fst_free(first);
  fst::FstAnalyser* second = HandBlock(block, {"c", "d"}, fst::kNetStateHeaders);
  EXPECT_EQ(Results({"c"}), Analyse(second, "c"));
  EXPECT_EQ(Results(), Analyse(second, "a"));
  fst::fst_free(second);
}

TEST_F(CompactSearchTest, RefusedForms) {
  fst_test::OutputCapture capture;
  fst::FstAnalyser* refused = HandBlock(fst_test::Bytes({100, 0x00, 0x02}), {"a"},
                                        fst::kNetStartFinal);
  EXPECT_EQ(Results(), Analyse(refused, ""));
  EXPECT_EQ("Sorry.  That kind of compression isn't supported by VEDU.\n", capture.out());
  fst::fst_free(refused);

  // A network whose states and arcs were replaced by a table.
  capture.Clear();
  fst::FstAnalyser* table = HandBlock(fst_test::Bytes({1, 0x21}), {"a"}, fst::kNetStartFinal);
  std::string bytes(76, '\0');
  bytes[0] = 99;
  bytes += fst_test::Bytes({3, 0, 1, 0}) + "**EPSILON**" + std::string(1, '\0') +
           fst_test::Bytes({1, 0}) + "**OTHER**" + std::string(1, '\0') + fst_test::Bytes({1, 0}) +
           "**NTT-FINAL-ARC**" + std::string(1, '\0');
  fst_test::ByteStream in(bytes);
  fst::CompactTable* t = fst::NTT_read_table(in.get());
  ASSERT_NE(nullptr, t);
  fst::attach_compact_table(t, table->main_net);
  EXPECT_EQ(Results(), Analyse(table, ""));
  EXPECT_EQ("% Warning: A network with a compact table cannot be searched in 'compact_search' (0)\n",
            capture.err());
  fst::fst_free(table);
}

TEST_F(CompactSearchTest, DamagedBlocksAreSearchedSafely) {
  static const struct {
    const char* what;
    std::string block;
    const char* word;
    int offset;
  } kCases[] = {
      {"destination beyond the block", fst_test::Bytes({1, 0x20, 0x09}), "a", 2},
      {"header cut by the end", fst_test::Bytes({1, 0x00, 0x03, 0x80}), "a", 3},
      {"label index beyond the labels", fst_test::Bytes({1, 0x00, 0x05, 0x22, 0x01, 0x20}), "b", 3},
      {"state header cut by the end", fst_test::Bytes({1, 0x81}), "", 1},
  };
  for (const auto& c : kCases) {
    fst_test::OutputCapture capture;
    bool headers = std::strstr(c.what, "state header") != nullptr;
    fst::FstAnalyser* a = HandBlock(c.block, {"a"}, headers ? fst::kNetStateHeaders : 0);
    EXPECT_EQ(Results(), Analyse(a, c.word)) << c.what;
    EXPECT_EQ("** ERROR: Damaged arc block in 'compact_search' (" + std::to_string(c.offset) +
                  ") **\n",
              capture.err())
        << c.what;
    fst::fst_free(a);
  }
}

TEST_F(CompactSearchTest, DamagedBlocksAreRejectedAtLoad) {
  fst::FstAnalyser* made = HandBlock(fst_test::Bytes({1, 0x20, 0x09}), {"a"});
  // The writer writes a compacted network's block as it is.
  fst::NetworkView view(made->main_net);
  std::string bytes = fst::encode_network_file({&view});
  fst::fst_free(made);
  fst_test::OutputCapture capture;
  EXPECT_EQ(nullptr, fst_test::LoadBytes(bytes));
  EXPECT_EQ("** ERROR: Damaged arc block in 'check_arc_block' (2) **\n", capture.err());
}

TEST_F(CompactSearchTest, DamageBeyondTheStartIsReportedWhenReached) {
  // Type 1: 1: a -> 5 (final), last b -> 6; 5: no arcs; 6: last a -> 48,
  // beyond the block. The load checks the start state only; the state at 6
  // is damaged, which the lookup that reads its destination reports.
  fst::FstAnalyser* made =
      HandBlock(fst_test::Bytes({1, 0x40, 0x05, 0x21, 0x06, 0x22, 0x60, 0x30}), {"a", "b"});
  fst::NetworkView view(made->main_net);
  std::string bytes = fst::encode_network_file({&view});
  fst::fst_free(made);
  fst::FstAnalyser* a = fst_test::LoadBytes(bytes);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(Results({"a"}), Analyse(a, "a"));
  fst_test::OutputCapture capture;
  EXPECT_EQ(Results(), Analyse(a, "ba"));
  EXPECT_EQ("** ERROR: Damaged arc block in 'compact_search' (7) **\n", capture.err());
  fst::fst_free(a);
}

TEST_F(CompactSearchTest, LimitsEndTheLookup) {
  // 0 -a-> 0: every "a" is one label deeper.
  auto loop = [] { return std::vector<fst::Network*>{fst_test::BuildNetwork(1, {0}, {{0, "a", 0}})}; };
  for (const Form& form : {Form{0, false}, Form{1, true}, Form{fst::kCompactFixed, false}}) {
    fst::FstAnalyser* a = fst_test::LoadAs(loop, form);
    ASSERT_NE(nullptr, a);
    fst_test::OutputCapture capture;
    EXPECT_EQ(Results({std::string(9999, 'a')}), Analyse(a, std::string(9999, 'a')));
    EXPECT_EQ(Results(), Analyse(a, std::string(10000, 'a'))) << FormName(form);
    EXPECT_EQ("\n*** Recursion exceeds limit (10000). Aborting...\n", capture.err());

    capture.Clear();
    long previous = fst::set_search_step_limit(100);
    EXPECT_EQ(Results(), Analyse(a, std::string(200, 'a')));
    EXPECT_EQ("\n*** Search exceeds limit (100 steps). Aborting...\n", capture.err());
    fst::set_search_step_limit(previous);
    fst::fst_free(a);
  }
}

}  // namespace
