// Tests: tests/fst/arc_block_test.cpp
//
// Block layout. Offsets count from byte 0 of the block; the record gives the
// offset of the start state.
//
//   byte 0        the compaction type: 0-4, 99 or 100
//   then states, each a run of arcs, in any order, each optionally (network
//   flag 0x0200) preceded by a state header the search steps over:
//     types 0-4   a number in 7-bit groups (bit 7: another byte follows)
//     99, 100     4 bytes
//
// Arc, types 0-4: a header, then the destination's offset.
//   header        bit 7: continuation bytes follow, each adding bits 6-0
//                 below the bits so far; bit 6: the destination is final;
//                 bit 5: the state's last arc; bits 4-0: the top bits of the
//                 label index (into compact_labels)
//   destination   b0, b1, ... at block offset p (the offset of b0):
//     type 0      7-bit groups, most significant first, bit 7 on all bytes
//                 but the last
//     type 1      b0
//     type 2      p odd: b0 b1 (high byte first); p even: b1 b0
//     type 3      p odd: b0 * 65536 + b2 * 256 + b1
//                 p even: b1 * 65536 + b0 * 256 + b2
//     type 4      p % 4 = 1 or 3: b0 b2 b1 b3 (from the high byte down)
//                 p % 4 = 2: b1 b0 b3 b2;  p % 4 = 0: b3 b2 b1 b0
// Arc, types 99 and 100: a 16-bit word, high byte first, holding
// index << 2 | last << 1 | final, then a 4-byte destination, high byte
// first.
//
// A state without arcs is a first header whose label index is not below
// the length of compact_labels (the encoder uses the length itself); no
// destination follows it. The start state's finality is network flag
// 0x2000; every other state's is the final bit of the arcs that lead to it.
#include "fst/format/arc_block.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "fst/base/diagnostics.h"

