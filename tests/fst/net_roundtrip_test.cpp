// The writer against the reader: networks written and read back are the
// same, and writing what was read gives the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fst/facade.h"
#include "fst/format/net_header.h"
#include "fst/format/net_reader.h"
#include "fst/format/net_writer.h"
#include "fst/model/net_object.h"
#include "fst/model/network_pools.h"
#include "tests/fst/net_test_support.h"
#include "tests/fst/test_support.h"
#include "platform/large_memory.h"

namespace {

using fst::LabelId;
using fst::Network;
using fst::Object;
using fst::Sequence;
using fst_test::ByteStream;
using fst_test::DumpNetwork;

// A fixed date, so that two encodings of one network compare equal.
constexpr std::time_t kDate = 1700000000;

fst::FatChar* Fat(const char* s) { return fst::THIN_TO_FAT(s); }

// Each character is widened to a FatChar, including the terminating zero, and a null package is
// passed when none is given.
LabelId Symbol(const char* name, int kind = fst::kSymbolNamed, const char* package = nullptr) {
  std::vector<fst::FatChar> fat(name, name + std::strlen(name) + 1);
  std::vector<fst::FatChar> pkg;
  if (package != nullptr) pkg.assign(package, package + std::strlen(package) + 1);
  return fst::intern_symbol(fat.data(), package != nullptr ? pkg.data() : nullptr, kind);
}

// Builds a runtime network: state 0 is the start; labels are listed in the
// order of first use (epsilon left out, as after reading).
class Builder {
 public:
  // Index i of states_ is state i: index 0 is the network's start and the rest are made with
  // make_state.
  explicit Builder(int states) : net_(fst::make_network_with_start()) {
    states_.push_back(net_->start);
    for (int i = 1; i < states; ++i) states_.push_back(fst::make_state(nullptr, net_));
  }
  // Records each non-epsilon label once, in first-use order, so that Done builds the labels in the
  // same order a read network has them.
  Builder& Arc(int from, LabelId label, int to) {
    fst::Arc* arc = fst::make_arc(label, states_[to], net_);
    fst::add_arc(arc, states_[from], net_);
    if (label != fst::kEpsilon && std::find(used_.begin(), used_.end(), label) == used_.end()) {
      used_.push_back(label);
    }
    return *this;
  }
  // A final start state also sets the network flag kNetStartFinal, which keeps the state and
  // network flags in agreement.
  Builder& Final(int s) {
    states_[s]->flags |= fst::kStateFinal;
    if (s == 0) net_->flags |= fst::kNetStartFinal;
    return *this;
  }
  // free_object_value is passed with the value as the routine that releases it.
  Builder& Prop(const char* name, Object* value) {
    fst::ADD_PROP(net_, Fat(name), value, fst::free_object_value);
    return *this;
  }
  // Hands the network over with its labels and the sigma derived from them.
  Network* Done() {
    // sigma is cleared after it is freed, so the network holds no freed alphabet while SIGMA
    // rebuilds it from the new labels.
    fst::free_alph(net_->labels);
    fst::free_alph(net_->sigma);
    net_->sigma = nullptr;
    net_->labels =
        fst::LABELS_TO_ALPH(used_.data(), static_cast<int>(used_.size()), fst::kLabelAlph);
    fst::SIGMA(net_);
    return net_;
  }

