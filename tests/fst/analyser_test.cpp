/*
 * Tests how an analyser is built from a vector of networks, with the main network first and a
 * cascade after it, and what the BLOCKING-SYMBOLS, VECTORIZE-N and LEGEND properties do to it.
 * Strings, Integer and SetProp make property objects and attach them to a network; MakeAnalyser
 * and Analyse drive the build and the lookups. Further tests check that refused or failed builds
 * free their states and networks and restore the network pools, that indexing puts back the
 * states' client words, and how a range map groups labels.
 */
#include "fst/search/analyser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fst/base/heap.h"
#include "fst/model/net_object.h"
#include "fst/search/lookup.h"
#include "fst/search/range_map.h"
#include "tests/fst/lookup_support.h"

namespace {

using fst::Network;
using fst_test::Analyse;
using fst_test::BuildNetwork;
using fst_test::LabelOf;
using fst_test::MakeAnalyser;
using fst_test::OutputCapture;
using Results = std::vector<std::string>;

// Builds a sequence object of strings; the pointer array comes from calloc, so slots not yet
// filled stay null.
fst::Object* Strings(std::initializer_list<const char*> items) {
  fst::Object* object = fst::make_object(fst::kObjectSequence, "test");
  fst::Sequence* seq = fst::make_sequence(fst::kObjectString, "test");
  seq->length = static_cast<std::int32_t>(items.size());
  seq->strings = static_cast<fst::FatChar**>(std::calloc(items.size(), sizeof(fst::FatChar*)));
  int i = 0;
  for (const char* item : items) seq->strings[i++] = fst::THIN_TO_FAT(item);
  object->sequence = seq;
  return object;
}

fst::Object* Integer(int value) {
  fst::Object* object = fst::make_object(fst::kObjectInteger, "test");
  object->integer = value;
  return object;
}

void SetProp(Network* net, const char* name, fst::Object* value) {
  // The value is passed along with free_object_value as the function that releases it.
  fst::ADD_PROP(net, fst::THIN_TO_FAT(name), value, fst::free_object_value);
}

// Sums every heap that carries the name, not just the first one found.
long CellsInUse(const char* heap_name) {
  long cells = 0;
  for (const fst::Heap* h = fst::first_heap(); h != nullptr; h = h->next_heap) {
    if (std::string(h->name) == heap_name) cells += fst::heap_cells_in_use(h);
  }
  return cells;
}

class AnalyserTest : public fst_test::LookupTest {};

TEST_F(AnalyserTest, BlockingSymbolsFromTheMainNetwork) {
  // Each call builds its own analyser around the given property value; null leaves the network
  // without BLOCKING-SYMBOLS.
  auto make = [](fst::Object* blocking) {
    return MakeAnalyser([blocking] {
      Network* net = BuildNetwork(2, {1}, {{0, "x", 1}, {0, "1", 1}, {0, "y", 1}});
      if (blocking != nullptr) SetProp(net, "BLOCKING-SYMBOLS", blocking);
      return std::vector<Network*>{net};
    });
  };
  // With x blocked, only 1 and y are found; the unknown name is ignored.
  fst::FstAnalyser* named = make(Strings({"x", "nosuchsymbol"}));
  fst::FstAnalyser* other_type = make(Integer(1));  // not a list of names: the default list
  EXPECT_EQ(Results({"1", "y"}), Analyse(named, "&"));
  EXPECT_EQ(Results({"x", "y"}), Analyse(other_type, "&"));
  // Each analyser keeps its own set, whichever was loaded last.
  EXPECT_EQ(Results({"1", "y"}), Analyse(named, "&"));
  fst::fst_free(named);
  fst::fst_free(other_type);
}

TEST_F(AnalyserTest, CascadeNetworksAreVectorizedOnRequest) {
  OutputCapture capture;
  Network* cascade[3];
  fst::FstAnalyser* a = MakeAnalyser([&cascade] {
    Network* main = BuildNetwork(2, {1}, {{0, "A:a", 1}});
    SetProp(main, "VECTORIZE-N", Integer(1));  // the main network is never vectorized
    for (int i = 0; i < 3; ++i) cascade[i] = BuildNetwork(2, {1}, {{0, "a:q", 1}});
    SetProp(cascade[0], "VECTORIZE-N", Integer(1));
    SetProp(cascade[2], "VECTORIZE-N", Integer(1));
    return std::vector<Network*>{main, cascade[0], cascade[1], cascade[2]};
  });
  ASSERT_NE(nullptr, a);
  // Only cascade networks that carry VECTORIZE-N 1 get a vectorized start state.
  EXPECT_FALSE(a->main_net->start->flags & fst::kStateVectorized);
  EXPECT_TRUE(cascade[0]->start->flags & fst::kStateVectorized);
  EXPECT_FALSE(cascade[1]->start->flags & fst::kStateVectorized);
  EXPECT_TRUE(cascade[2]->start->flags & fst::kStateVectorized);
  // Range maps up to the first network that is not vectorized.
  EXPECT_NE(nullptr, cascade[0]->uprange_map);
  EXPECT_EQ(nullptr, cascade[1]->uprange_map);
  EXPECT_EQ(nullptr, cascade[2]->uprange_map);
  // Transducer 2 is cascade[1], counting the main network as 0; the text is matched exactly,
  // double space included.
  EXPECT_EQ("WARNING: Transducer 2 not vectorized,  needs :VECTORIZE-N 1 property\n",
            capture.err());
  // The input is split with the lower side of the last network: q, not a.
  EXPECT_EQ(Results{}, Analyse(a, "a"));
  EXPECT_EQ(Results{}, Analyse(a, "q"));
  fst::fst_free(a);
}

TEST_F(AnalyserTest, IncompleteNetworksRefuseCleanly) {
  // A cascade network without a range map, and a network flagged compacted
  // that has no arc block, end the lookup with a fatal error and find
  // nothing.
  static const struct {
    bool vectorize;
    bool compact_main;
    fst::FstDirection direction;
    const char* message;
  } kCases[] = {
      {false, false, fst::kFstCascade, "Transducer without uprange map."},
      {false, true, fst::kFstUp, "Empty arc block"},
  };
  for (const auto& c : kCases) {
    OutputCapture capture;
    fst::FstAnalyser* a = MakeAnalyser([&c] {
      Network* main = BuildNetwork(2, {1}, {{0, "A:a", 1}});
      Network* lower = BuildNetwork(2, {1}, {{0, "a:b", 1}});
      if (c.vectorize) SetProp(lower, "VECTORIZE-N", Integer(1));
      // The flag is set by hand on a network built without it, so there is no arc block behind it.
      if (c.compact_main) main->flags |= fst::kNetCompacted;
      return std::vector<Network*>{main, lower};
    });
    ASSERT_NE(nullptr, a);
    // The failure shows only as an error message and an empty result, and the analyser can still
    // be freed.
    EXPECT_EQ(Results{}, Analyse(a, "b", c.direction)) << c.message;
    EXPECT_NE(std::string::npos, capture.err().find(c.message)) << capture.err();
    fst::fst_free(a);
  }
}

TEST_F(AnalyserTest, IncompleteVectorsAndFailuresLeaveNothingBehind) {
  // Counted before the failures, so any states or networks they leave behind show up as a
  // difference at the end.
  long states = CellsInUse("States");
  long networks = CellsInUse("Networks");

  // A vector with an empty entry is no analyser.
  fst::FstAnalyser* a = MakeAnalyser([] {
    return std::vector<Network*>{BuildNetwork(2, {1}, {{0, "a", 1}}), nullptr};
  });
  EXPECT_EQ(nullptr, a);
  // A null vector and an empty vector both give no analyser.
  EXPECT_EQ(nullptr, fst::build_analyser(nullptr, nullptr));
  EXPECT_EQ(nullptr, fst::build_analyser(fst::MAKE_NV(0), fst::make_network_pools()));

  // A fatal error while building: two arcs of one label to different states
  // cannot be vectorized.
  fst_test::ExpectFatal(
      [] {
        MakeAnalyser([] {
          Network* main = BuildNetwork(2, {1}, {{0, "a", 1}});
          Network* lower = BuildNetwork(3, {1, 2}, {{0, "a", 1}, {0, "a", 2}});
          SetProp(lower, "VECTORIZE-N", Integer(1));
          return std::vector<Network*>{main, lower};
        });
      },
      "Nondeterministic state", "vectorize_state", LabelOf("a"));
  EXPECT_EQ(states, CellsInUse("States"));
  EXPECT_EQ(networks, CellsInUse("Networks"));
  // The failed build must also have switched the network pools back to the defaults.
  EXPECT_EQ(fst::default_network_pools(), fst::current_network_pools());
}

TEST_F(AnalyserTest, IndexLeavesClientWordsAsTheyWere) {
  // Whatever the states' client words hold (here numbers that look like
  // the index's own), the index is right and the words are put back.
  std::vector<fst::State*> states;
  fst::FstAnalyser* a = MakeAnalyser([&states] {
    Network* net = BuildNetwork(4, {3}, {{0, "a", 1}, {1, "b", 2}, {2, "c", 3}, {0, "x", 3}});
    // One value per state in list order; the network has four states, so the array covers them
    // all.
    std::int32_t garbage[] = {2, 1, 7, -5};
    int i = 0;
    for (fst::State* s = net->states; s != nullptr; s = s->next) {
      s->client = garbage[i++];
      states.push_back(s);
    }
    return std::vector<Network*>{net};
  });
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(Results({"abc"}), Analyse(a, "abc"));
  EXPECT_EQ(Results({"x"}), Analyse(a, "x"));
  std::vector<std::int32_t> clients;
  // Read back after the lookups, in the same state order as they were set.
  for (const fst::State* s : states) clients.push_back(s->client);
  EXPECT_EQ(std::vector<std::int32_t>({2, 1, 7, -5}), clients);
  fst::fst_free(a);
}

TEST_F(AnalyserTest, RangeMapGroupsLabelsBySide) {
  Network* net = BuildNetwork(2, {1}, {{0, "a:x", 1}, {0, "c", 1}, {0, "b:x", 1}});
  // Built with 1, the map is stored as the net's uprange_map and is indexed by lower symbol:
  // map[x] lists a:x and b:x in that order, and an identity label such as c lists itself.
  fst::RangeEntry* map = fst::GET_RANGE_MAP(net, 1);
  ASSERT_EQ(map, net->uprange_map);
  fst::LabelId x = LabelOf("x");
  // x must lie inside the map before it is indexed.
  ASSERT_LT(x, net->range_size);
  ASSERT_EQ(2, map[x].count);
  EXPECT_EQ(LabelOf("a:x"), map[x].ids[0]);
  EXPECT_EQ(LabelOf("b:x"), map[x].ids[1]);
  EXPECT_EQ(1, map[LabelOf("c")].count);
  EXPECT_EQ(0, map[LabelOf("a")].count) << "a is only an upper symbol";
  // kOther has an entry of its own that maps only to itself.
  ASSERT_EQ(1, map[fst::kOther].count);
  EXPECT_EQ(fst::kOther, map[fst::kOther].ids[0]);
  fst::free_network(net);
}

TEST_F(AnalyserTest, Legend) {
  // Three kinds of LEGEND value: a list prints one line per string, a single string prints one
  // line, and no property prints the fixed apology.
  static const struct {
    fst::Object* (*value)();
    const char* want;
  } kCases[] = {
      {[] {
         return Strings({"+n noun", "+v verb"});
       },
       "+n noun\n+v verb\n"},
      {[] {
         fst::Object* s = fst::make_object(fst::kObjectString, "test");
         s->string = fst::THIN_TO_FAT("one line");
         return s;
       },
       "one line\n"},
      {[]() -> fst::Object* { return nullptr; },
       "Sorry, there is no legend for the current language.\n"},
  };
  for (const auto& c : kCases) {
    // A fresh one-state network with no arcs for each case.
    Network* net = BuildNetwork(1, {}, {});
    fst::Object* value = c.value();
    if (value != nullptr) SetProp(net, "LEGEND", value);
    OutputCapture capture;
    // print_legend writes to standard output, which the capture collects.
    fst::print_legend(net);
    EXPECT_EQ(c.want, capture.out());
    fst::free_network(net);
  }
  EXPECT_STREQ("4.9.2", fst::runtime_version());
}

}  // namespace
