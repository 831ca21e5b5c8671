/*
 * Tests the network file reader by feeding it hand-built byte records and checking what comes
 * back. The areas covered are single records read from a stream, whole files read into a vector,
 * variable-length integers, short byte blocks, fatal errors, count mismatches and the progress
 * bar. The fixture loads bytes through ByteStream, turns each network into text with DumpNetwork,
 * and sums the cells held by the state and arc pools and the network and alphabet heaps. A test
 * can take that sum before a failing load and check it afterwards to catch leaks. Chain is a
 * NetworkSource that the writer encodes, so tests can build inputs too large to write out by hand.
 */
#include "fst/format/net_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "fst/base/heap.h"
#include "fst/model/network_pools.h"
#include "tests/fst/net_test_support.h"
#include "tests/fst/test_support.h"

namespace {

using fst_test::Bytes;
using fst_test::ByteStream;
using fst_test::DumpNetwork;
using fst_test::FileOf;

// The smallest record: 1 state, 0 arcs, flags 0, no properties, an empty
// atom sequence of element type 0, no labels, arity 1, byte count 9.
const std::string kOneState = Bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x09});

// Two states, one arc labelled by the symbol "a" to a final state without
// arcs: counts 2 and 1, flags 0, no properties, atoms: 1 of element type 2
// (the wide string 00 61), labels: 1 of arity 1 naming atom 2, arc header
// 0x70 (bit 6, last arc, final destination, label 0), destination number 1
// (the next state number: a new state without arcs), byte count 15.
const std::string kOneArc = Bytes(
    {0x02, 0x01, 0x00, 0x00, 0x01, 0x02, 0x01, 0x00, 0x61, 0x01, 0x01, 0x02, 0x70, 0x01, 0x0F});

// `body` followed by its one-byte byte count.
std::string Counted(const std::string& body) {
  // The appended count includes its own byte: a 14-byte body gets 0x0F, as in kOneArc, whose last
  // byte is 0x0F after 14 others. The char cast wraps for bodies longer than 254 bytes.
  return body + std::string(1, static_cast<char>(body.size() + 1));
}

// A property name as a wide string.
std::string Wide(const std::string& s) {
  // The leading byte is the character count, not the byte count, and each character is written as
  // a zero high byte followed by the character; for example "a" becomes 01 00 61. Names longer
  // than 255 characters wrap in the cast.
  std::string out(1, static_cast<char>(s.size()));
  for (char c : s) out += std::string(1, '\0') + c;
  return out;
}

// CellsInUse depends on pools_ from PoolTest, so it must be called only while that fixture is set
// up.
class NetReaderTest : public fst_test::PoolTest {
 protected:

  // Loads a whole file; the caller frees the vector.
  static fst::NetworkVector* Load(const std::string& file) {
    ByteStream in(file);
    return fst::NETWORK_FROM_FILE(in.get());
  }
  // Concatenates the dumps in file order and frees the vector before returning, so tests compare
  // plain text and hold no networks.
  static std::string LoadDump(const std::string& file) {
    fst::NetworkVector* nv = Load(file);
    std::string dump;
    for (int i = 0; i < nv->count; ++i) dump += DumpNetwork(nv->nets[i]);
    fst_test::FreeNetworks(nv);
    return dump;
  }
  // A baseline taken before a load and compared after it shows any pool or heap cell that a failed
  // load left allocated.
  long CellsInUse() const {
    return fst::heap_cells_in_use(pools_->states) + fst::heap_cells_in_use(pools_->arcs) +
           fst::heap_cells_in_use(fst::networks_heap()) +
           fst::heap_cells_in_use(fst::alphabets_heap());
  }

};

// Each record is followed by "NEXT"; the stream position must equal the record size, which proves
// the reader stops at the byte count and leaves the following bytes alone.
TEST_F(NetReaderTest, TheTwoSmallestRecordsReadExactly) {
  for (const std::string* record : {&kOneState, &kOneArc}) {
    ByteStream in(*record + "NEXT");
    fst::Network* net = fst::NETWORK_FROM_STREAM(in.get());
    ASSERT_NE(nullptr, net);
    EXPECT_EQ(static_cast<long>(record->size()), in.position()) << "reads the record, no more";
    fst::free_network(net);
  }
  // Both records in one file with a network count of 2 must come back in order; the final state is
  // marked with '*' in the dump.
  EXPECT_EQ(
      "flags 0010 arity 1\nlabels {}\nsigma {}\n0\n"
      "flags 0010 arity 1\nlabels {a}\nsigma {a}\n0 -a-> 1\n1*\n",
      LoadDump(FileOf(kOneState + kOneArc, 2)));
  // The state and arc counts come from the record's first two numbers, 2 and 1 for kOneArc.
  fst::NetworkVector* nv = Load(FileOf(kOneArc));
  EXPECT_EQ(2, nv->nets[0]->state_count);
  EXPECT_EQ(1, nv->nets[0]->arc_count);
  fst_test::FreeNetworks(nv);
}