namespace fst {
namespace {

constexpr const char* kEncodeRoutine = "encode_arc_block";
// check_arc_block's name, in which the walk's helpers below report: they are
// its parts.
constexpr char kCheckArcBlock[] = "check_arc_block";

CompactDecoding g_decoding = {};

// Runs `f` with the compile-time type of `type`; false for other types.
template <typename F>
bool with_type(int type, F f) {
  switch (type) {
    case 0: return f(std::integral_constant<int, 0>());
    case 1: return f(std::integral_constant<int, 1>());
    case 2: return f(std::integral_constant<int, 2>());
    case 3: return f(std::integral_constant<int, 3>());
    case 4: return f(std::integral_constant<int, 4>());
    case kCompactFixed: return f(std::integral_constant<int, kCompactFixed>());
    case kCompactRefused: return f(std::integral_constant<int, kCompactRefused>());
    default: return false;
  }
}

// Bytes of a number in 7-bit groups whose first byte keeps `head_bits`.
int groups_size(std::uint32_t value, int head_bits) {
  int n = 1;
  while (head_bits + 7 * (n - 1) < 32 && (value >> (head_bits + 7 * (n - 1))) != 0) ++n;
  return n;
}

void put_groups(std::uint32_t value, int head_bits, unsigned first_flags, std::string* out) {
  int more = groups_size(value, head_bits) - 1;
  unsigned first = first_flags | ((value >> (7 * more)) & ((1u << head_bits) - 1));
  if (more > 0) first |= 0x80;
  out->push_back(static_cast<char>(first));
  for (int j = more - 1; j >= 0; --j) {
    unsigned byte = (value >> (7 * j)) & 0x7F;
    if (j > 0) byte |= 0x80;
    out->push_back(static_cast<char>(byte));
  }
}

void put_be32(std::uint32_t v, std::string* out) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The largest offset a destination of the type can name.
std::uint32_t largest_destination(int type) {
  switch (type) {
    case 1: return 0xFF;
    case 2: return 0xFFFF;
    case 3: return 0xFFFFFF;
    default: return static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  }
}

int header_size(int type, std::uint32_t index) {
  return type >= kCompactFixed ? 2 : groups_size(index, 5);
}

int state_header_size(int type, std::uint32_t value) {
  return type >= kCompactFixed ? 4 : groups_size(value, 7);
}

[[noreturn]] void damaged(std::uint32_t offset) {
  fatal_error(FatalKind::kFormat, "Damaged arc block", kCheckArcBlock, static_cast<int>(offset));
}

}  // namespace

bool read_arc_header(int type, BlockCursor* c, ArcHeader* arc) {
  return with_type(type, [&](auto t) { return read_arc_header<decltype(t)::value>(c, arc); });
}

bool read_destination(int type, BlockCursor* c, std::uint32_t* dest) {
  return with_type(type, [&](auto t) { return read_destination<decltype(t)::value>(c, dest); });
}

bool skip_destination(int type, BlockCursor* c) {
  return with_type(type, [&](auto t) { return skip_destination<decltype(t)::value>(c); });
}

bool skip_state_header(int type, BlockCursor* c) {
  return with_type(type, [&](auto t) { return skip_state_header<decltype(t)::value>(c); });
}

bool is_compaction_type(int type) {
  return with_type(type, [](auto) { return true; });
}

CompactDecoding& compact_decoding() { return g_decoding; }

constexpr char kInitCompactNetGlobals[] = "INIT_COMPACT_NET_GLOBALS";

void require_compaction_type(int first_byte) {
  if (!is_compaction_type(first_byte)) {
    fatal_error(FatalKind::kFormat, "Bad first byte", kInitCompactNetGlobals, first_byte);
  }
}

void INIT_COMPACT_NET_GLOBALS(int first_byte) {
  require_compaction_type(first_byte);
  g_decoding.serial = 0;
  g_decoding.type = first_byte;
  g_decoding.fixed_records = first_byte >= kCompactFixed;
  g_decoding.destination_width = g_decoding.fixed_records ? 4 : first_byte;
  g_decoding.state_header_width = g_decoding.fixed_records ? 4 : 0;
}

void put_compact_arc_header(int type, std::uint32_t index, bool last, bool final,
                            std::string* out) {
  if (type >= kCompactFixed) {
    if (index > kMaxFixedLabelIndex) {
      fatal_error(FatalKind::kFormat, "Label index too large for the compaction type",
                  kEncodeRoutine, static_cast<int>(index));
    }
    unsigned word = (index << 2) | (last ? 2u : 0u) | (final ? 1u : 0u);
    out->push_back(static_cast<char>(word >> 8));
    out->push_back(static_cast<char>(word & 0xFF));
    return;
  }
  put_groups(index, 5, (final ? 0x40u : 0u) | (last ? 0x20u : 0u), out);
}

int destination_size(int type, std::uint32_t dest) {
  if (type == kCompactVariable) return groups_size(dest, 7);
  return type >= kCompactFixed ? 4 : type;
}

void put_destination(int type, std::uint32_t dest, std::string* out) {
  if (dest > largest_destination(type)) {
    fatal_error(FatalKind::kFormat, "Block too long for the compaction type", kEncodeRoutine, type);
  }
  const std::uint32_t p = static_cast<std::uint32_t>(out->size());
  const bool odd = (p & 1) != 0;
  auto put = [out](std::uint32_t byte) { out->push_back(static_cast<char>(byte & 0xFF)); };
  switch (type) {
    case kCompactVariable: put_groups(dest, 7, 0, out); break;
    case 1: put(dest); break;
    case 2:
      // odd: b0 b1 = high, low; even: b0 b1 = low, high.
      put(odd ? dest >> 8 : dest);
      put(odd ? dest : dest >> 8);
      break;
    case 3:
      // odd: b0 = bits 23-16, b1 = 7-0, b2 = 15-8;
      // even: b0 = bits 15-8, b1 = 23-16, b2 = 7-0.
      put(odd ? dest >> 16 : dest >> 8);
      put(odd ? dest : dest >> 16);
      put(odd ? dest >> 8 : dest);
      break;
    case 4:
      switch (p & 3) {
        case 0:  // b0..b3 from the low byte up
          put(dest), put(dest >> 8), put(dest >> 16), put(dest >> 24);
          break;
        case 2:  // b0 = bits 23-16, b1 = 31-24, b2 = 7-0, b3 = 15-8
          put(dest >> 16), put(dest >> 24), put(dest), put(dest >> 8);
          break;
        default:  // b0 = bits 31-24, b1 = 15-8, b2 = 23-16, b3 = 7-0
          put(dest >> 24), put(dest >> 8), put(dest >> 16), put(dest);
          break;
      }
      break;
    default: put_be32(dest, out); break;
  }
}

void put_state_header(int type, std::uint32_t value, std::string* out) {
  if (type >= kCompactFixed) {
    put_be32(value, out);
  } else {
    put_groups(value, 7, 0, out);
  }
}

namespace {

// The states in the order the block holds them, the labels' uses and the
// arcs, as the first phase of encode_arc_block finds them.
struct EncodeOrder {
  std::vector<std::int32_t> number;  // by state of the source: its place in `order`, or -1
  std::vector<std::int32_t> order;   // the source's states in block order
  std::vector<std::int64_t> uses;    // by label id: arcs that carry it
  std::vector<LabelId> first_used;   // the labels on arcs, in order of first use
  std::int64_t arcs = 0;
};

// Depth first from the start, the first arc's destination next; checks
// every arc's destination and label on the way.
EncodeOrder order_states(const NetworkSource& src, std::int32_t start) {
  const std::int32_t n = src.state_count();
  EncodeOrder o;
  o.number.assign(static_cast<std::size_t>(n), -1);
  o.uses.assign(static_cast<std::size_t>(label_count()), 0);
  std::vector<std::int32_t> todo = {start};
  while (!todo.empty()) {
    std::int32_t s = todo.back();
    todo.pop_back();
    if (o.number[static_cast<std::size_t>(s)] >= 0) continue;
    o.number[static_cast<std::size_t>(s)] = static_cast<std::int32_t>(o.order.size());
    o.order.push_back(s);
    for (std::int32_t i = src.arc_count(s) - 1; i >= 0; --i) {
      LabelId label;
      std::int32_t dest;
      src.get_arc(s, i, &label, &dest);
      if (dest < 0 || dest >= n)
        fatal_error(FatalKind::kFormat, "Bad destination state", kEncodeRoutine, dest);
      if (label_from_id(label) == nullptr)
        fatal_error(FatalKind::kFormat, "Bad label id", kEncodeRoutine, label);
      if (o.uses[static_cast<std::size_t>(label)]++ == 0) o.first_used.push_back(label);
      ++o.arcs;
      if (o.number[static_cast<std::size_t>(dest)] < 0) todo.push_back(dest);
    }
  }
  if (o.arcs > std::numeric_limits<std::int32_t>::max()) {
    fatal_error(FatalKind::kFormat, "Too many arcs", kEncodeRoutine, 0);
  }
  return o;
}

// The labels by index: most used first (one-byte headers hold indexes below
// 32), ties in order of first use; then the unused labels of the source.
// Marks the listed unused labels in `o->uses`.
std::vector<LabelId> order_labels(const NetworkSource& src, EncodeOrder* o) {
  std::vector<std::int64_t>& uses = o->uses;
  std::vector<LabelId> labels = o->first_used;
  std::stable_sort(labels.begin(), labels.end(), [&uses](LabelId a, LabelId b) {
    return uses[static_cast<std::size_t>(a)] > uses[static_cast<std::size_t>(b)];
  });
  if (const Alphabet* a = src.labels(); a != nullptr) {
    for (std::int32_t i = 0; i < a->len; ++i) {
      LabelId id = a->type == kLabelAlph ? a->items[i] : static_cast<LabelId>(i);
      if (a->type != kLabelAlph && a->items[i] == 0) continue;
      if (label_from_id(id) == nullptr)
        fatal_error(FatalKind::kFormat, "Bad label id", kEncodeRoutine, id);
      if (uses[static_cast<std::size_t>(id)] != 0) continue;
      uses[static_cast<std::size_t>(id)] = -1;  // listed
      labels.push_back(id);
    }
  }
  return labels;
}

// The offset of each state in block order. Each state's size without its
// destinations comes first; type 0 destinations grow with the offsets they
// name, so its offsets are recomputed until they settle (they only grow,
// so they do).
std::vector<std::uint32_t> place_states(const NetworkSource& src, int type, bool state_headers,
                                        const EncodeOrder& o,
                                        const std::vector<std::uint32_t>& index,
                                        std::uint32_t no_arcs) {
  const std::size_t count = o.order.size();
  std::vector<std::uint64_t> fixed(count, 0);
  for (std::size_t k = 0; k < count; ++k) {
    std::int32_t s = o.order[k];
    std::uint64_t size = state_headers ? state_header_size(type, static_cast<std::uint32_t>(k)) : 0;
    std::int32_t m = src.arc_count(s);
    if (m == 0) size += header_size(type, no_arcs);
    for (std::int32_t i = 0; i < m; ++i) {
      LabelId label;
      std::int32_t dest;
      src.get_arc(s, i, &label, &dest);
      size += header_size(type, index[static_cast<std::size_t>(label)]);
      if (type != kCompactVariable) size += static_cast<std::uint64_t>(destination_size(type, 0));
    }
    fixed[k] = size;
  }
  const std::uint64_t limit = std::min<std::uint64_t>(largest_destination(type),
                                                      std::numeric_limits<std::int32_t>::max());
  std::vector<std::uint32_t> offset(count, 0);
  for (bool changed = true; changed;) {
    changed = false;
    std::uint64_t at = 1;  // after the type byte
    for (std::size_t k = 0; k < count; ++k) {
      if (at > limit)
        fatal_error(FatalKind::kFormat, "Block too long for the compaction type", kEncodeRoutine,
                    type);
      if (offset[k] != at) changed = true;
      offset[k] = static_cast<std::uint32_t>(at);
      at += fixed[k];
      if (type != kCompactVariable) continue;
      std::int32_t s = o.order[k];
      for (std::int32_t i = 0, m = src.arc_count(s); i < m; ++i) {
        LabelId label;
        std::int32_t dest;
        src.get_arc(s, i, &label, &dest);
        at += static_cast<std::uint64_t>(
            destination_size(type, offset[static_cast<std::size_t>(o.number[dest])]));
      }
    }
    if (at - 1 > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      fatal_error(FatalKind::kFormat, "Block too long for the compaction type", kEncodeRoutine,
                  type);
    }
  }
  return offset;
}

// Writes the block: the type byte, then each state at its offset.
void write_block(const NetworkSource& src, int type, bool state_headers, const EncodeOrder& o,
                 const std::vector<std::uint32_t>& index, std::uint32_t no_arcs,
                 const std::vector<std::uint32_t>& offset, std::string* block) {
  block->clear();
  block->push_back(static_cast<char>(type));
  for (std::size_t k = 0; k < o.order.size(); ++k) {
    assert(block->size() == offset[k]);
    std::int32_t s = o.order[k];
    if (state_headers) put_state_header(type, static_cast<std::uint32_t>(k), block);
    std::int32_t m = src.arc_count(s);
    if (m == 0) put_compact_arc_header(type, no_arcs, true, false, block);
    for (std::int32_t i = 0; i < m; ++i) {
      LabelId label;
      std::int32_t dest;
      src.get_arc(s, i, &label, &dest);
      put_compact_arc_header(type, index[static_cast<std::size_t>(label)], i + 1 == m,
                             src.is_final(dest), block);
      put_destination(type, offset[static_cast<std::size_t>(o.number[dest])], block);
    }
  }
}

}  // namespace

void encode_arc_block(const NetworkSource& src, int type, bool state_headers,
                      ArcBlockImage* image) {
  if (type < 0 || (type > 4 && type != kCompactFixed)) {
    fatal_error(FatalKind::kMisuse, "Not a compaction type the encoder writes", kEncodeRoutine,
                type);
  }
  const std::int32_t n = src.state_count();
  const std::int32_t start = src.start_state();
  if (n < 1 || start < 0 || start >= n)
    fatal_error(FatalKind::kFormat, "Network without a start state", kEncodeRoutine, start);

  EncodeOrder o = order_states(src, start);
  std::vector<LabelId> labels = order_labels(src, &o);
  std::vector<std::uint32_t> index(static_cast<std::size_t>(label_count()), 0);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    index[static_cast<std::size_t>(labels[i])] = static_cast<std::uint32_t>(i);
  }
  const auto no_arcs = static_cast<std::uint32_t>(labels.size());
  if (type == kCompactFixed && no_arcs > kMaxFixedLabelIndex) {
    fatal_error(FatalKind::kFormat, "Label index too large for the compaction type", kEncodeRoutine,
                static_cast<int>(no_arcs));
  }
  const std::vector<std::uint32_t> offset =
      place_states(src, type, state_headers, o, index, no_arcs);
  write_block(src, type, state_headers, o, index, no_arcs, offset, &image->block);
  image->start_offset = static_cast<std::int32_t>(offset[0]);
  image->labels = std::move(labels);
  image->states = static_cast<std::int32_t>(o.order.size());
  image->arcs = static_cast<std::int32_t>(o.arcs);
  image->start_final = src.is_final(start);
}

