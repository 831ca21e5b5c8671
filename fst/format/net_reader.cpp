// Tests: tests/fst/net_reader_test.cpp, tests/fst/net_roundtrip_test.cpp
//
// Record layout. After the header (fst/format/net_header.h) the file holds one
// record per network. Every count, index, type and integer is a
// variable-length number:
//   first byte   bit 7: more bytes follow; bit 6: negative; bits 5-0: the
//                most significant bits of the magnitude
//   next bytes   bit 7: more bytes follow; bits 6-0: the next 7 bits
// (0x05 = 5, 0x45 = -5, 0x81 0x00 = 128, 0xC1 0x7F = -255). Destination
// numbers and the byte count use the same rule without a sign: their first
// byte has bit 6 clear.
//
//   state count, arc count, flags (file bits 0-11, see kFileBitFlags)
//   property count, then per property: wide string name, object value
//   atoms: a sequence of symbols (index 0 is epsilon, 1 OTHER, i + 2 the
//          i-th atom)
//   label count m, arity k, then m labels of k atom indices each
//          (k > 1: -1 is OTHER; all k equal and not -1: the atom itself)
//   states and arcs: the arc code below, or for compacted networks (file
//          bit 9) a start-state offset, a block length and the raw block
//   byte count: the record's length, its own bytes included
//   compact table: with file bit 11 only, after the byte count (layout at
//          the top of fst/format/compact_table_reader.cpp)
//
// Wide string: a length n, then n characters of 2 bytes, high byte first.
// Object: a type (0 integer, 1 character, 2 string, 3 symbol = package and
// print name, 4 and 5 sequence, 6 byte block = a length and raw bytes).
// Sequence: a length, an element type (the object types, -1 objects with
// their own types, -3 a shared package then print names), the elements.
//
// Arc code: a depth-first walk from the start state (state 0); states are
// numbered as they are made. Each arc is a header byte
//   bit 6 always set; bit 5 last arc of the current state; bit 4 the
//   destination, when this arc makes it, is final; bits 3-0 the most
//   significant bits of the label position, bit 7: 7-bit continuation bytes
// followed by a destination byte:
//   bit 6 set: a new state with arcs, numbered next; the byte is already
//     the header of its first arc, and the new state becomes current (the
//     current state is popped first when the arc was its last);
//   bit 6 clear: the start of the destination's number; a number equal to
//     the count of states made makes a new state without arcs. Then the
//     next header follows (of the current state, or after a last arc of the
//     state below it on the stack).
// The walk ends when no state has arcs left; the next byte begins the byte
// count.
#include "fst/format/net_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/format/arc_block.h"
#include "fst/format/arc_code.h"
#include "fst/format/compact_table_reader.h"
#include "fst/format/net_header.h"
#include "fst/model/keywords.h"
#include "fst/model/prop_alphabet.h"
#include "platform/large_memory.h"

