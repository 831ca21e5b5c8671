// Compact network tables: both vector layouts, the compact alphabet and its
// inverse, the name limit, truncated tables, attach and detach.
#include "fst/format/compact_table_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fst/model/network.h"
#include "tests/fst/lookup_support.h"
#include "tests/fst/net_test_support.h"
#include "tests/fst/test_support.h"

namespace {

using fst_test::ByteStream;

// Writes the low `width` bytes of v, least significant first; bytes above `width` are dropped. For
// example, v = 0x0102 with width 2 appends 0x02 and then 0x01.
void PutLe(std::string* out, std::uint32_t v, int width) {
  for (int i = 0; i < width; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One alphabet entry as written: `kind` as a 16-bit field, then each name ending in a zero byte.
// The alphabet test shows that one name makes a plain symbol and two names make a pair label,
// whatever the kind.
struct Entry {
  int kind;
  std::vector<std::string> names;
};

// The three labels the reader requires; the required-label test drops each one in turn and expects
// a fatal error.
const std::vector<Entry> kRequired = {
    {1, {"**EPSILON**"}}, {1, {"**OTHER**"}}, {1, {"**NTT-FINAL-ARC**"}}};

// The bytes of a table. Words not given are 0x5A5A0000 + their number, so
// that a word kept or replaced shows.
struct TableFields {
  // The low bit of the type word picks the layout. An odd type gives four vectors after the
  // alphabet, and an even type gives seven.
  std::uint32_t type = 99 | 1;  // odd: one arc vector
  std::uint32_t states = 2, arcs = 3, extra = 1;
  std::vector<Entry> entries = kRequired;
};

// The layout is 19 little-endian 32-bit words (word 0 type, 7 arcs, 9 states, 10 extra), then a
// 16-bit entry count, the entries, and the vectors. With the defaults (2 states, 3 arcs, 1 extra,
// odd type) the vector sizes are 8, 8, 6 and 12 bytes.
std::string TableBytes(const TableFields& t) {
  std::string out;
  for (std::uint32_t w = 0; w < 19; ++w) {
    std::uint32_t v = 0x5A5A0000u + w;
    if (w == 0) v = t.type;
    if (w == 7) v = t.arcs;
    if (w == 9) v = t.states;
    if (w == 10) v = t.extra;
    PutLe(&out, v, 4);
  }
  PutLe(&out, static_cast<std::uint32_t>(t.entries.size()), 2);
  for (const Entry& e : t.entries) {
    PutLe(&out, static_cast<std::uint32_t>(e.kind), 2);
    for (const std::string& name : e.names) out += name + std::string(1, '\0');
  }
  // Each vector byte is its vector's number, so that the kept bytes show.
  std::vector<std::uint64_t> sizes = {t.states * 4, t.states * 4, t.arcs * 2, t.arcs * 4};
  // An even type adds arcs*4, extra*2 and extra*4 bytes; with the defaults that is 12, 2 and 4,
  // matching the seven-vector case below.
  if (!(t.type & 1)) sizes.insert(sizes.end(), {t.arcs * 4, t.extra * 2, t.extra * 4});
  // Vector i is filled with byte i+1, so the first byte of each vector read shows which vector it
  // is.
  for (std::size_t i = 0; i < sizes.size(); ++i) out += std::string(sizes[i], static_cast<char>(i + 1));
  return out;
}

class CompactTableTest : public fst_test::LookupTest {
 protected:
  // Returns what the reader gives, which is null when the table is unreadable. The optional extra
  // byte read afterwards shows exactly where the reader stopped.
  fst::CompactTable* Read(const std::string& bytes, int* next_byte = nullptr) {
    ByteStream in(bytes);
    fst::CompactTable* t = fst::NTT_read_table(in.get());
    if (next_byte != nullptr) *next_byte = std::fgetc(in.get());
    return t;
  }
};

TEST_F(CompactTableTest, BothVectorLayouts) {
  static const struct {
    std::uint32_t type;
    int vectors;
    std::vector<std::uint64_t> bytes;
  } kCases[] = {
      {99 | 0x100 | 1, 4, {8, 8, 6, 12}},                 // odd: one arc vector
      {100 | 0x200, 7, {8, 8, 6, 12, 12, 2, 4}},          // even: two arc and two extra vectors
  };
  for (const auto& c : kCases) {
    TableFields fields;
    fields.type = c.type;
    int next = 0;
    // The trailing 0x77 is a marker: reading it next proves the reader took no more and no fewer
    // bytes than the layout gives.
    fst::CompactTable* t = Read(TableBytes(fields) + "\x77", &next);
    ASSERT_NE(nullptr, t) << c.type;
    EXPECT_EQ(0x77, next) << "the table ends where its layout says";
    // Only the low byte of word 0 counts as the type: 99 | 0x100 | 1 gives 0x163, whose low byte
    // is 99.
    EXPECT_EQ(static_cast<int>(c.type & 0xFF), fst::table_type(t));
    EXPECT_EQ(3u, fst::table_arc_count(t));
    EXPECT_EQ(2u, fst::table_state_count(t));
    EXPECT_EQ(1u, fst::table_extra_count(t));
    ASSERT_EQ(c.vectors, t->vector_count);
    for (int i = 0; i < c.vectors; ++i) {
      EXPECT_EQ(c.bytes[static_cast<std::size_t>(i)], t->vector_bytes[i]) << i;
      EXPECT_EQ(i + 1, t->vectors[i][0]) << "vector " << i << " holds its own bytes";
    }
    for (int w : {5, 6, 8}) EXPECT_EQ(0x5A5A0000u + w, t->words[w]) << "word " << w << " kept";
    for (int w : {1, 2, 3, 4, 11}) EXPECT_EQ(0u, t->words[w]) << "word " << w << " replaced";
    // Words beyond the vectors read stay as read.
    for (int w = 11 + c.vectors; w < 19; ++w) EXPECT_EQ(0x5A5A0000u + w, t->words[w]) << w;
    fst::free_compact_table(t);
  }
}

TEST_F(CompactTableTest, AlphabetAndInverse) {
  // Interned before the table is read, so the inverse map built by the read must cover this id;
  // the bound is asserted below before indexing.
  fst::LabelId absent = fst::intern_symbol_by_name("not-in-the-table");
  TableFields fields;
  // The required labels are written out of their usual order, so their recorded positions (epsilon
  // 3, other 1, final arc 4) must come from where they stand in the table.
  fields.entries = {{1, {"a"}}, {1, {"**OTHER**"}}, {2, {"b", "c"}}, {1, {"**EPSILON**"}},
                  {1, {"**NTT-FINAL-ARC**"}}, {7, {"d", "d"}}};
  fst::CompactTable* t = Read(TableBytes(fields));
  ASSERT_NE(nullptr, t);
  fst::LabelId a = fst_test::LabelOf("a"), bc = fst_test::LabelOf("b:c");
  fst::LabelId final_arc = fst::intern_symbol_by_name("**NTT-FINAL-ARC**");
  ASSERT_EQ(6, t->alphabet->count);
  EXPECT_EQ(a, t->alphabet->items[0]);
  EXPECT_EQ(fst::kOther, t->alphabet->items[1]);
  EXPECT_EQ(bc, t->alphabet->items[2]);
  EXPECT_EQ(fst::kEpsilon, t->alphabet->items[3]);
  EXPECT_EQ(final_arc, t->alphabet->items[4]);
  // Two names, even equal ones, make a pair label.
  fst::LabelId d = fst::intern_symbol_by_name("d");
  EXPECT_EQ(fst::intern_pair(d, d), t->alphabet->items[5]);
  EXPECT_EQ(3, t->epsilon_position);
  EXPECT_EQ(1, t->other_position);
  EXPECT_EQ(4, t->final_arc_position);
  ASSERT_LT(absent, t->inverse_count);
  EXPECT_EQ(0, t->inverse[a]);
  EXPECT_EQ(2, t->inverse[bc]);
  EXPECT_EQ(3, t->inverse[fst::kEpsilon]);
  // Any id without an entry maps to OTHER's position, here 1.
  EXPECT_EQ(1, t->inverse[absent]) << "an id not in the table stands for OTHER";
  fst::free_compact_table(t);
}

// A name of 48 characters is accepted; 49 makes the whole table unreadable, even as the second
// name of a pair.
TEST_F(CompactTableTest, NameLengthLimit) {
  TableFields fields;
  fields.entries.push_back({1, {std::string(48, 'x')}});
  fst::CompactTable* t = Read(TableBytes(fields));
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(fst::intern_symbol_by_name(std::string(48, 'x').c_str()), t->alphabet->items[3]);
  fst::free_compact_table(t);

  fields.entries.back() = {2, {"y", std::string(49, 'x')}};
  EXPECT_EQ(nullptr, Read(TableBytes(fields)));
}

// Every prefix, from empty up to one byte short, must fail rather than yield a partial table.
TEST_F(CompactTableTest, EveryCutTableIsUnreadable) {
  TableFields fields;
  fields.type = 99;  // the longer layout
  std::string bytes = TableBytes(fields);
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_EQ(nullptr, Read(bytes.substr(0, n))) << n << " of " << bytes.size() << " bytes";
  }
}

TEST_F(CompactTableTest, RequiredLabelsAndType) {
  static const struct {
    std::size_t drop;  // the entry of kRequired left out
    const char* message;
  } kCases[] = {
      {0, "Compact alphabet without **EPSILON**"},
      {1, "Compact alphabet without **OTHER**"},
      {2, "Compact alphabet without **NTT-FINAL-ARC**"},
  };
  for (const auto& c : kCases) {
    TableFields fields;
    fields.entries.erase(fields.entries.begin() + static_cast<long>(c.drop));
    // An extra entry keeps the count at three, so only the missing label is what fails. The fatal
    // error's code is the id of the missing label.
    fields.entries.push_back({1, {"z"}});
    fst::LabelId id = c.drop == 0   ? fst::kEpsilon
                      : c.drop == 1 ? fst::kOther
                                    : fst::intern_symbol_by_name("**NTT-FINAL-ARC**");
    fst_test::ExpectFatal([&] { Read(TableBytes(fields)); }, c.message, "NTT_read_table", id);
  }
  TableFields fields;
  // A type whose low byte is 4 is rejected. The error code is that low byte, not the whole word.
  fields.type = 0x100 | 4;  // a block type, not a table type
  fst_test::ExpectFatal([&] { Read(TableBytes(fields)); }, "Bad table type", "NTT_read_table", 4);
}

// The flag bit tells the record reader that a compact table follows. The network then takes its
// counts from the table (2 states, 3 arcs) and has no start state.
TEST_F(CompactTableTest, ReadAfterItsNetworkRecord) {
  // One state, no arcs, file flag bit 11 (0x90 0x00 is 2048), no labels,
  // byte count 10; then the table; then a second, plain record.
  std::string with_table =
      fst_test::Bytes({0x01, 0x00, 0x90, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x0A});
  std::string plain = fst_test::Bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x09});
  ByteStream in(fst_test::FileOf(with_table + TableBytes(TableFields{}) + plain, 2));
  fst::NetworkVector* nv = fst::NETWORK_FROM_FILE(in.get());
  ASSERT_NE(nullptr, nv);
  ASSERT_EQ(2, nv->count);
  const fst::Network* net = nv->nets[0];
  ASSERT_NE(nullptr, net->table);
  EXPECT_EQ(nullptr, net->start);
  EXPECT_EQ(fst::kNetHasTable | fst::kNetCompacted,
            net->flags & (fst::kNetHasTable | fst::kNetCompacted));
  EXPECT_EQ(2, net->state_count);
  EXPECT_EQ(3, net->arc_count);
  EXPECT_NE(nullptr, nv->nets[1]->start) << "the next record is read from after the table";
  for (int i = 0; i < nv->count; ++i) fst::free_network(nv->nets[i]);
  fst::free_nv(nv);
}