 private:
  Network* net_;
  std::vector<fst::State*> states_;
  std::vector<LabelId> used_;
};

Object* Int(int v) {
  Object* o = fst::make_object(fst::kObjectInteger, "test");
  o->integer = v;
  return o;
}
Object* Char(fst::FatChar c) {
  Object* o = fst::make_object(fst::kObjectCharacter, "test");
  o->character = c;
  return o;
}
Object* Str(const char* s) {
  Object* o = fst::make_object(fst::kObjectString, "test");
  o->string = Fat(s);
  return o;
}
Object* Sym(const char* package, const char* name) {
  Object* o = fst::make_object(fst::kObjectSymbol, "test");
  o->symbol = {Fat(package), Fat(name)};
  return o;
}
// The data buffer gets size + 1 bytes, so even an empty block has a non-zero allocation; no
// terminator is written and length holds the real size.
fst::ByteBlock* NewBlock(const std::string& bytes) {
  auto* b = static_cast<fst::ByteBlock*>(std::calloc(1, sizeof(fst::ByteBlock)));
  b->length = static_cast<int>(bytes.size());
  b->bytes = static_cast<unsigned char*>(std::malloc(bytes.size() + 1));
  std::memcpy(b->bytes, bytes.data(), bytes.size());
  return b;
}
Object* Block(const std::string& bytes) {
  Object* o = fst::make_object(fst::kObjectByteBlock, "test");
  o->bytes = NewBlock(bytes);
  return o;
}
template <typename T>
T* Array(std::size_t n) {
  // calloc zeroes the elements, and an empty request still gets one slot, so sequences of length 0
  // get a non-null array.
  return static_cast<T*>(std::calloc(n == 0 ? 1 : n, sizeof(T)));
}
// A sequence object of `type` (4 or 5) holding `seq`.
Object* SeqObject(int type, Sequence* seq) {
  Object* o = fst::make_object(type, "test");
  o->sequence = seq;
  return o;
}
// A sequence of objects, each with its own type.
Sequence* Objects(std::vector<Object*> items) {
  Sequence* s = fst::make_sequence(fst::kElementObjects, "test");
  s->length = static_cast<int>(items.size());
  s->objects = Array<Object*>(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) s->objects[i] = items[i];
  return s;
}
// One sequence per element type that is not -1.
std::vector<Sequence*> TypedSequences() {
  std::vector<Sequence*> out;
  Sequence* s = fst::make_sequence(fst::kObjectInteger, "test");
  s->length = 3;
  s->integers = Array<std::int32_t>(3);
  s->integers[0] = -1;
  s->integers[1] = 128;
  s->integers[2] = 0x7FFFFFFF;
  out.push_back(s);
  s = fst::make_sequence(fst::kObjectCharacter, "test");
  s->length = 2;
  s->characters = Array<fst::FatChar>(2);
  s->characters[0] = 'q';
  s->characters[1] = 0x0141;  // a character with a high byte
  out.push_back(s);
  s = fst::make_sequence(fst::kObjectString, "test");
  s->length = 2;
  s->strings = Array<fst::FatChar*>(2);
  s->strings[0] = Fat("one");
  s->strings[1] = Fat("");
  out.push_back(s);
  s = fst::make_sequence(fst::kObjectSymbol, "test");
  s->length = 1;
  s->symbols = Array<fst::SymbolName>(1);
  s->symbols[0] = {Fat("PKG"), Fat("sym")};
  out.push_back(s);
  // This sequence stores its package once for all its strings; the dump prints each element as
  // SHARED:x, SHARED:y.
  s = fst::make_sequence(fst::kElementPackageSymbols, "test");
  s->length = 2;
  s->package = Fat("SHARED");
  s->strings = Array<fst::FatChar*>(2);
  s->strings[0] = Fat("x");
  s->strings[1] = Fat("y");
  out.push_back(s);
  // Tuple and sequence elements get the same nested mixed-object sequence, so both nesting element
  // types are written.
  for (int type : {fst::kObjectTuple, fst::kObjectSequence}) {
    s = fst::make_sequence(type, "test");
    s->length = 1;
    s->sequences = Array<Sequence*>(1);
    s->sequences[0] = Objects({Int(1), Str("in")});
    out.push_back(s);
  }
  s = fst::make_sequence(fst::kObjectByteBlock, "test");
  s->length = 1;
  s->blocks = Array<fst::ByteBlock*>(1);
  s->blocks[0] = NewBlock("\x01\x02");
  out.push_back(s);
  // A sequence with length 0 and no element array.
  out.push_back(fst::make_sequence(fst::kObjectInteger, "test"));  // empty
  return out;
}

class NetRoundTripTest : public fst_test::PoolTest {
 protected:
  // The built networks are freed before PoolTest::TearDown runs, while their pools still exist.
  void TearDown() override {
    for (Network* net : built_) fst::free_network(net);
    PoolTest::TearDown();
  }
  Network* Keep(Network* net) {
    built_.push_back(net);
    return net;
  }
  // The views are held in unique_ptrs until encoding ends because sources holds only raw pointers
  // to them. The fixed date makes two encodings of one network byte-for-byte comparable.
  static std::string Encode(const std::vector<const Network*>& nets) {
    std::vector<std::unique_ptr<fst::NetworkView>> views;
    std::vector<const fst::NetworkSource*> sources;
    for (const Network* net : nets) {
      views.push_back(std::make_unique<fst::NetworkView>(net));
      sources.push_back(views.back().get());
    }
    fst::NetworkFileOptions options;
    options.date = kDate;
    return fst::encode_network_file(sources, options);
  }
  // Writes, reads back and checks that the dumps agree and that writing
  // what was read gives the same bytes.
  void ExpectRoundTrip(const std::vector<const Network*>& nets, const std::string& what) {
    std::string bytes = Encode(nets);
    ByteStream in(bytes);
    fst::NetworkVector* nv = fst::NETWORK_FROM_FILE(in.get());
    // This must be an ASSERT, because the loop below indexes nets by the read count.
    ASSERT_EQ(static_cast<int>(nets.size()), nv->count) << what;
    std::vector<const Network*> read;
    for (int i = 0; i < nv->count; ++i) {
      EXPECT_EQ(DumpNetwork(nets[static_cast<std::size_t>(i)]), DumpNetwork(nv->nets[i]))
          << what << ", network " << i;
      read.push_back(nv->nets[i]);
    }
    // Re-encoding must reproduce every byte, which also checks fields that DumpNetwork does not
    // show.
    EXPECT_EQ(bytes, Encode(read)) << what;
    fst_test::FreeNetworks(nv);
  }

