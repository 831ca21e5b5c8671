/*
 * Tests the network model: making networks and states, how adding arcs changes the flags, arity
 * and counts of nets and states, turning a state's arc list into a vector indexed by label id,
 * building sigma from the labels, property lists, network vectors, pool sets and freeing.
 * NetworkTest interns "a", "b" and "c" in each SetUp. Label ids depend on which test interned a
 * name first, so expected sets are compared sorted instead of as fixed ids. Heap cell counts read
 * before and after a call show what each free or reset gives back. TearDown turns pair-sigma mode
 * off so later tests get networks made in the default mode.
 */
#include "fst/model/network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fst/model/compact_table.h"
#include "fst/model/keywords.h"
#include "fst/model/network_vector.h"
#include "fst/model/parse_table.h"
#include "tests/fst/test_support.h"
#include "platform/large_memory.h"

namespace {

using fst::Alphabet;
using fst::Arc;
using fst::LabelId;
using fst::Network;
using fst::State;
using fst_test::OutputCapture;

// Tests compare whole flag words against this value, so the rows below give their expected flags
// as raw numbers next to it.
constexpr std::uint16_t kWithStart = 0x005B;  // 0x0001 0x0002 0x0008 0x0010 0x0040

// Runs with a started runtime from RuntimeTest and caches the ids of three plain symbols for the
// tests.
class NetworkTest : public fst_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    a_ = fst::intern_symbol_by_name("a");
    b_ = fst::intern_symbol_by_name("b");
    c_ = fst::intern_symbol_by_name("c");
  }
  // A test that fails between turning pair-sigma mode on and turning it off would otherwise leave
  // MAKE_NETWORK making pair-sigma networks in every later test.
  void TearDown() override { fst::set_pair_sigma_mode(false); }

  // Discards the bool from add_arc and returns the arc even when add_arc did not link it; tests
  // that need that result call make_arc and add_arc themselves.
  static Arc* Add(LabelId label, State* from, State* to, Network* net) {
    Arc* arc = fst::make_arc(label, to, net);
    fst::add_arc(arc, from, net);
    return arc;
  }
  // Follows the next links from the head of the list, so the result shows the order add_arc
  // appended the arcs in.
  static std::vector<LabelId> Labels(const State* s) {
    std::vector<LabelId> out;
    for (const Arc* a = s->arcs; a != nullptr; a = a->next) out.push_back(a->label);
    return out;
  }
  // Ids depend on which test interned a name first, so sets are compared
  // sorted.
  static std::vector<LabelId> Sorted(std::vector<LabelId> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Converts copy_alph's copy, so the caller's alphabet keeps its own type and items, and frees
  // the converted list once its ids are copied out.
  static std::vector<LabelId> Members(Alphabet* a) {
    Alphabet* list = fst::BINARY_TO_LABEL(fst::copy_alph(a));
    std::vector<LabelId> out(list->items, list->items + list->len);
    fst::free_alph(list);
    return out;
  }

  LabelId a_, b_, c_;
};

TEST_F(NetworkTest, NewNetworks) {
  Network* bare = fst::MAKE_NETWORK();
  EXPECT_EQ(0, bare->flags);
  EXPECT_EQ(1, bare->arity);
  EXPECT_EQ(fst::current_network_pools(), bare->pools);
  EXPECT_EQ(nullptr, bare->start);
  // Pair-sigma mode only affects networks made while it is on: bare was made before and keeps
  // flags 0, paired gets kNetPairSigma.
  fst::set_pair_sigma_mode(true);
  Network* paired = fst::MAKE_NETWORK();
  EXPECT_EQ(fst::kNetPairSigma, paired->flags);
  fst::set_pair_sigma_mode(false);

  // The single state is both the start and the head of the states list. The label list starts
  // empty and sigma starts as an empty binary alphabet.
  Network* net = fst::make_network_with_start();
  EXPECT_EQ(kWithStart, net->flags);
  EXPECT_EQ(1, net->state_count);
  EXPECT_EQ(net->start, net->states);
  EXPECT_EQ(fst::kStateAllocated | fst::kStateDeterministic, net->start->flags);
  EXPECT_EQ(fst::kLabelAlph, net->labels->type);
  EXPECT_EQ(0, net->labels->len);
  EXPECT_EQ(fst::kBinaryAlph, net->sigma->type);
  EXPECT_EQ(0, net->sigma->len);
  for (Network* n : {bare, paired, net}) fst::free_network(n);
}