// The stated values fix the layout. 0x80 on a byte means more bytes follow, and 0x40 on the first
// byte is the sign. For example, 0x81 0x00 is 1 shifted by 7 plus 0, which is 128; 0xC1 0x7F is
// minus (128 + 127), which is -255; and a lone 0x40 is zero.
TEST_F(NetReaderTest, VariableLengthNumbers) {
  static const struct {
    std::string bytes;
    int value;
  } kCases[] = {
      {Bytes({0x05}), 5},         {Bytes({0x45}), -5},
      {Bytes({0x81, 0x00}), 128}, {Bytes({0xC1, 0x7F}), -255},
      {Bytes({0x3F}), 63},        {Bytes({0x40}), 0},  // negative zero
      {Bytes({0x80, 0x01}), 1},   {Bytes({0x87, 0xFF, 0xFF, 0xFF, 0x7F}), 0x7FFFFFFF},
  };
  for (const auto& c : kCases) {
    // The leading 0x00 is the object type byte, so get_object decodes the following number as an
    // integer object.
    ByteStream in(Bytes({0x00}) + c.bytes);  // an integer object
    fst::Object* object = fst::get_object(in.get());
    EXPECT_EQ(c.value, object->integer) << c.value;
    fst::free_object(object);
  }
}

// The block declares 10 bytes but only 2 follow. The reader warns with the count that arrived and
// returns a block of length 2 holding those bytes, instead of failing.
TEST_F(NetReaderTest, ShortByteBlockKeepsWhatArrived) {
  ByteStream in(Bytes({0x06, 0x0A, 0x01, 0x02}));  // a block of 10 bytes, 2 there
  fst_test::OutputCapture capture;
  fst::Object* object = fst::get_object(in.get());
  EXPECT_EQ("% Warning: Read error in 'GET_BYTE_BLOCK' (2)\n", capture.err());
  ASSERT_EQ(2, object->bytes->length);
  EXPECT_EQ(0x02, object->bytes->bytes[1]);
  fst::free_object(object);
}