  std::vector<Network*> built_;
};

TEST_F(NetRoundTripTest, LoopsFinalStatesWithoutArcsAndExistingDestinations) {
  LabelId a = Symbol("a"), b = Symbol("b"), c = Symbol("c"), d = Symbol("d"), e = Symbol("e");
  // 1 loops on b and returns to the start on e; 2 is final without arcs and
  // reached twice; 3 is reached only after 2 exists; the start is final.
  Network* net = Keep(Builder(4)
                          .Arc(0, a, 1)
                          .Arc(1, b, 1)
                          .Arc(1, c, 2)
                          .Arc(1, d, 3)
                          .Arc(1, e, 0)
                          .Arc(0, d, 2)
                          .Arc(3, a, 2)
                          .Arc(3, b, 1)
                          .Final(0)
                          .Final(2)
                          .Done());
  // The dump lists each state's arcs in the order they were added and the labels in order of first
  // use.
  EXPECT_EQ(
      "flags 201B arity 1\nlabels {a b c d e}\nsigma {a b c d e}\n"
      "0* -a-> 1 -d-> 2\n1 -b-> 1 -c-> 2 -d-> 3 -e-> 0\n2*\n3 -a-> 2 -b-> 1\n",
      DumpNetwork(net));
  ExpectRoundTrip({net}, "loops");
}

// The case covers pairs with kOther on either side, a pair of two kOther, epsilon alone and
// paired, a symbol with a package, and symbols of three different kinds in one network.
TEST_F(NetRoundTripTest, TransducerWithOtherMembersEpsilonAndMixedSymbolKinds) {
  LabelId a = Symbol("a", fst::kSymbolFatString), b = Symbol("b", fst::kSymbolCharCode);
  LabelId c = Symbol("c", fst::kSymbolFatChar), tag = Symbol("+pl", fst::kSymbolNamed, "PKG");
  Network* net = Keep(Builder(5)
                          .Arc(0, fst::intern_pair(a, fst::kOther), 1)
                          .Arc(0, fst::intern_pair(fst::kOther, b), 1)
                          .Arc(0, fst::kOther, 2)
                          .Arc(1, fst::intern_pair(fst::kOther, fst::kOther), 2)
                          .Arc(1, fst::kEpsilon, 3)
                          .Arc(2, fst::intern_pair(tag, fst::kEpsilon), 3)
                          .Arc(3, fst::intern_pair(fst::kEpsilon, c), 4)
                          .Arc(3, a, 4)
                          .Final(4)
                          .Done());
  ExpectRoundTrip({net}, "transducer");

  // Atoms of one kind take the compact element types; check each alone.
  for (int kind :
       {fst::kSymbolCharCode, fst::kSymbolFatChar, fst::kSymbolFatString, fst::kSymbolNamed}) {
    // Each network has one atom of a single kind, so the writer can choose that kind's compact
    // element type.
    Network* one = Keep(Builder(2).Arc(0, Symbol("k", kind), 1).Final(1).Done());
    ExpectRoundTrip({one}, "atoms of kind " + std::to_string(kind));
  }
}

TEST_F(NetRoundTripTest, PropertiesOfEveryObjectType) {
  Builder builder(2);
  builder.Arc(0, Symbol("a"), 1).Final(1);
  builder.Prop("VECTORIZE-N", Int(1))
      .Prop("NEGATIVE", Int(-70000))
      .Prop("CHAR", Char(0x00E9))
      .Prop("STRING", Str("text with \xE9"))
      .Prop("SYMBOL", Sym("LISP", "T"))
      .Prop("TUPLE", SeqObject(fst::kObjectTuple, Objects({Sym("KEYWORD", "a"), Int(3)})))
      .Prop("BYTES", Block(std::string("\0\xFF\x44", 3)));
  // The SEQ names follow the order of TypedSequences: SEQ1 is the character sequence and SEQ4 the
  // package-symbol sequence.
  int i = 0;
  for (Sequence* s : TypedSequences()) {
    builder.Prop(("SEQ" + std::to_string(i++)).c_str(), SeqObject(fst::kObjectSequence, s));
  }
  builder.Prop("OBJECTS",
               SeqObject(fst::kObjectSequence,
                         Objects({Int(5), Char('z'), Str("s"), Sym("P", "n"),
                                  SeqObject(fst::kObjectTuple, Objects({})), Block("blk")})));
  Network* net = Keep(builder.Done());
  std::string dump = DumpNetwork(net);
  EXPECT_NE(std::string::npos, dump.find("prop SEQ4 = (SHARED:x SHARED:y)\n")) << dump;
  // 0x0141 prints as #\<1,65>: high byte 1 and low byte 0x41, which is 65.
  EXPECT_NE(std::string::npos, dump.find("prop SEQ1 = (#\\q #\\<1,65>)\n")) << dump;
  ExpectRoundTrip({net}, "properties");
}

TEST_F(NetRoundTripTest, SigmaIsSavedOnlyWhenItDiffersFromTheLabels) {
  LabelId a = Symbol("a"), z = Symbol("z");
  Network* plain = Keep(Builder(2).Arc(0, a, 1).Final(1).Done());
  // wider starts with the same labels as plain; only its sigma grows, by z and kOther.
  Network* wider = Keep(Builder(2).Arc(0, a, 1).Final(1).Done());
  fst::sigma_add(wider->sigma, z);
  fst::sigma_add(wider->sigma, fst::kOther);
  ExpectRoundTrip({plain, wider}, "sigma");

  // A count of 11 characters followed by the 22-byte wide form of SAVED-SIGMA, the same layout
  // that Wide builds in the reader test.
  const std::string saved =
      fst_test::Bytes({11}) + std::string("\0S\0A\0V\0E\0D\0-\0S\0I\0G\0M\0A", 22);
  EXPECT_EQ(std::string::npos, Encode({plain}).find(saved));
  EXPECT_NE(std::string::npos, Encode({wider}).find(saved));
}

// The network is set up by hand in compacted form, with a raw arc block of 6 bytes and a start
// offset of 1, instead of through Builder.
TEST_F(NetRoundTripTest, CompactedNetworkKeepsItsArcBlock) {
  Network* net = Keep(fst::MAKE_NETWORK());
  LabelId a = Symbol("a"), b = Symbol("b");
  const LabelId ids[] = {a, fst::kEpsilon, b};
  // The label list includes epsilon at position 1; compact_labels keeps that copy after reading.
  net->labels = fst::LABELS_TO_ALPH(ids, 3, fst::kLabelAlph);
  net->compact_labels = fst::copy_alph(net->labels);
  net->flags |= fst::kNetCompacted | fst::kNetStateHeaders | fst::kNetStartFinal;
  net->state_count = 3;
  net->arc_count = 2;
  net->arc_block_length = 6;
  net->start_offset = 1;
  net->arc_block = static_cast<unsigned char*>(platform::AllocateLarge(6));
  std::memcpy(net->arc_block, "\x01\x60\x04\x61\x05\x00", 6);

  std::string bytes = Encode({net});
  ByteStream in(bytes);
  fst::NetworkVector* nv = fst::NETWORK_FROM_FILE(in.get());
  const Network* read = nv->nets[0];
  // The read labels and sigma drop epsilon, giving {a b}, while compact_labels below still shows
  // it as 0 between a and b.
  EXPECT_EQ("flags A200 arity 1\nlabels {a b}\nsigma {a b}\nblock 6 start 1\n", DumpNetwork(read));
  EXPECT_EQ("{a 0 b}", fst_test::AlphabetText(read->compact_labels));
  EXPECT_EQ(0, std::memcmp(read->arc_block, net->arc_block, 6));
  EXPECT_EQ(3, read->state_count);
  EXPECT_EQ(2, read->arc_count);
  // The compacted network must re-encode to the same bytes, including its arc block.
  EXPECT_EQ(bytes, Encode({read}));
  fst_test::FreeNetworks(nv);
}

TEST_F(NetRoundTripTest, HeaderKeepsTheSignatureFirst) {
  Network* net = Keep(Builder(1).Done());
  fst::NetworkView view(net);
  // Dates whose low byte would be 'D' at offset 10, and header texts whose
  // length would put a 'D' in the header length.
  const std::time_t d_date = kDate - (kDate + 2208988800LL) % 256 + 0x44;
  static const struct {
    const char* text;
    bool d_date;
  } kCases[] = {{"", false},
                {"x", true},
                {"thirty characters of text here", false},
                {"a header text", false}};
  for (const auto& c : kCases) {
    fst::NetworkFileOptions options;
    options.header_text = c.text;
    options.date = c.d_date ? d_date : kDate;
    std::string bytes = fst::encode_network_file({&view}, options);
    // The byte at offset 6 gives the offset of the signature.
    const std::size_t location = static_cast<unsigned char>(bytes[6]);
    // The first 'D' at or after offset 10 must be the signature itself; a 'D' produced by the date
    // or the header length would come first and fail this check.
    EXPECT_EQ(location, bytes.find('D', 10)) << c.text;
    EXPECT_EQ(0, bytes.compare(location, 18, std::string("Direr Corporation", 18))) << c.text;
    ByteStream in(bytes);
    EXPECT_TRUE(fst::fst_has_signature(in.get())) << c.text;
    long counter = 0;
    // counter receives the number of bytes read; the header must report the whole encoding's
    // length and one network.
    fst::FileHeader* header = fst::READ_HEADER(in.get(), &counter);
    ASSERT_NE(nullptr, header) << c.text;
    EXPECT_EQ(bytes.size(), header->file_length) << c.text;
    EXPECT_EQ(1u, header->network_count);
  }
}

TEST_F(NetRoundTripTest, WhatTheFormatCannotHoldIsRefused) {
  Network* net = Keep(Builder(2).Arc(0, Symbol("a"), 1).Done());
  fst::NetworkView view(net);
  fst::NetworkFileOptions options;
  options.header_text = "Dictionary";
  // "Dictionary" contains a 'D', so it is refused with the character code of 'D' as the error
  // code.
  fst_test::ExpectFatal([&] { fst::encode_network_file({&view}, options); },
                        "Header text with a zero byte or a 'D'", "encode_network_file", 'D');
  // 236 characters are refused, and the length itself is reported as the error code.
  options.header_text = std::string(236, 'x');
  fst_test::ExpectFatal([&] { fst::encode_network_file({&view}, options); }, "Header text too long",
                        "encode_network_file", 236);

  // Pairing a symbol with itself makes the tuple that the record encoder refuses, and the error
  // code is that pair's label id.
  LabelId same = fst::intern_pair(Symbol("a"), Symbol("a"));
  Network* tuple = Keep(Builder(2).Arc(0, same, 1).Done());
  fst::NetworkView tuple_view(tuple);
  std::string out;
  fst_test::ExpectFatal([&] { fst::encode_network_record(tuple_view, &out); },
                        "Tuple of equal members cannot be written", "encode_network_record", same);
}

}  // namespace