// Each row adds arcs to the start state and then one more; the flags and
// counts after the last one are checked.
TEST_F(NetworkTest, AddArcKeepsTheFlags) {
  enum To { kOtherState, kSelf };
  struct Step {
    LabelId label;
    To to;
  };
  // A pair label; adding it as an arc is the only row that should raise the arity to 2.
  LabelId ab = fst::intern_pair(a_, b_);
  // Each row gives the steps taken before, the step under test, whether add_arc links it, and the
  // expected net flags, start-state determinism and arity. For example "self loop" expects 0x001B,
  // which is kWithStart without 0x0040, while "epsilon arc" expects 0x0042, keeping only 0x0002
  // and 0x0040.
  const struct {
    const char* what;
    std::vector<Step> before;
    Step added;
    bool linked;
    std::uint16_t net_flags;
    bool state_deterministic;
    int arity;
  } kCases[] = {
      {"plain arc", {}, {a_, kOtherState}, true, kWithStart, true, 1},
      {"epsilon self-loop is dropped",
       {{a_, kOtherState}},
       {fst::kEpsilon, kSelf},
       false,
       kWithStart,
       true,
       1},
      {"epsilon arc", {}, {fst::kEpsilon, kOtherState}, true, 0x0042, false, 1},
      {"pair label raises the arity", {}, {ab, kOtherState}, true, kWithStart, true, 2},
      {"self loop", {}, {a_, kSelf}, true, 0x001B, true, 1},
      {"label twice", {{a_, kOtherState}, {b_, kOtherState}}, {a_, kSelf}, true, 0x0012, false, 1},
      {"label twice after epsilon",
       {{fst::kEpsilon, kOtherState}, {a_, kOtherState}},
       {a_, kOtherState},
       true,
       0x0042,
       false,
       1},
  };
  // Each row gets a fresh network so flags from one row cannot carry into the next. `other` is a
  // second state, so an arc can lead somewhere other than the start.
  for (const auto& c : kCases) {
    Network* net = fst::make_network_with_start();
    State* other = fst::make_state(nullptr, net);
    State* start = net->start;
    std::vector<LabelId> want;
    for (const Step& s : c.before) {
      Add(s.label, start, s.to == kSelf ? start : other, net);
      want.push_back(s.label);
    }
    // Read before the arc under test, so a row where add_arc declines the arc, such as the epsilon
    // self-loop, shows the count left unchanged.
    int arcs_before = net->arc_count;
    // Built and added directly instead of through Add, so add_arc's bool result can be checked
    // against `linked`.
    Arc* arc = fst::make_arc(c.added.label, c.added.to == kSelf ? start : other, net);
    EXPECT_EQ(c.linked, fst::add_arc(arc, start, net)) << c.what;
    if (c.linked) want.push_back(c.added.label);
    EXPECT_EQ(want, Labels(start)) << c.what;
    EXPECT_EQ(arcs_before + (c.linked ? 1 : 0), net->arc_count) << c.what;
    EXPECT_EQ(c.net_flags, net->flags) << c.what;
    EXPECT_EQ(c.state_deterministic, (start->flags & fst::kStateDeterministic) != 0) << c.what;
    EXPECT_EQ(c.arity, net->arity) << c.what;
    fst::free_network(net);
  }
}

// make_state given a ready-made list of two arcs does not mark the state deterministic, and
// add_arc still appends to such a list.
TEST_F(NetworkTest, AddArcAppendsAfterAGivenList) {
  Network* net = fst::make_network_with_start();
  Arc* first = fst::make_arc(a_, net->start, net);
  first->next = fst::make_arc(b_, net->start, net);
  State* s = fst::make_state(first, net);
  EXPECT_FALSE(s->flags & fst::kStateDeterministic) << "two arcs given";
  Add(c_, s, s, net);
  // A list replaced by hand with the hint cleared is still appended to.
  s->arcs = fst::make_arc(b_, s, net);
  s->last_arc = nullptr;
  Add(a_, s, s, net);
  // b comes before a: the arc went onto the end of the replaced list, not after the earlier arcs
  // that last_arc used to point at.
  EXPECT_EQ((std::vector<LabelId>{b_, a_}), Labels(s));
  // An id with no label behind it is fatal, and the error names add_arc and the id.
  fst_test::ExpectFatal([&] { Add(30000, s, s, net); }, "Bad label id", "add_arc", 30000);
  fst::free_network(net);
}

