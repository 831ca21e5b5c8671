// Arc blocks byte by byte: the destination encodings and their position
// rules, arc and state headers, the encoder's layout and the load-time
// check of damaged blocks.
#include "fst/format/arc_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fst/lookup_support.h"
#include "tests/fst/net_test_support.h"
#include "tests/fst/test_support.h"

namespace {

using fst::BlockCursor;
using fst_test::Bytes;

const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

BlockCursor At(const std::string& block, std::uint32_t pos) {
  return BlockCursor{U(block), pos, static_cast<std::uint32_t>(block.size())};
}

TEST(ArcBlockTest, DestinationsByPosition) {
  // `pos` is the offset of the field's first byte; bytes before it are
  // padding (0xEE) so that the field lands there.
  static const struct {
    int type;
    std::uint32_t pos;
    std::string field;
    std::uint32_t want;
  } kCases[] = {
      {0, 1, Bytes({0x05}), 5},
      {0, 1, Bytes({0x81, 0x02}), 130},           // 1 << 7 | 2
      {0, 2, Bytes({0xFF, 0xFF, 0x7F}), 0x1FFFFF},  // three full groups
      {1, 1, Bytes({0xFE}), 254},
      {2, 1, Bytes({0x01, 0x02}), 258},  // odd: b0 * 256 + b1
      {2, 2, Bytes({0x01, 0x02}), 513},  // even: b1 * 256 + b0
      {3, 3, Bytes({0x01, 0x02, 0x03}), 0x010302},  // odd: b0 b2 b1
      {3, 4, Bytes({0x01, 0x02, 0x03}), 0x020103},  // even: b1 b0 b2
      {4, 1, Bytes({0x01, 0x02, 0x03, 0x04}), 0x01030204},  // pos % 4 = 1: b0 b2 b1 b3
      {4, 3, Bytes({0x01, 0x02, 0x03, 0x04}), 0x01030204},  // pos % 4 = 3: the same
      {4, 2, Bytes({0x01, 0x02, 0x03, 0x04}), 0x02010403},  // pos % 4 = 2: b1 b0 b3 b2
      {4, 4, Bytes({0x01, 0x02, 0x03, 0x04}), 0x04030201},  // pos % 4 = 0: b3 b2 b1 b0
      {99, 1, Bytes({0x01, 0x02, 0x03, 0x04}), 0x01020304},
      {99, 4, Bytes({0x01, 0x02, 0x03, 0x04}), 0x01020304},
  };
  for (const auto& c : kCases) {
    std::string block = std::string(c.pos, '\xEE') + c.field + "\xEE";
    BlockCursor cursor = At(block, c.pos);
    std::uint32_t dest = 0;
    ASSERT_TRUE(fst::read_destination(c.type, &cursor, &dest)) << c.type << " at " << c.pos;
    EXPECT_EQ(c.want, dest) << c.type << " at " << c.pos;
    EXPECT_EQ(c.pos + c.field.size(), cursor.pos) << c.type << " at " << c.pos;
    BlockCursor skip = At(block, c.pos);
    ASSERT_TRUE(fst::skip_destination(c.type, &skip));
    EXPECT_EQ(cursor.pos, skip.pos) << c.type << " at " << c.pos;
  }
}

TEST(ArcBlockTest, EncodedDestinationsReadBackAtEveryPosition) {
  static const std::uint32_t kValues[] = {0, 1, 127, 128, 255, 256, 65535, 65536, 0xFFFFFF,
                                          0x1000000, 0x7FFFFFFF};
  for (int type : {0, 1, 2, 3, 4, 99}) {
    std::uint32_t largest = type == 1 ? 0xFF : type == 2 ? 0xFFFF : type == 3 ? 0xFFFFFF : 0x7FFFFFFF;
    for (std::uint32_t pos = 1; pos <= 4; ++pos) {
      for (std::uint32_t v : kValues) {
        if (v > largest) continue;
        std::string block(pos, '\0');
        fst::put_destination(type, v, &block);
        EXPECT_EQ(static_cast<std::size_t>(fst::destination_size(type, v)), block.size() - pos);
        BlockCursor c = At(block, pos);
        std::uint32_t dest = 0;
        ASSERT_TRUE(fst::read_destination(type, &c, &dest));
        EXPECT_EQ(v, dest) << "type " << type << " at " << pos;
        EXPECT_EQ(block.size(), c.pos);
      }
    }
  }
}

TEST(ArcBlockTest, ArcHeaders) {
  static const struct {
    int type;
    std::uint32_t index;
    bool last, final;
    std::string bytes;
  } kCases[] = {
      {1, 5, true, true, Bytes({0x65})},   // bit 6 final, bit 5 last, index 5
      {1, 31, false, false, Bytes({0x1F})},
      {1, 32, false, true, Bytes({0xC0, 0x20})},  // 5 + 7 bits: 0, then 32
      {0, 40, true, false, Bytes({0xA0, 0x28})},
      {4, 4096, false, false, Bytes({0x80, 0xA0, 0x00})},  // 0, 0x20, 0x00
      {99, 5, true, true, Bytes({0x00, 0x17})},  // 5 << 2 | 2 | 1, high byte first
      {99, 0x3FFF, false, false, Bytes({0xFF, 0xFC})},
  };
  for (const auto& c : kCases) {
    std::string out;
    fst::put_compact_arc_header(c.type, c.index, c.last, c.final, &out);
    EXPECT_EQ(c.bytes, out) << c.type << " " << c.index;
    BlockCursor cursor = At(out, 0);
    fst::ArcHeader arc;
    ASSERT_TRUE(fst::read_arc_header(c.type, &cursor, &arc));
    EXPECT_EQ(c.index, arc.index);
    EXPECT_EQ(c.last, arc.last);
    EXPECT_EQ(c.final, arc.final);
    EXPECT_EQ(out.size(), cursor.pos);
  }
}

TEST(ArcBlockTest, FieldsRunningPastTheEndAreNotRead) {
  enum Field { kHeader, kDestination, kStateHeader };
  static const struct {
    const char* what;
    Field field;
    int type;
    std::string block;
  } kCases[] = {
      {"header continued past the end", kHeader, 1, Bytes({0x01, 0x80})},
      {"type-99 word cut", kHeader, 99, Bytes({0x01, 0x00})},
      {"type-2 destination cut", kDestination, 2, Bytes({0x01, 0x02})},
      {"type-4 destination cut", kDestination, 4, Bytes({0x01, 0x02, 0x03, 0x04})},
      {"type-0 destination continued", kDestination, 0, Bytes({0x01, 0x81, 0x81})},
      {"state header continued", kStateHeader, 3, Bytes({0x01, 0x81})},
      {"type-99 state header cut", kStateHeader, 99, Bytes({0x01, 0x00, 0x00, 0x00})},
  };
  for (const auto& c : kCases) {
    BlockCursor cursor = At(c.block, 1);
    fst::ArcHeader arc;
    std::uint32_t dest;
    switch (c.field) {
      case kHeader: EXPECT_FALSE(fst::read_arc_header(c.type, &cursor, &arc)) << c.what; break;
      case kDestination:
        EXPECT_FALSE(fst::read_destination(c.type, &cursor, &dest)) << c.what;
        EXPECT_FALSE(fst::skip_destination(c.type, &cursor)) << c.what;
        break;
      case kStateHeader: EXPECT_FALSE(fst::skip_state_header(c.type, &cursor)) << c.what; break;
    }
    EXPECT_EQ(1u, cursor.pos) << c.what << ": the cursor stays";
  }
  // A cursor already beyond its block (a destination past the end) reads
  // nothing either.
  std::string block = Bytes({0x01, 0x02});
  BlockCursor beyond = At(block, 7);
  fst::ArcHeader arc;
  std::uint32_t dest;
  EXPECT_FALSE(fst::read_arc_header(1, &beyond, &arc));
  EXPECT_FALSE(fst::read_arc_header(99, &beyond, &arc));
  EXPECT_FALSE(fst::read_destination(4, &beyond, &dest));
  EXPECT_FALSE(fst::skip_state_header(99, &beyond));
}

class CompactGlobalsTest : public fst_test::RuntimeTest {};

TEST_F(CompactGlobalsTest, FirstByteChoosesTheDecoders) {
  static const struct {
    int byte, width, header_width;
    bool fixed;
  } kAccepted[] = {
      {0, 0, 0, false}, {1, 1, 0, false}, {2, 2, 0, false}, {3, 3, 0, false},
      {4, 4, 0, false}, {99, 4, 4, true}, {100, 4, 4, true},
  };
  for (const auto& c : kAccepted) {
    fst::INIT_COMPACT_NET_GLOBALS(c.byte);
    const fst::CompactDecoding& d = fst::compact_decoding();
    EXPECT_EQ(c.byte, d.type);
    EXPECT_EQ(c.width, d.destination_width) << c.byte;
    EXPECT_EQ(c.header_width, d.state_header_width) << c.byte;
    EXPECT_EQ(c.fixed, d.fixed_records) << c.byte;
  }
  for (int bad : {5, 98, 101, 255}) {
    fst_test::ExpectFatal([bad] { fst::INIT_COMPACT_NET_GLOBALS(bad); }, "Bad first byte",
                          "INIT_COMPACT_NET_GLOBALS", bad);
  }
}

class ArcBlockEncodeTest : public fst_test::LookupTest {};

TEST_F(ArcBlockEncodeTest, SmallNetworkBytes) {
  // 0 -a-> 1 -b-> 2 (final), 0 -b-> 2: label b is used twice, so it takes
  // index 0 and a index 1; state 2 has no arcs (index 2 = label count).
  fst::Network* net = fst_test::BuildNetwork(3, {2}, {{0, "a", 1}, {1, "b", 2}, {0, "b", 2}});
  {
    fst::NetworkView view(net);
    fst::ArcBlockSource plain(view, 1, false);
    // offsets: 1 state 0, 5 state 1, 7 state 2 (depth first: 0, 1, 2)
    EXPECT_EQ(Bytes({0x01,                     // type 1
                     0x01, 0x05, 0x60, 0x07,   // state 0: a -> 5; last, final b -> 7
                     0x60, 0x07,               // state 1: last, final b -> 7
                     0x22}),                   // state 2: no arcs
              plain.image().block);
    EXPECT_EQ(1, plain.image().start_offset);
    EXPECT_EQ(std::vector<fst::LabelId>({fst_test::LabelOf("b"), fst_test::LabelOf("a")}),
              plain.image().labels);
    EXPECT_EQ(3, plain.image().states);
    EXPECT_EQ(3, plain.image().arcs);
    EXPECT_EQ(fst::kNetCompacted, plain.compacted()->flags & (fst::kNetCompacted | fst::kNetStateHeaders));

    fst::ArcBlockSource headed(view, 99, true);
    EXPECT_EQ(Bytes({99,
                     0, 0, 0, 0, 0x00, 0x04, 0, 0, 0, 17, 0x00, 0x03, 0, 0, 0, 27,  // state 0
                     0, 0, 0, 1, 0x00, 0x03, 0, 0, 0, 27,                           // state 1
                     0, 0, 0, 2, 0x00, 0x0A}),                                      // state 2
              headed.image().block);
    EXPECT_TRUE(headed.compacted()->flags & fst::kNetStateHeaders);
  }
  fst::free_network(net);
}

TEST_F(ArcBlockEncodeTest, BlockTooLongForTheType) {
  // 300 states in a chain: offsets pass 255, which one byte cannot name.
  std::vector<fst_test::ArcSpec> arcs;
  for (int i = 0; i < 300; ++i) arcs.push_back({i, "a", i + 1});
  fst::Network* net = fst_test::BuildNetwork(301, {300}, arcs);
  fst::NetworkView view(net);
  fst_test::ExpectFatal([&view] { fst::ArcBlockSource s(view, 1, false); },
                        "Block too long for the compaction type", "encode_arc_block", 1);
  fst::ArcBlockSource wide(view, 2, false);
  EXPECT_EQ(1 + 300 * 3 + 1, static_cast<int>(wide.image().block.size()));
  fst::free_network(net);
}

// A compacted network over a hand-written block, for the load-time check.
class CheckBlockTest : public fst_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ids_ = {fst::intern_symbol_by_name("a"), fst::intern_symbol_by_name("b")};
    labels_ = fst::Alphabet{fst::kLabelAlph, 2, 2, ids_.data()};
    // Type 1, start at 1: a -> 5, last b -> 7 (final); 5: last b -> 7;
    // 7: no arcs. Bytes after offset 7 are reached by nothing.
    block_ = Bytes({0x01, 0x00, 0x05, 0x61, 0x07, 0x61, 0x07, 0x22, 0xFF, 0xFF});
  }
  // Checks the block; returns the offsets of the states marked as still
  // reading input.
  std::vector<int> Check() {
    fst::Network net{};
    net.flags = fst::kNetCompacted;
    net.compact_labels = &labels_;
    net.arc_block = reinterpret_cast<unsigned char*>(block_.data());
    net.arc_block_length = static_cast<std::int32_t>(block_.size());
    net.start_offset = start_;
    fst::check_arc_block(&net);
    std::vector<int> reading;
    for (std::size_t at = 0; at < block_.size(); ++at) {
      if ((net.arc_block_reads[at / 8] >> (at % 8)) & 1) reading.push_back(static_cast<int>(at));
    }
    std::free(net.arc_block_reads);
    return reading;
  }
  void ExpectDamaged(int offset) {
    fst_test::ExpectFatal([this] { Check(); }, "Damaged arc block", "check_arc_block", offset);
  }
  void SetByte(std::size_t at, int value) { block_[at] = static_cast<char>(value); }

  std::vector<fst::LabelId> ids_;
  fst::Alphabet labels_{};
  std::string block_;
  std::int32_t start_ = 1;
};