namespace {

// The three marks of a checked block, one bit per block byte each, in one
// allocation (the network's arc_block_reads): whether the state at that
// offset can still read lower-side input, whether it has been left by a
// walk (its reading bit is then known), and whether a walk entered it.
struct BlockMarks {
  std::uint8_t* reads;
  std::uint8_t* left;
  std::uint8_t* entered;
};

std::size_t mark_bytes(std::uint32_t length) { return length / 8 + 1; }

BlockMarks marks_of(const Network* net) {
  std::uint8_t* p = net->arc_block_reads;
  const std::size_t n = mark_bytes(static_cast<std::uint32_t>(net->arc_block_length));
  return BlockMarks{p, p + n, p + 2 * n};
}

inline bool get_mark(const std::uint8_t* bits, std::uint32_t at) { return (bits[at >> 3] >> (at & 7)) & 1; }
inline void set_mark(std::uint8_t* bits, std::uint32_t at) {
  bits[at >> 3] |= static_cast<std::uint8_t>(1u << (at & 7));
}

// Checks what a block must hold before any state is decoded (the type byte,
// the start offset, the label ids) and gives it fresh marks.
void prepare_block(Network* net) {
  const std::int32_t length = net->arc_block_length;
  if (length <= 0 || net->arc_block == nullptr)
    fatal_error(FatalKind::kFormat, "Empty arc block", kCheckArcBlock, 0);
  const int type = net->arc_block[0];
  require_compaction_type(type);
  const auto end = static_cast<std::uint32_t>(length);
  if (net->start_offset < 0 || static_cast<std::uint32_t>(net->start_offset) >= end) {
    damaged(static_cast<std::uint32_t>(net->start_offset));
  }
  if (const Alphabet* labels = net->compact_labels; labels != nullptr) {
    for (std::int32_t i = 0; i < labels->len; ++i) {
      if (label_from_id(labels->items[i]) == nullptr) {
        fatal_error(FatalKind::kFormat, "Bad label id", kCheckArcBlock, labels->items[i]);
      }
    }
  }
  std::free(net->arc_block_reads);
  net->arc_block_reads = nullptr;
  net->compact_serial = 0;
  // Untouched pages of a large block's marks cost nothing until a walk
  // reaches the states they describe.
  net->arc_block_reads = static_cast<std::uint8_t*>(std::calloc(3 * mark_bytes(end), 1));
  if (net->arc_block_reads == nullptr) out_of_memory(kCheckArcBlock);
}

// Lower side of each label index of the block.
std::vector<LabelId> lower_by_index(const Network* net) {
  std::vector<LabelId> lower;
  if (const Alphabet* labels = net->compact_labels; labels != nullptr) {
    for (std::int32_t i = 0; i < labels->len; ++i) lower.push_back(lower_symbol(labels->items[i]));
  }
  return lower;
}

// A depth-first walk of every state reachable from `from` that no walk has
// entered before; it checks each field as it goes and, as each state is
// left, knows whether it or a state below it reads input. A state still on
// a walk (a cycle, or one a damaged walk left behind) counts as reading: a
// state is marked dead only when it certainly is.
template <int kType>
void walk_block(const Network* net, const LabelId* lower, std::uint32_t label_count,
                std::uint32_t from) {
  const unsigned char* base = net->arc_block;
  const auto end = static_cast<std::uint32_t>(net->arc_block_length);
  const bool headers = (net->flags & kNetStateHeaders) != 0;
  const BlockMarks m = marks_of(net);
  struct Walk {
    std::uint32_t at;    // the state
    std::uint32_t pos;   // its next arc header
    bool first;          // that header is the state's first
    bool reads;          // an arc read so far reads, or leads to a state that does
    bool last_pending;   // the child on the walk came from the last arc
  };
  std::vector<Walk> walk;
  auto enter = [&](std::uint32_t at) {
    set_mark(m.entered, at);
    BlockCursor c = {base, at, end};
    if (headers && !skip_state_header<kType>(&c)) damaged(at);
    walk.push_back(Walk{at, c.pos, true, false, false});
  };
  enter(from);
  while (!walk.empty()) {
    Walk& w = walk.back();
    BlockCursor c = {base, w.pos, end};
    ArcHeader arc;
    if (!read_arc_header<kType>(&c, &arc)) damaged(w.pos);
    bool state_done = arc.last;
    if (arc.index >= label_count) {
      if (!w.first) damaged(w.pos);
      state_done = true;  // a state without arcs
    } else {
      w.first = false;
      const std::uint32_t field = c.pos;
      std::uint32_t dest;
      if (!read_destination<kType>(&c, &dest) || dest >= end) damaged(field);
      w.pos = c.pos;
      if (lower[arc.index] != kEpsilon) w.reads = true;
      if (!get_mark(m.entered, dest)) {
        w.last_pending = arc.last;
        enter(dest);
        continue;
      }
      if (!get_mark(m.left, dest) || get_mark(m.reads, dest)) w.reads = true;
    }
    if (!state_done) continue;
    // Leave the state, and every state whose last arc led to it.
    for (;;) {
      Walk done = walk.back();
      walk.pop_back();
      set_mark(m.left, done.at);
      if (done.reads) set_mark(m.reads, done.at);
      if (walk.empty()) break;
      Walk& parent = walk.back();
      if (done.reads) parent.reads = true;
      if (!parent.last_pending) break;
    }
  }
}

// The start state's own fields: its arc headers and destinations.
template <int kType>
void check_start_state(const Network* net, std::uint32_t label_count) {
  const unsigned char* base = net->arc_block;
  const auto end = static_cast<std::uint32_t>(net->arc_block_length);
  BlockCursor c = {base, static_cast<std::uint32_t>(net->start_offset), end};
  if ((net->flags & kNetStateHeaders) && !skip_state_header<kType>(&c)) damaged(c.pos);
  for (bool first = true;; first = false) {
    const std::uint32_t at = c.pos;
    ArcHeader arc;
    if (!read_arc_header<kType>(&c, &arc)) damaged(at);
    if (arc.index >= label_count) {
      if (!first) damaged(at);
      return;
    }
    const std::uint32_t field = c.pos;
    std::uint32_t dest;
    if (!read_destination<kType>(&c, &dest) || dest >= end) damaged(field);
    if (arc.last) return;
  }
}

// Runs `step` on the network's block; on a fatal error the marks go.
template <typename F>
void with_marks(Network* net, F step) {
  try {
    prepare_block(net);
    with_type(net->arc_block[0], [&](auto t) {
      step(t);
      return true;
    });
  } catch (...) {
    std::free(net->arc_block_reads);
    net->arc_block_reads = nullptr;
    net->compact_serial = 0;
    throw;
  }
}

}  // namespace