namespace fst {
namespace {

// File flag bit i stands for this network flag.
constexpr std::uint16_t kFileBitFlags[12] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0040,
                                             0x0080, 0x1000, 0x2000, 0x8000, 0x0200, 0x4000};

// Property values nest sequences inside sequences; each level costs a few
// bytes of file but a stack frame of the reader. 64 levels is far beyond
// anything a real value holds and far below any stack limit.
constexpr int kMaxNesting = 64;
// The progress bar has this many steps.
constexpr long kProgressSteps = 33;
constexpr long kProgressMinArcs = 2500;
// Blocks are read in pieces of at most this size, so that a length read
// from a damaged file never makes the reader allocate more than the file
// actually holds (plus one piece).
constexpr std::size_t kBlockPiece = 1 << 16;

int no_byte(std::FILE*) { return -1; }

Sequence* read_sequence();
Object* read_object();

struct ReadState {
  std::FILE* stream = nullptr;
  RecordInput in = {nullptr, no_byte, 0};  // the bytes of the current record, counted
  int lookahead = 0;
  std::vector<State*> states;   // the state table, by number
  long progress_interval = 0;  // 0: no progress shown
  std::vector<LabelId> atoms;
  std::vector<LabelId> label_buffer;  // the k atom symbols of one label; kept
  std::vector<FatChar> fat_scratch;
  int nesting = 0;
  Network* net = nullptr;  // the record being read
  ArcCodeLayout* layout = nullptr;  // lays out the arc code instead of cells
};

ReadState g;
bool g_progress = false;
// Records of the current file replaced by an empty network after a count
// mismatch.
int g_replaced_networks = 0;

void reset_reading_state() {
  // Tables of a large network can hold tens of megabytes; they are released
  // rather than kept for the next load.
  std::vector<State*>().swap(g.states);
  std::vector<LabelId>().swap(g.atoms);
  std::vector<FatChar>().swap(g.fat_scratch);
  g.in.count = 0;
  g.lookahead = 0;
  g.progress_interval = 0;
  g.nesting = 0;
  g.net = nullptr;
}

void begin_stream(std::FILE* stream) {
  g.stream = stream;
  g.in.stream = stream;
  // The hook is looked up once per load.
  if (read_char_hook_is_default()) {
    g.in.hook = nullptr;
  } else {
    g.in.hook = io_hooks().read_char_from != nullptr ? io_hooks().read_char_from : no_byte;
  }
}

inline int next_byte() { return g.in.next(); }

// Finishes a number whose first byte `c` has been read; `head_bits` bits of
// it belong to the magnitude.
std::int32_t finish_number(int c, int head_bits, const char* routine) {
  return finish_arc_code_number(g.in, c, head_bits, routine);
}

std::int32_t get_number(const char* routine) {
  int c = next_byte();
  std::int32_t magnitude = finish_number(c, 6, routine);
  return (c & 0x40) ? -magnitude : magnitude;
}

std::int32_t get_length(const char* routine, const char* what) {
  std::int32_t n = get_number(routine);
  if (n < 0) fatal_error(FatalKind::kFormat, what, routine, n);
  return n;
}

FatChar get_fat_char() {
  int high = next_byte();
  return static_cast<FatChar>((high << 8) | next_byte());
}

// A wide string into the scratch buffer, terminated; valid until the next
// read of a wide string.
const FatChar* read_fat_scratch(const char* routine) {
  std::int32_t n = get_length(routine, "Bad string length");
  g.fat_scratch.clear();
  for (std::int32_t i = 0; i < n; ++i) g.fat_scratch.push_back(get_fat_char());
  g.fat_scratch.push_back(0);
  return g.fat_scratch.data();
}

FatChar* read_fat_copy(const char* routine) {
  const FatChar* s = read_fat_scratch(routine);
  std::size_t bytes = g.fat_scratch.size() * sizeof(FatChar);
  auto* copy = static_cast<FatChar*>(std::malloc(bytes));
  if (copy == nullptr) out_of_memory(routine);
  std::memcpy(copy, s, bytes);
  return copy;
}

// Reads `length` raw bytes in pieces; returns the buffer (std::malloc, null
// for 0 bytes) and the number of bytes that arrived.
unsigned char* read_block(std::int32_t length, std::int32_t* arrived, const char* routine) {
  unsigned char* block = nullptr;
  std::size_t have = 0, want = static_cast<std::size_t>(length);
  while (have < want) {
    std::size_t piece = std::min(kBlockPiece, want - have);
    auto* grown = static_cast<unsigned char*>(std::realloc(block, have + piece));
    if (grown == nullptr) {
      std::free(block);
      out_of_memory(routine);
    }
    block = grown;
    std::size_t n = std::fread(block + have, 1, piece, g.stream);
    have += n;
    if (n < piece) break;
  }
  *arrived = static_cast<std::int32_t>(have);
  g.in.count += static_cast<long>(have);
  return block;
}

ByteBlock* GET_BYTE_BLOCK() {
  const char* routine = "GET_BYTE_BLOCK";
  std::int32_t n = get_length(routine, "Bad block length");
  auto* block = static_cast<ByteBlock*>(std::calloc(1, sizeof(ByteBlock)));
  if (block == nullptr) out_of_memory(routine);
  std::int32_t arrived = 0;
  try {
    block->bytes = read_block(n, &arrived, routine);
  } catch (...) {
    std::free(block);
    throw;
  }
  block->length = arrived;
  if (arrived < n) warning("Read error", routine, arrived);
  return block;
}

void GET_IO_SYMBOL(SymbolName* symbol) {
  symbol->package = read_fat_copy("GET_IO_SYMBOL");
  symbol->name = read_fat_copy("GET_IO_SYMBOL");
}

// The name in which the reader's allocations for objects and sequences
// report, whichever of their readers asks.
constexpr char kGetSequence[] = "GET_SEQUENCE";

// Makes room for element `i` of an array that grows by doubling.
template <typename T>
void grow_for(T** array, std::int32_t i, std::int32_t* capacity) {
  if (i < *capacity) return;
  std::int32_t grown = *capacity == 0 ? 8 : *capacity * 2;
  auto* items = static_cast<T*>(std::realloc(*array, static_cast<std::size_t>(grown) * sizeof(T)));
  if (items == nullptr) out_of_memory(kGetSequence);
  *array = items;
  *capacity = grown;
}

bool known_element_type(std::int32_t type) {
  return (type >= kObjectInteger && type <= kObjectByteBlock) || type == kElementObjects ||
         type == kElementPackageSymbols;
}

// Reads one element into slot i (already zeroed and counted, so that a
// failure part way frees what it holds).
void get_element(Sequence* seq, std::int32_t i, std::int32_t* capacity) {
  switch (seq->element_type) {
    case kObjectInteger:
      grow_for(&seq->integers, i, capacity);
      seq->integers[i] = get_number("get_sequence");
      break;
    case kObjectCharacter:
      grow_for(&seq->characters, i, capacity);
      seq->characters[i] = get_fat_char();
      break;
    case kObjectString:
    case kElementPackageSymbols:
      grow_for(&seq->strings, i, capacity);
      seq->strings[i] = nullptr;
      seq->length = i + 1;
      seq->strings[i] = read_fat_copy("GET_FAT_STR");
      break;
    case kObjectSymbol:
      grow_for(&seq->symbols, i, capacity);
      seq->symbols[i] = SymbolName{nullptr, nullptr};
      seq->length = i + 1;
      GET_IO_SYMBOL(&seq->symbols[i]);
      break;
    case kObjectTuple:
    case kObjectSequence:
      grow_for(&seq->sequences, i, capacity);
      seq->sequences[i] = nullptr;
      seq->length = i + 1;
      seq->sequences[i] = read_sequence();
      break;
    case kObjectByteBlock:
      grow_for(&seq->blocks, i, capacity);
      seq->blocks[i] = nullptr;
      seq->length = i + 1;
      seq->blocks[i] = GET_BYTE_BLOCK();
      break;
    default:  // kElementObjects
      grow_for(&seq->objects, i, capacity);
      seq->objects[i] = nullptr;
      seq->length = i + 1;
      seq->objects[i] = read_object();
      break;
  }
  seq->length = i + 1;
}

// Enters one more level of nested values.
class Nesting {
 public:
  explicit Nesting(const char* routine) {
    if (++g.nesting > kMaxNesting) {
      --g.nesting;
      fatal_error(FatalKind::kFormat, "Sequences nested too deeply", routine, kMaxNesting);
    }
  }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
  ~Nesting() { --g.nesting; }
};

// --- atoms and labels ---

LabelId intern_character(FatChar c, int kind) {
  const FatChar name[2] = {c, 0};
  return intern_symbol(name, nullptr, kind);
}

// One atom of `kind` (element types 0 to 3).
LabelId get_atom(std::int32_t kind) {
  switch (kind) {
    case kSymbolCharCode:
      return intern_character(static_cast<FatChar>(get_number("get_atoms") & 0xFFFF), kind);
    case kSymbolFatChar:
      return intern_character(get_fat_char(), kind);
    case kSymbolFatString:
      return intern_symbol(read_fat_scratch("GET_FAT_STR"), nullptr, kind);
    default: {
      FatChar* package = read_fat_copy("GET_IO_SYMBOL");
      try {
        LabelId id = intern_symbol(read_fat_scratch("GET_IO_SYMBOL"), package, kSymbolNamed);
        std::free(package);
        return id;
      } catch (...) {
        std::free(package);
        throw;
      }
    }
  }
}

void get_atoms() {
  const char* routine = "get_atoms";
  std::int32_t n = get_length(routine, "Bad sequence length");
  std::int32_t type = get_number(routine);
  g.atoms.assign({kEpsilon, kOther});
  if (n == 0) return;
  if (type == kElementPackageSymbols) {
    FatChar* package = read_fat_copy("GET_IO_SYMBOL");
    try {
      for (std::int32_t i = 0; i < n; ++i) {
        g.atoms.push_back(intern_symbol(read_fat_scratch("GET_IO_SYMBOL"), package, kSymbolNamed));
      }
    } catch (...) {
      std::free(package);
      throw;
    }
    std::free(package);
    return;
  }
  if (type != kElementObjects && (type < kSymbolCharCode || type > kSymbolNamed)) {
    fatal_error(FatalKind::kFormat, "Illegal symbol type", routine, type);
  }
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t kind = type;
    if (type == kElementObjects) {
      kind = get_number(routine);
      if (kind < kSymbolCharCode || kind > kSymbolNamed) {
        fatal_error(FatalKind::kFormat, "Unimplemented object type", routine, kind);
      }
    }
    g.atoms.push_back(get_atom(kind));
  }
}