TEST_F(NetReaderTest, FatalErrorsFreeEverythingAndTheNextLoadWorks) {
  // After the prefix 01 00 00 01 (one state, no arcs, flags 0, one property), this one-character
  // wide name is the property name; the bytes that follow are the property value.
  const std::string name = Wide("a");
  const std::string kMax = Bytes({0x87, 0xFF, 0xFF, 0xFF, 0x7F});  // 2^31 - 1
  // Each 01 05 opens one more single-element sequence; 70 levels exceed the limit, and the
  // expected error reports 64 as its code.
  std::string deep = Bytes({0x05});  // a sequence object, then nested sequences
  for (int i = 0; i < 70; ++i) deep += Bytes({0x01, 0x05});
  static const struct Case {
    const char* what;
    std::string file;
    const char* message;
    const char* routine;
    int code;
  } kCases[] = {
      {"record cut short", FileOf(Bytes({0x02, 0x01, 0x00})), "Unexpected end-of-file",
       "NETWORK_FROM_STREAM", 0},
      {"a second record missing", FileOf(kOneArc, 2), "Unexpected end-of-file",
       "NETWORK_FROM_STREAM", 0},
      {"object type 7", FileOf(Bytes({0x01, 0x00, 0x00, 0x01}) + name + Bytes({0x07})),
       "Illegal object type", "get_object", 7},
      {"sequence element type 9",
       FileOf(Bytes({0x01, 0x00, 0x00, 0x01}) + name + Bytes({0x05, 0x01, 0x09})),
       "Illegal sequence type", "get_sequence", 9},
      {"negative string length", FileOf(Bytes({0x01, 0x00, 0x00, 0x01, 0x41})), "Bad string length",
       "GET_FAT_STR", -1},
      {"number beyond 32 bits",
       FileOf(Bytes({0x01, 0x00, 0x00, 0x01}) + name + Bytes({0x00, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F})),
       "Number too large", "get_object", 0},
      {"sequences nested 70 deep", FileOf(Bytes({0x01, 0x00, 0x00, 0x01}) + name + deep),
       "Sequences nested too deeply", "get_sequence", 64},
      {"atom element type 5", FileOf(Bytes({0x01, 0x00, 0x00, 0x00, 0x01, 0x05})),
       "Illegal symbol type", "get_atoms", 5},
      {"atom object of type 4", FileOf(Bytes({0x01, 0x00, 0x00, 0x00, 0x01, 0x41, 0x04})),
       "Unimplemented object type", "get_atoms", 4},
      {"arity 0", FileOf(Bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})), "Bad arity",
       "GET_ALPHABET", 0},
      {"label atom -2", FileOf(Bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x42, 0x00})),
       "Illegal negative label", "GET_ALPHABET", -2},
      {"label atom beyond the atoms",
       FileOf(Bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x02})),
       "Atom index out of range", "GET_ALPHABET", 2},
      {"two epsilon labels",
       FileOf(Bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x0B})),
       "Two epsilons?", "REMOVE_EPSILON", 0},
      {"arc header without bit 6", FileOf(kOneArc.substr(0, 12) + Bytes({0x30, 0x01, 0x0F})),
       "Bad arc header", "get_arc", 0x30},
      {"label position beyond the labels",
       FileOf(kOneArc.substr(0, 12) + Bytes({0x71, 0x01, 0x0F})), "Label position out of range",
       "get_arc", 1},
      {"destination beyond the states made",
       FileOf(kOneArc.substr(0, 12) + Bytes({0x70, 0x05, 0x0F})), "no state at loc", "get_arc", 5},
      {"more states than declared", FileOf(Bytes({0x01}) + kOneArc.substr(1)),
       "More states than declared", "get_arc", 1},
      {"arc block cut short",
       FileOf(Bytes({0x01, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0A, 0x01})),
       "Read error", "GET_ARC_BLOCK", 0},
      {"empty arc block",
       FileOf(Bytes({0x01, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01})),
       "Empty arc block", "GET_ARC_BLOCK", 0},
      {"start beyond the arc block",
       FileOf(
           Bytes({0x01, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x02, 0x01, 0x01})),
       "Start offset outside the arc block", "GET_ARC_BLOCK", 2},
      {"SAVED-SIGMA an integer",
       FileOf(Counted(Bytes({0x01, 0x00, 0x00, 0x01}) + Wide("SAVED-SIGMA") +
                      Bytes({0x00, 0x05, 0x00, 0x00, 0x00, 0x01}))),
       "Unexpected type of SAVED-SIGMA", "RECOVER_SIGMA", 0},
      {"compact network table cut short",
       FileOf(Bytes({0x01, 0x00, 0x90, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x63})),
       "Read failed.", "NTT_read_table", 0},
      {"record without states", FileOf(Bytes({0x00})), "Missing network", "NETWORK_FROM_FILE", 0},
      // Counts and lengths of 2^31 - 1 in a file of a few bytes: nothing is
      // allocated for them before their bytes arrive (the sanitizer build
      // refuses allocations that large).
      {"2^31 - 1 states and arcs",
       FileOf(kMax + kMax + Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x01})), "Unexpected end-of-file",
       "NETWORK_FROM_STREAM", 0},
      {"a name of 2^31 - 1 characters", FileOf(Bytes({0x01, 0x00, 0x00, 0x01}) + kMax),
       "Unexpected end-of-file", "NETWORK_FROM_STREAM", 0},
      {"a sequence of 2^31 - 1 elements",
       FileOf(Bytes({0x01, 0x00, 0x00, 0x01}) + name + Bytes({0x05}) + kMax + Bytes({0x00})),
       "Unexpected end-of-file", "NETWORK_FROM_STREAM", 0},
      {"a byte block of 2^31 - 1 bytes",
       FileOf(Bytes({0x01, 0x00, 0x00, 0x01}) + name + Bytes({0x06}) + kMax),
       "Unexpected end-of-file", "NETWORK_FROM_STREAM", 0},
      {"an arc block of 2^31 - 1 bytes",
       FileOf(Bytes({0x01, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}) + kMax),
       "Read error", "GET_ARC_BLOCK", 0},
      {"2^24 - 1 networks", FileOf(kOneState, 0xFFFFFF), "Unexpected end-of-file",
       "NETWORK_FROM_STREAM", 0},
  };
  // One baseline serves every case, so a leak in any case makes every later comparison fail as
  // well.
  const long cells_before = CellsInUse();
  for (const Case& c : kCases) {
    // ExpectFatal runs the load and returns the captured error output; Load's result is never used
    // because a fatal error does not return.
    std::string err = fst_test::ExpectFatal([&] { Load(c.file); }, c.message, c.routine, c.code);
    // The end of the file has a line of its own.
    std::string line = c.message == std::string("Unexpected end-of-file")
                           ? "Unexpected end-of-file\n"
                           : std::string("** ERROR: ") + c.message + " in '" + c.routine + "' (" +
                                 std::to_string(c.code) + ") **\n";
    // For example, the "object type 7" case must print exactly "** ERROR: Illegal object type in
    // 'get_object' (7) **\n"; end-of-file errors print only their message line.
    EXPECT_NE(std::string::npos, err.find(line)) << c.what << ": " << err;
    EXPECT_EQ(cells_before, CellsInUse()) << c.what << ": cells left behind";
    // A clean load right after each failure shows that the error path left no reader state behind
    // to spoil the next file.
    EXPECT_EQ("flags 0010 arity 1\nlabels {a}\nsigma {a}\n0 -a-> 1\n1*\n",
              LoadDump(FileOf(kOneArc)))
        << "after " << c.what;
  }
}