TEST_F(CheckBlockTest, SoundBlockPasses) {
  EXPECT_EQ(std::vector<int>({1, 5}), Check());  // the unreached 0xFF bytes are not looked at
  SetByte(7, 0x3F);  // a first index beyond the labels is a state without arcs
  Check();
}

TEST_F(CheckBlockTest, DestinationBeyondTheBlock) {
  SetByte(2, 10);  // the length
  ExpectDamaged(2);
}

TEST_F(CheckBlockTest, HeaderCutByTheEnd) {
  block_.resize(8);
  SetByte(7, 0x80);  // a continued header at the last byte
  ExpectDamaged(7);
}

TEST_F(CheckBlockTest, LabelIndexBeyondTheLabelsAfterTheFirstArc) {
  SetByte(3, 0x62);  // second arc of the start state: index 2 of 2 labels
  ExpectDamaged(3);
}

TEST_F(CheckBlockTest, StartOutsideTheBlock) {
  start_ = 10;
  ExpectDamaged(10);
}

TEST_F(CheckBlockTest, BadTypeAndEmptyBlock) {
  SetByte(0, 7);
  fst_test::ExpectFatal([this] { Check(); }, "Bad first byte", "INIT_COMPACT_NET_GLOBALS", 7);
  block_.clear();
  start_ = 0;
  fst_test::ExpectFatal([this] { Check(); }, "Empty arc block", "check_arc_block", 0);
}