// vectorize_state swaps a state's arc list for an array of targets indexed by label id, gives the
// arcs back to the pool and marks both the state and the network as vectorized.
TEST_F(NetworkTest, Vectorize) {
  LabelId b_eps = fst::intern_pair(b_, fst::kEpsilon);
  LabelId ab = fst::intern_pair(a_, b_);
  Network* net = fst::make_network_with_start();
  const LabelId used[] = {a_, ab, b_eps};
  fst::free_alph(net->labels);
  // The empty label list of a new network is replaced by the three labels the arcs use, since
  // vectorizing rejects labels outside this list.
  net->labels = fst::LABELS_TO_ALPH(used, 3, fst::kLabelAlph);
  State* s1 = fst::make_state(nullptr, net);
  State* s2 = fst::make_state(nullptr, net);
  // Arcs are added out of id order to show that the vector's label list is sorted.
  Add(b_eps, net->start, s2, net);
  Add(a_, net->start, s1, net);
  Add(ab, net->start, s2, net);
  // Three arcs are in use now; vectorizing should give exactly these three back to the arc pool.
  long arcs_in_use = fst::heap_cells_in_use(net->pools->arcs);

  fst::vectorize_state(net->start, net);
  const fst::ArcVector* v = net->start->vector;
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(nullptr, net->start->arcs);
  EXPECT_TRUE(net->start->flags & fst::kStateVectorized);
  EXPECT_TRUE(net->flags & fst::kNetVectorized);
  EXPECT_EQ(arcs_in_use - 3, fst::heap_cells_in_use(net->pools->arcs));
  // The vector has one slot for each id from 0 up to the largest label, so for ids 3, 9 and 12 its
  // size would be 13.
  int largest = std::max({a_, ab, b_eps});
  ASSERT_EQ(largest + 1, v->size);
  for (int id = 0; id < v->size; ++id) {
    // Slots for ids with no arc hold null; the two labels that lead to s2 share that target.
    State* want = id == a_ ? s1 : (id == ab || id == b_eps ? s2 : nullptr);
    EXPECT_EQ(want, v->targets[id]) << id;
  }
  EXPECT_EQ(Sorted({a_, ab, b_eps}),
            std::vector<LabelId>(v->labels->items, v->labels->items + v->labels->len));
  // Only b paired with epsilon lands in the epsilon list, while a and a:b do not.
  EXPECT_EQ(1, v->epsilon_labels->len);
  EXPECT_EQ(b_eps, v->epsilon_labels->items[0]);
  // With sigma dropped, SIGMA rebuilds it from the labels and splits the pairs: a, a:b and b:0
  // give {a, b}, and epsilon is not a member.
  fst::free_alph(net->sigma);
  net->sigma = nullptr;
  EXPECT_EQ(Sorted({a_, b_}), Members(fst::SIGMA(net))) << "from the labels";

  // Two arcs from s1 with label a make it nondeterministic, so vectorizing s1 is fatal and the
  // error reports that label.
  Add(a_, s1, s1, net);
  Add(a_, s1, s2, net);
  fst_test::ExpectFatal([&] { fst::vectorize_state(s1, net); }, "Nondeterministic state",
                        "vectorize_state", a_);
  // Interned after the labels above, so beyond the network's largest.
  LabelId d = fst::intern_symbol_by_name("vectorize-d");
  Add(d, s2, s2, net);
  fst_test::ExpectFatal([&] { fst::vectorize_state(s2, net); },
                        "Label outside the network's labels", "vectorize_state", d);
  fst::free_network(net);
}