void check_arc_block(Network* net) {
  if (!(net->flags & kNetCompacted) || net->table != nullptr) return;
  with_marks(net, [net](auto t) {
    const std::vector<LabelId> lower = lower_by_index(net);
    walk_block<decltype(t)::value>(net, lower.data(), static_cast<std::uint32_t>(lower.size()),
                                   static_cast<std::uint32_t>(net->start_offset));
  });
}

void check_arc_block_start(Network* net) {
  if (!(net->flags & kNetCompacted) || net->table != nullptr) return;
  with_marks(net, [net](auto t) {
    const Alphabet* labels = net->compact_labels;
    check_start_state<decltype(t)::value>(
        net, labels != nullptr ? static_cast<std::uint32_t>(labels->len) : 0);
  });
}

bool arc_block_state_reads(const Network* net, const LabelId* lower, std::uint32_t label_count,
                           std::uint32_t at) {
  const BlockMarks m = marks_of(net);
  if (!get_mark(m.entered, at)) {
    with_type(net->arc_block[0], [&](auto t) {
      walk_block<decltype(t)::value>(net, lower, label_count, at);
      return true;
    });
  }
  return !get_mark(m.left, at) || get_mark(m.reads, at);
}

ArcBlockSource::ArcBlockSource(const NetworkSource& inner, int type, bool state_headers)
    : inner_(inner) {
  encode_arc_block(inner, type, state_headers, &image_);
  const auto n = static_cast<std::int32_t>(image_.labels.size());
  labels_ = Alphabet{kLabelAlph, n, n, image_.labels.empty() ? nullptr : image_.labels.data()};
  std::uint16_t flags = inner.flags();
  flags &= static_cast<std::uint16_t>(~(kNetHasTable | kNetStartFinal | kNetStateHeaders));
  flags |= kNetCompacted;
  if (state_headers) flags |= kNetStateHeaders;
  if (image_.start_final) flags |= kNetStartFinal;
  net_.flags = flags;
  net_.arity = inner.arity();
  net_.labels = &labels_;
  net_.compact_labels = &labels_;
  net_.state_count = image_.states;
  net_.arc_count = image_.arcs;
  net_.arc_block = reinterpret_cast<unsigned char*>(image_.block.data());
  net_.arc_block_length = static_cast<std::int32_t>(image_.block.size());
  net_.start_offset = image_.start_offset;
}

}  // namespace fst