TEST_F(CompactTableTest, ReadVectorOfNothing) {
  ByteStream in("");
  unsigned char* v = fst::NTT_read_vector(0, in.get());
  EXPECT_NE(nullptr, v);
  std::free(v);
  EXPECT_EQ(nullptr, fst::NTT_read_vector(1, in.get()));
}

// Pool usage is sampled before the table is read, so the drops checked after attach count only the
// 3 states and 2 arcs that the network gave back.
TEST_F(CompactTableTest, AttachAndDetach) {
  fst::Network* net = fst_test::BuildNetwork(3, {2}, {{0, "a", 1}, {1, "b", 2}});
  fst::NetworkPools* pools = fst::current_network_pools();
  long states = fst::heap_cells_in_use(pools->states);
  long arcs = fst::heap_cells_in_use(pools->arcs);
  TableFields fields;
  fields.states = 7;
  fields.arcs = 9;
  fst::CompactTable* t = Read(TableBytes(fields));
  ASSERT_NE(nullptr, t);

  fst::attach_compact_table(t, net);
  EXPECT_EQ(t, net->table);
  EXPECT_EQ(nullptr, net->start);
  EXPECT_EQ(nullptr, net->states);
  EXPECT_EQ(fst::kNetHasTable | fst::kNetCompacted,
            net->flags & (fst::kNetHasTable | fst::kNetCompacted));
  EXPECT_EQ(7, net->state_count);
  EXPECT_EQ(9, net->arc_count);
  EXPECT_EQ(states - 3, fst::heap_cells_in_use(pools->states)) << "the states went back";
  EXPECT_EQ(arcs - 2, fst::heap_cells_in_use(pools->arcs));

  // Detach hands back the same table and leaves a single final start state with no arcs. A second
  // detach finds no table and returns null.
  EXPECT_EQ(t, fst::detach_compact_table(net));
  EXPECT_EQ(nullptr, net->table);
  EXPECT_EQ(0, net->flags & (fst::kNetHasTable | fst::kNetCompacted));
  ASSERT_NE(nullptr, net->start);
  EXPECT_TRUE(net->start->flags & fst::kStateFinal);
  EXPECT_EQ(1, net->state_count);
  EXPECT_EQ(0, net->arc_count);
  EXPECT_EQ(nullptr, fst::detach_compact_table(net));

  // Attached again, the table goes with the network.
  fst::attach_compact_table(t, net);
  fst::free_network(net);
}

}  // namespace