// GET_ALPHABET's name, in which atom_symbol, a part of it, reports too.
constexpr char kGetAlphabet[] = "GET_ALPHABET";

// The symbol of atom index `index` (-1: OTHER).
LabelId atom_symbol(std::int32_t index) {
  if (index == -1) return kOther;
  if (index < -1) fatal_error(FatalKind::kFormat, "Illegal negative label", kGetAlphabet, index);
  if (static_cast<std::size_t>(index) >= g.atoms.size()) {
    fatal_error(FatalKind::kFormat, "Atom index out of range", kGetAlphabet, index);
  }
  return g.atoms[static_cast<std::size_t>(index)];
}

void GET_ALPHABET(Network* net) {
  const char* routine = kGetAlphabet;
  get_atoms();
  std::int32_t m = get_number(routine);
  std::int32_t k = get_number(routine);
  if (k < 1 || k > kMaxLabelId) fatal_error(FatalKind::kFormat, "Bad arity", routine, k);
  net->arity = static_cast<std::int16_t>(k);
  net->labels = MAKE_ALPH(m, kLabelAlph);
  net->flags |= kNetEpsilonFree;
  std::vector<std::int32_t> indices(static_cast<std::size_t>(k));
  for (std::int32_t i = 0; i < m; ++i) {
    for (std::int32_t j = 0; j < k; ++j) indices[static_cast<std::size_t>(j)] = get_number(routine);
    bool all_equal = true;
    for (std::int32_t j = 1; j < k; ++j) all_equal = all_equal && indices[j] == indices[0];
    LabelId label;
    if (all_equal && (k == 1 || indices[0] != -1)) {
      label = atom_symbol(indices[0]);
    } else {
      g.label_buffer.resize(static_cast<std::size_t>(k));
      for (std::int32_t j = 0; j < k; ++j) {
        g.label_buffer[static_cast<std::size_t>(j)] =
            atom_symbol(indices[static_cast<std::size_t>(j)]);
      }
      label = INTERN_TUPLE_LABLE(g.label_buffer.data(), k);
    }
    net->labels->items[i] = label;
    if (label == kEpsilon) net->flags &= ~kNetEpsilonFree;
  }
  std::vector<LabelId>().swap(g.atoms);
}