TEST_F(CheckBlockTest, StatesThatCanStillReadInput) {
  ids_[1] = fst_test::LabelOf("x:%e");  // index 1 reads nothing
  static const struct {
    const char* what;
    std::string block;
    std::vector<int> reading;
  } kCases[] = {
      // 1: a -> 3; 3: <x:0> -> 5; 5: no arcs. Only 1 reads.
      {"a tail that reads nothing", Bytes({0x01, 0x20, 0x03, 0x21, 0x05, 0x22}), {1}},
      // 3 also loops to itself on <x:0>: a state on a cycle counts as
      // reading, as nothing marks it dead for sure.
      {"a loop in the tail", Bytes({0x01, 0x20, 0x03, 0x01, 0x03, 0x21, 0x07, 0x22}), {1, 3}},
      // 1: <x:0> -> 3; 3: a -> 5: reading below an epsilon arc.
      {"reading below", Bytes({0x01, 0x21, 0x03, 0x20, 0x05, 0x22}), {1, 3}},
      // The start loops to itself on a: cycles end the walk.
      {"self loop", Bytes({0x01, 0x20, 0x01}), {1}},
  };
  for (const auto& c : kCases) {
    block_ = c.block;
    EXPECT_EQ(c.reading, Check()) << c.what;
  }
}

}  // namespace