// A count that disagrees with what was read causes a warning and the empty network with flags
// 005B, not a fatal error. A record declaring no states warns and returns null, and the loop
// accepts null only for that case.
TEST_F(NetReaderTest, CountMismatchesReplaceTheNetworkByAnEmptyOne) {
  static const struct Case {
    const char* what;
    std::string record;
    const char* warning;
  } kCases[] = {
      {"byte count", kOneArc.substr(0, 14) + Bytes({0x10}),
       "% Warning: byte count mismatch in 'network_from_stream' (1)\n"},
      {"arc count", Bytes({0x02, 0x02}) + kOneArc.substr(2),
       "% Warning: arc count mismatch in 'GET_ARCS_AND_STATES' (1)\n"},
      {"state count", Bytes({0x03}) + kOneArc.substr(1),
       "% Warning: state count mismatch in 'GET_ARCS_AND_STATES' (1)\n"},
      {"no states declared", Bytes({0x00}),
       "% Warning: fewer than 1 state expected! in 'NETWORK_FROM_STREAM' (0)\n"},
  };
  for (const Case& c : kCases) {
    fst_test::OutputCapture capture;
    ByteStream in(c.record);
    // Each record is read on its own here, without a file header, so the warning text is the only
    // other output.
    fst::Network* net = fst::NETWORK_FROM_STREAM(in.get());
    EXPECT_EQ(c.warning, capture.err()) << c.what;
    if (net == nullptr) {
      EXPECT_STREQ("no states declared", c.what);
      continue;
    }
    // The replacement is the same empty network for every kind of mismatch, whatever the record
    // contained.
    EXPECT_EQ("flags 005B arity 1\nlabels {}\nsigma {}\n0\n", DumpNetwork(net)) << c.what;
    fst::free_network(net);
  }
}

// A chain of `n` arcs labelled "a", ending in a final state.
class Chain : public fst::NetworkSource {
 public:
  // The symbol is interned once here and reused for every arc, so a chain of n arcs has n + 1
  // states and uses a single label.
  explicit Chain(int n) : n_(n), a_(fst::intern_symbol_by_name("a")) {}
  std::int32_t state_count() const override { return n_ + 1; }
  std::int32_t start_state() const override { return 0; }
  bool is_final(std::int32_t s) const override { return s == n_; }
  // Only state n, the final one, has no arcs; get_arc ignores its arc index because no state has
  // more than one arc.
  std::int32_t arc_count(std::int32_t s) const override { return s < n_ ? 1 : 0; }
  void get_arc(std::int32_t s, std::int32_t, fst::LabelId* label,
               std::int32_t* dest) const override {
    *label = a_;
    *dest = s + 1;
  }
  std::uint16_t flags() const override { return 0; }

 private:
  // The number of arcs; state n_ is the final state.
  int n_;
  fst::LabelId a_;
};

// The progress bar is printed only when reading is switched on and the file holds at least 2500
// arcs: 2499 arcs print nothing and 2500 print one full bar.
TEST_F(NetReaderTest, ProgressBarFromTwoThousandFiveHundredArcs) {
  // Two spaces, 33 spaces, "100%", a carriage return, then "0%", 33 '>' characters and a newline,
  // all on standard output.
  const std::string bar = "  " + std::string(33, ' ') + "100%\r0%" + std::string(33, '>') + "\n";
  // set_read_progress returns the previous setting, which is restored after the loop so later
  // loads run with the setting they started with.
  bool was = fst::set_read_progress(true);
  for (int arcs : {2499, 2500}) {
    Chain chain(arcs);
    std::string file = fst::encode_network_file({&chain});
    fst_test::OutputCapture capture;
    fst::NetworkVector* nv = Load(file);
    EXPECT_EQ(arcs == 2500 ? bar : "", capture.out()) << arcs;
    EXPECT_EQ(arcs, nv->nets[0]->arc_count);
    fst_test::FreeNetworks(nv);
  }
  fst::set_read_progress(was);
  {
    Chain chain(2500);
    fst_test::OutputCapture capture;
    // After the restore, the same 2500-arc file must print nothing, which holds only if the
    // setting was off before the test.
    fst_test::FreeNetworks(Load(fst::encode_network_file({&chain})));
    EXPECT_EQ("", capture.out()) << "off by default";
  }
}

}  // namespace