constexpr char kRemoveEpsilon[] = "REMOVE_EPSILON";

void REMOVE_EPSILON(Alphabet* labels) {
  std::int32_t at = -1;
  for (std::int32_t i = 0; i < labels->len; ++i) {
    if (labels->items[i] != kEpsilon) continue;
    if (at >= 0) fatal_error(FatalKind::kFormat, "Two epsilons?", kRemoveEpsilon, 0);
    at = i;
  }
  if (at < 0) fatal_error(FatalKind::kFormat, "No epsilons?", kRemoveEpsilon, 0);
  std::memmove(labels->items + at, labels->items + at + 1,
               static_cast<std::size_t>(labels->len - at - 1) * sizeof(LabelId));
  --labels->len;
}

// --- states and arcs ---

// Builds the cell model from the arc code's walk: states by number in the
// state table, each arc appended to its state's list as it is read.
class CellSink {
 public:
  explicit CellSink(Network* net) : net_(net) {}

  void enter(std::int32_t state) { current_.push_back(g.states[static_cast<std::size_t>(state)]); }
  void leave(std::int32_t) { current_.pop_back(); }
  void arc(LabelId label, std::int32_t dest, ArcCodeMade made, bool final) {
    if (g.progress_interval > 0 && arcs_ != 0 && arcs_ % g.progress_interval == 0) {
      console_print(">");
      std::fflush(stdout);
    }
    ++arcs_;
    // The arc joins its state before its destination is set, as the format
    // reads it: an epsilon arc back to its own state is kept.
    Arc* arc = make_arc(label, nullptr, net_);
    add_arc(arc, current_.back(), net_);
    if (made != kNotMade) {
      State* s = make_state(nullptr, net_);
      if (final) s->flags |= kStateFinal;
      g.states.push_back(s);
    }
    arc->dest = g.states[static_cast<std::size_t>(dest)];
  }