// SIGMA builds its alphabet once and keeps it; what it holds depends on pair-sigma mode and, when
// the labels are missing, on the arcs.
TEST_F(NetworkTest, Sigma) {
  LabelId bc = fst::intern_pair(b_, c_);
  const LabelId used[] = {fst::kEpsilon, a_, bc};
  // Without pair sigma the labels {0, a, b:c} split into {a, b, c} and epsilon is dropped; with
  // pair sigma the labels go in as they are, epsilon included.
  for (bool pair_sigma : {false, true}) {
    fst::set_pair_sigma_mode(pair_sigma);
    Network* net = fst::MAKE_NETWORK();
    net->labels = fst::LABELS_TO_ALPH(used, 3, fst::kLabelAlph);
    Alphabet* sigma = fst::SIGMA(net);
    // A second call returns the same alphabet instead of building another.
    EXPECT_EQ(sigma, fst::SIGMA(net)) << "made once";
    std::vector<LabelId> want = Sorted(pair_sigma ? std::vector<LabelId>{fst::kEpsilon, a_, bc}
                                                  : std::vector<LabelId>{a_, b_, c_});
    EXPECT_EQ(want, Members(sigma)) << pair_sigma;
    fst::free_network(net);
  }
  fst::set_pair_sigma_mode(false);

  Network* net = fst::make_network_with_start();
  fst::free_alph(net->labels);
  fst::free_alph(net->sigma);
  // With both lists gone, SIGMA prints a warning and collects symbols from the arcs: the epsilon
  // arc adds nothing and b:c gives {b, c}.
  net->labels = net->sigma = nullptr;
  State* s = fst::make_state(nullptr, net);
  Add(fst::kEpsilon, net->start, s, net);
  Add(bc, s, net->start, net);
  OutputCapture capture;
  EXPECT_EQ(Sorted({b_, c_}), Members(fst::SIGMA(net)));
  EXPECT_EQ("% Warning: NET_labels unspecified in 'SIGMA' (0)\n", capture.err());
  fst::free_network(net);
}

// Counts Release calls per value. Value turns the indices 1 to 3 into pointers, so each release
// can be traced to the property value it came from.
int g_released[4];
void Release(void* value) { ++g_released[reinterpret_cast<std::intptr_t>(value)]; }
void* Value(std::intptr_t i) { return reinterpret_cast<void*>(i); }

TEST_F(NetworkTest, Properties) {
  // The counters are global, so they are cleared in case the test runs more than once.
  std::fill(std::begin(g_released), std::end(g_released), 0);
  Network* net = fst::MAKE_NETWORK();
  fst::ADD_PROP(net, fst::THIN_TO_FAT("LEGEND"), Value(1), Release);
  // Keywords and label names are shared: the network must never free them.
  fst::ADD_PROP(net, const_cast<fst::FatChar*>(fst::keyword("SIGMA")), Value(2), Release);
  fst::ADD_PROP(net, fst::label_from_id(a_)->name, nullptr, nullptr);
  // A second LEGEND replaces the first value instead of adding a property, releasing the old value
  // 1 exactly once, and it keeps its place at the front of the list.
  fst::ADD_PROP(net, fst::THIN_TO_FAT("LEGEND"), Value(3), Release);
  EXPECT_EQ(1, g_released[1]) << "the replaced value is released";

  std::vector<std::string> names;
  for (const fst::Property* p = net->props; p != nullptr; p = p->next) {
    std::string name;
    for (const fst::FatChar* c = p->name; *c != 0; ++c) name += static_cast<char>(*c);
    names.push_back(name);
  }
  EXPECT_EQ((std::vector<std::string>{"LEGEND", "SIGMA", "a"}), names);
  EXPECT_EQ(Value(3), fst::get_prop(net, fst::THIN_TO_TEMP_FAT("LEGEND")));
  EXPECT_EQ(nullptr, fst::get_prop(net, fst::THIN_TO_TEMP_FAT("DATE")));

  // remove_prop unlinks the property and clears its next link before returning it; a second
  // removal finds nothing and returns null.
  fst::Property* removed = fst::remove_prop(net, fst::THIN_TO_TEMP_FAT("SIGMA"));
  ASSERT_NE(nullptr, removed);
  EXPECT_EQ(nullptr, removed->next);
  EXPECT_EQ(nullptr, fst::remove_prop(net, fst::THIN_TO_TEMP_FAT("SIGMA")));
  // Freeing the removed property releases its value 2.
  fst::free_prop(removed);
  EXPECT_EQ(1, g_released[2]);
  // Freeing the network releases the value still attached, 3. The "a" property has no release
  // function and a null value.
  fst::free_network(net);
  EXPECT_EQ(1, g_released[3]);
  // The keyword and the label name given as property names are still intact after the network is
  // freed.
  EXPECT_EQ(0, fst::fat_strcmp(fst::keyword("SIGMA"), fst::THIN_TO_TEMP_FAT("SIGMA")));
  EXPECT_EQ(a_, fst::find_symbol_label(fst::THIN_TO_TEMP_FAT("a")));
}