 private:
  Network* net_;
  long arcs_ = 0;
  std::vector<State*> current_;  // the states entered and not yet left
};

// The checks after the arc code: false (warned) when the counts differ
// from the declared ones.
bool counts_match(const Network* net, std::int32_t declared_states, std::int32_t declared_arcs,
                  long arcs_read) {
  const char* routine = "GET_ARCS_AND_STATES";
  if (declared_arcs > 0 && declared_arcs != arcs_read) {
    warning("arc count mismatch", routine, static_cast<int>(declared_arcs - arcs_read));
    return false;
  }
  if (declared_states != net->state_count) {
    warning("state count mismatch", routine, declared_states - net->state_count);
    return false;
  }
  return true;
}

// False when the counts do not match what was read (warned).
bool GET_ARCS_AND_STATES(Network* net, std::int32_t declared_states, std::int32_t declared_arcs) {
  State* start = make_state(nullptr, net);
  if (net->flags & kNetStartFinal) start->flags |= kStateFinal;
  g.states.push_back(start);
  net->start = start;
  g.lookahead = next_byte();
  long arcs_read = 0;
  if (declared_arcs > 0) {
    g.progress_interval = 0;
    if (g_progress && declared_arcs >= kProgressMinArcs) {
      g.progress_interval = declared_arcs / kProgressSteps;
      console_print("  ");
      for (long i = 0; i < kProgressSteps; ++i) console_print(" ");
      console_print("100%%\r0%%");
      std::fflush(stdout);
    }
    CellSink sink(net);
    g.lookahead = walk_arc_code(g.in, g.lookahead, net->labels, declared_states, sink, &arcs_read);
    if (g.progress_interval > 0) console_print("\n");
    g.progress_interval = 0;
    // The list in state-number order (make_state pushed each at the head).
    for (std::size_t i = 0; i < g.states.size(); ++i) {
      g.states[i]->next = i + 1 < g.states.size() ? g.states[i + 1] : nullptr;
    }
    net->states = start;
  }
  return counts_match(net, declared_states, declared_arcs, arcs_read);
}

void GET_ARC_BLOCK(Network* net) {
  const char* routine = "GET_ARC_BLOCK";
  std::int32_t offset = get_number(routine);
  std::int32_t length = get_length(routine, "Bad block length");
  // Byte 0 of a block is its compaction type and the lookup starts decoding
  // at the offset: both must lie inside the block.
  if (length == 0) fatal_error(FatalKind::kFormat, "Empty arc block", routine, 0);
  if (offset < 0 || offset >= length) {
    fatal_error(FatalKind::kFormat, "Start offset outside the arc block", routine, offset);
  }
  // The search jumps about the whole block, so it goes into large memory
  // (platform/large_memory.h). Only a length the file can hold is taken
  // at its word; else the pieces that arrive show how much there is.
  const auto bytes = static_cast<std::size_t>(length);
  unsigned char* block = nullptr;
  std::size_t arrived = 0;
  const long left = stream_bytes_left(g.stream);
  if (left >= 0 && left >= length) {
    block = static_cast<unsigned char*>(platform::AllocateLarge(bytes));
    if (block == nullptr) out_of_memory(routine);
    arrived = std::fread(block, 1, bytes, g.stream);
    g.in.count += static_cast<long>(arrived);
  } else {
    std::int32_t pieces = 0;
    unsigned char* read = read_block(length, &pieces, routine);
    arrived = static_cast<std::size_t>(pieces);
    if (arrived == bytes) {
      block = static_cast<unsigned char*>(platform::AllocateLarge(bytes));
      if (block != nullptr) std::memcpy(block, read, bytes);
    }
    std::free(read);
    if (arrived == bytes && block == nullptr) out_of_memory(routine);
  }
  if (arrived < bytes) {
    platform::FreeLarge(block, bytes);
    fatal_error(FatalKind::kRead, "Read error", routine, 0);
  }
  net->arc_block = block;
  net->compact_serial = 0;
  net->arc_block_length = length;
  net->start_offset = offset;
  g.lookahead = next_byte();
}

std::uint16_t network_flags(std::int32_t file_flags) {
  std::uint16_t flags = 0;
  for (int i = 0; i < 12; ++i) {
    if (file_flags & (1 << i)) flags |= kFileBitFlags[i];
  }
  return flags;
}

Sequence* read_sequence() {
  const char* routine = "get_sequence";
  Nesting level(routine);
  std::int32_t n = get_length(routine, "Bad sequence length");
  std::int32_t type = get_number(routine);
  if (n > 0 && !known_element_type(type))
    fatal_error(FatalKind::kFormat, "Illegal sequence type", routine, type);
  Sequence* seq = make_sequence(type, kGetSequence);
  try {
    if (n > 0 && type == kElementPackageSymbols) seq->package = read_fat_copy(kGetSequence);
    std::int32_t capacity = 0;
    for (std::int32_t i = 0; i < n; ++i) get_element(seq, i, &capacity);
  } catch (...) {
    free_sequence(seq);
    throw;
  }
  return seq;
}

Object* read_object() {
  const char* routine = "get_object";
  std::int32_t type = get_number(routine);
  if (type < kObjectInteger || type > kObjectByteBlock) {
    fatal_error(FatalKind::kFormat, "Illegal object type", routine, type);
  }
  Object* object = make_object(type, kGetSequence);
  try {
    switch (type) {
      case kObjectInteger:
        object->integer = get_number(routine);
        break;
      case kObjectCharacter:
        object->character = get_fat_char();
        break;
      case kObjectString:
        object->string = read_fat_copy("GET_FAT_STR");
        break;
      case kObjectSymbol:
        GET_IO_SYMBOL(&object->symbol);
        break;
      case kObjectTuple:
      case kObjectSequence:
        object->sequence = read_sequence();
        break;
      default:
        object->bytes = GET_BYTE_BLOCK();
        break;
    }
  } catch (...) {
    free_object(object);
    throw;
  }
  return object;
}

Network* read_record() {
  const char* routine = kNetworkFromStream;
  g.in.count = 0;
  std::int32_t declared_states = get_number(routine);
  if (declared_states < 1) {
    warning("fewer than 1 state expected!", routine, declared_states);
    return nullptr;
  }
  std::int32_t declared_arcs = get_number(routine);
  Network* net = g.net = MAKE_NETWORK();
  std::uint16_t flags = network_flags(get_number(routine));
  net->flags |= flags;

  std::int32_t props = get_length(routine, "Bad property count");
  for (std::int32_t i = 0; i < props; ++i) {
    FatChar* name = read_fat_copy("GET_FAT_STR");
    Object* value;
    try {
      value = read_object();
    } catch (...) {
      std::free(name);
      throw;
    }
    ADD_PROP(net, name, value, free_object_value);
  }

  GET_ALPHABET(net);
  bool ok = true;
  if (net->flags & kNetCompacted) {
    net->state_count = declared_states;
    net->arc_count = declared_arcs;
    GET_ARC_BLOCK(net);
    net->compact_labels = copy_alph(net->labels);
    net->compact_serial = 0;
    // The lookup decodes the block in place; a block that a table replaces
    // is never decoded.
    if (!(net->flags & kNetHasTable)) check_arc_block_start(net);
  } else if (g.layout != nullptr && !(net->flags & kNetHasTable)) {
    long arcs_read = 0;
    g.lookahead = g.layout->lay_out(net, g.in, next_byte(), declared_states, declared_arcs,
                                    &arcs_read);
    ok = counts_match(net, declared_states, declared_arcs, arcs_read);
  } else {
    ok = GET_ARCS_AND_STATES(net, declared_states, declared_arcs);
  }
  if (!(net->flags & kNetEpsilonFree)) REMOVE_EPSILON(net->labels);

  // NETWORK_FROM_STREAM's name in lower case, on purpose: the byte count's
  // reports have always spelt it so, and a search for the line finds this.
  const char* byte_count_routine = "network_from_stream";
  std::int32_t stored = finish_number(g.lookahead, 6, byte_count_routine);
  if (stored != g.in.count) {
    warning("byte count mismatch", byte_count_routine, static_cast<int>(stored - g.in.count));
    ok = false;
  }
  RECOVER_SIGMA(net);
  std::vector<State*>().swap(g.states);
  if (!ok) {
    g.net = nullptr;
    free_network(net);
    net = g.net = make_network_with_start();
    ++g_replaced_networks;
  }
  if (net->flags & kNetHasTable) {
    CompactTable* table = NTT_read_table(g.stream);
    // In the table reader's name: it returns none and leaves the report to
    // its caller.
    if (table == nullptr) fatal_error(FatalKind::kRead, "Read failed.", "NTT_read_table", 0);
    attach_compact_table(table, net);
  }
  g.net = nullptr;
  return net;
}

}  // namespace