TEST_F(NetworkTest, NetworkVectors) {
  Network* nets[3] = {fst::MAKE_NETWORK(), fst::MAKE_NETWORK(), fst::MAKE_NETWORK()};
  fst::NetworkVector* nv = fst::MAKE_NV(3);
  for (int i = 0; i < 3; ++i) nv->nets[i] = nets[i];
  // Extracting position 0 shifts the rest down, lowers the count and clears the freed slot at the
  // end.
  EXPECT_EQ(nets[0], fst::nv_extract(nv, 0));
  EXPECT_EQ(2, nv->count);
  EXPECT_EQ(nets[1], fst::nv_get(nv, 0));
  EXPECT_EQ(nets[2], fst::nv_get(nv, 1));
  EXPECT_EQ(nullptr, nv->nets[2]);
  {
    OutputCapture capture;
    // nv_get out of range prints a message and returns null, while nv_extract out of range is
    // fatal.
    EXPECT_EQ(nullptr, fst::nv_get(nv, 2));
    EXPECT_EQ(nullptr, fst::nv_get(nv, -1));
    EXPECT_EQ("*** No net at position 2\n*** No net at position -1\n", capture.err());
  }
  for (int pos : {2, -1}) {
    fst_test::ExpectFatal([&] { fst::nv_extract(nv, pos); }, "POS out of range", "nv_extract", pos);
  }
  EXPECT_EQ(nets[2], fst::nv_extract(nv, 1));
  EXPECT_EQ(nets[1], fst::nv_extract(nv, 0));
  EXPECT_EQ(0, nv->count);
  fst::free_nv(nv);
  // A count of zero or less gives an empty vector with no array at all.
  for (int n : {0, -2}) {
    fst::NetworkVector* empty = fst::MAKE_NV(n);
    EXPECT_EQ(0, empty->count);
    EXPECT_EQ(nullptr, empty->nets);
    fst::free_nv(empty);
  }
  // Every network was extracted before free_nv, so each is freed here.
  for (Network* n : nets) fst::free_network(n);
}

// Two pool sets: one analyser's states can be dropped without touching the
// other's.
TEST_F(NetworkTest, PoolSetsKeepNetworksApart) {
  // The net made while `mine` is current takes its cells from mine; once the previous set is
  // current again, `other` draws from that set.
  fst::NetworkPools* mine = fst::make_network_pools();
  fst::NetworkPools* previous = fst::set_current_network_pools(mine);
  Network* net = fst::make_network_with_start();
  fst::set_current_network_pools(previous);
  Network* other = fst::make_network_with_start();
  long other_states = fst::heap_cells_in_use(other->pools->states);

  State* s = fst::make_state(nullptr, net);
  Add(a_, net->start, s, net);
  EXPECT_EQ(mine, net->pools);
  // Two states, the start and s, and one arc are in mine.
  EXPECT_EQ(2, fst::heap_cells_in_use(mine->states));
  EXPECT_EQ(1, fst::heap_cells_in_use(mine->arcs));
  EXPECT_EQ(other_states, fst::heap_cells_in_use(other->pools->states));

  // free_network_record frees only the record and leaves states and arcs to the pools.
  // reset_network_pools then empties mine without touching the other set's counts or network.
  fst::free_network_record(net);
  fst::reset_network_pools(mine);
  EXPECT_EQ(0, fst::heap_cells_in_use(mine->states));
  EXPECT_EQ(0, fst::heap_cells_in_use(mine->arcs));
  EXPECT_EQ(kWithStart, other->flags);
  EXPECT_EQ(other_states, fst::heap_cells_in_use(other->pools->states));

  // Freeing the current pool set makes the default set current again.
  fst::set_current_network_pools(mine);
  fst::free_network_pools(mine);
  EXPECT_EQ(fst::default_network_pools(), fst::current_network_pools());
  fst::free_network(other);
}