int networks_replaced_by_last_read() { return g_replaced_networks; }

bool set_read_progress(bool on) {
  bool previous = g_progress;
  g_progress = on;
  return previous;
}

// Runs one step on its own: a fresh byte count, the reading state reset
// whatever happens.
template <typename F>
auto read_alone(std::FILE* stream, F step) {
  begin_stream(stream);
  g.in.count = 0;
  try {
    auto result = step();
    reset_reading_state();
    return result;
  } catch (...) {
    reset_reading_state();
    throw;
  }
}

FatChar* GET_FAT_STR(std::FILE* stream) {
  return read_alone(stream, [] { return read_fat_copy("GET_FAT_STR"); });
}
Sequence* get_sequence(std::FILE* stream) { return read_alone(stream, read_sequence); }
Object* get_object(std::FILE* stream) { return read_alone(stream, read_object); }

Network* NETWORK_FROM_STREAM(std::FILE* stream) {
  begin_stream(stream);
  try {
    return read_record();
  } catch (const std::bad_alloc&) {
    free_network(g.net);
    reset_reading_state();
    out_of_memory(kNetworkFromStream);
  } catch (...) {
    free_network(g.net);
    reset_reading_state();
    throw;
  }
}

constexpr char kNetworkFromFile[] = "NETWORK_FROM_FILE";

NetworkVector* NETWORK_FROM_FILE(std::FILE* stream, ArcCodeLayout* lone_network) {
  reset_reading_state();
  g.layout = nullptr;
  g_replaced_networks = 0;
  long counter = 0;
  FileHeader* header = READ_HEADER(stream, &counter);
  if (header == nullptr) return nullptr;
  const std::uint32_t count = header->network_count;
  // Only a lone network is laid out without cells: the cascade search
  // walks the main network's cells.
  struct LayoutScope {
    explicit LayoutScope(ArcCodeLayout* layout) { g.layout = layout; }
    ~LayoutScope() { g.layout = nullptr; }
  } layout_scope(count == 1 ? lone_network : nullptr);
  // Filled as records arrive, so that a damaged count cannot make the
  // reader allocate before the networks exist.
  std::vector<Network*> nets;
  auto release = [&nets] {
    for (Network* net : nets) free_network(net);
    reset_reading_state();
  };
  try {
    for (std::uint32_t i = 0; i < count; ++i) {
      Network* net = NETWORK_FROM_STREAM(stream);
      // The facade needs every entry to be a network.
      if (net == nullptr)
        fatal_error(FatalKind::kFormat, "Missing network", kNetworkFromFile, static_cast<int>(i));
      nets.push_back(net);
    }
    NetworkVector* nv = MAKE_NV(static_cast<int>(nets.size()));
    for (std::size_t i = 0; i < nets.size(); ++i) nv->nets[i] = nets[i];
    reset_reading_state();
    return nv;
  } catch (const std::bad_alloc&) {
    release();
    out_of_memory(kNetworkFromFile);
  } catch (...) {
    release();
    throw;
  }
}

}  // namespace fst