// free_network hands every cell back; free_network_record leaves states and
// arcs to the pools but releases what the pools cannot reclaim.
TEST_F(NetworkTest, FreeingReturnsCells) {
  fst::Heap* alphabets = fst::alphabets_heap();
  fst::NetworkPools* pools = fst::current_network_pools();
  long alphabets_before = fst::heap_cells_in_use(alphabets);
  long states_before = fst::heap_cells_in_use(pools->states);
  long arcs_before = fst::heap_cells_in_use(pools->arcs);
  long nets_before = fst::heap_cells_in_use(fst::networks_heap());
  long vectors_before = fst::heap_cells_in_use(pools->arc_vectors);

  Network* net = fst::make_network_with_start();
  const LabelId used[] = {a_, b_};
  fst::free_alph(net->labels);
  net->labels = fst::LABELS_TO_ALPH(used, 2, fst::kLabelAlph);
  State* s = fst::make_state(nullptr, net);
  Add(a_, net->start, s, net);
  Add(b_, s, net->start, net);
  // A vectorized state and an arc block from AllocateLarge make free_network release an arc vector
  // and the large block as well.
  fst::vectorize_state(s, net);
  net->arc_block = static_cast<unsigned char*>(platform::AllocateLarge(16));
  net->arc_block_length = 16;
  fst::free_network(net);
  // Each count back at its starting value shows that free_network gave back every cell it took.
  EXPECT_EQ(alphabets_before, fst::heap_cells_in_use(alphabets));
  EXPECT_EQ(states_before, fst::heap_cells_in_use(pools->states));
  EXPECT_EQ(arcs_before, fst::heap_cells_in_use(pools->arcs));
  EXPECT_EQ(vectors_before, fst::heap_cells_in_use(pools->arc_vectors));
  EXPECT_EQ(nets_before, fst::heap_cells_in_use(fst::networks_heap()));
}

// The table and tries go with the record; the leak check of the sanitizer
// build tells when the table is left behind.
TEST_F(NetworkTest, RecordReleasesTableAndTries) {
  Network* net = fst::MAKE_NETWORK();
  auto* table = static_cast<fst::CompactTable*>(std::calloc(1, sizeof(fst::CompactTable)));
  ASSERT_NE(nullptr, table);
  table->alphabet =
      static_cast<fst::CompactAlphabet*>(std::calloc(1, sizeof(fst::CompactAlphabet)));
  table->vector_count = 1;
  table->vectors[0] = static_cast<unsigned char*>(std::malloc(8));
  net->table = table;

  // A two-level trie: "ab" below the root's 'a'.
  fst::Heap* tables = fst::parse_table_vectors_heap();
  fst::Heap* nodes = fst::parse_table_nodes_heap();
  long tables_before = fst::heap_cells_in_use(tables);
  long nodes_before = fst::heap_cells_in_use(nodes);
  auto* root = static_cast<fst::ParseTable*>(fst::cell_alloc(tables));
  auto* child = static_cast<fst::ParseTable*>(fst::cell_alloc(tables));
  *root = fst::ParseTable{};
  *child = fst::ParseTable{};
  constexpr unsigned char kA = 'a', kB = 'b';
  root->nodes[kA] = static_cast<fst::ParseTableNode*>(fst::cell_alloc(nodes));
  *root->nodes[kA] = {a_, child};
  child->nodes[kB] = static_cast<fst::ParseTableNode*>(fst::cell_alloc(nodes));
  *child->nodes[kB] = {b_, nullptr};
  net->upper_trie = root;

  // Equal counts afterwards show that both trie tables and both nodes went back to their heaps
  // with the record.
  fst::free_network_record(net);
  EXPECT_EQ(tables_before, fst::heap_cells_in_use(tables));
  EXPECT_EQ(nodes_before, fst::heap_cells_in_use(nodes));
}

}  // namespace
